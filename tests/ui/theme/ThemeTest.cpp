/*
 * Creates a throwaway QML object on the fixture's engine that exposes Doduzuz as a property. It
 * compares each named color on that object with fixed RGBA values, then checks the gradient's
 * length and its middle stop.
 */
#include "UiFixture.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace velnora::test {
namespace {

class ThemeTest : public UiFixture { };

TEST_F(ThemeTest, ThePaletteHasItsExactValues)
{
    // The inline source's Velnora.Ui import must resolve through the fixture's engine.
    QQmlComponent component(&ui().engine());
    component.setData("import QtQuick\nimport Velnora.Ui\nQtObject { readonly property var palette: Doduzuz }",
                      QUrl(QStringLiteral("qrc:/theme-test.qml")));
    // create() returns null on failure, which the next line reports with the component's errors.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    // Null here means Doduzuz did not evaluate to an object.
    auto* palette = object->property("palette").value<QObject*>();
    ASSERT_TRUE(palette);
    struct Row {
        const char* name;
        float r, g, b, a;
    };
    const Row rows[]{
        {"canvas", 0.063f, 0.051f, 0.078f, 1}, {"ink", 0.98f, 0.969f, 1.0f, 1},
        {"body", 0.702f, 0.678f, 0.769f, 1},   {"muted", 0.545f, 0.522f, 0.627f, 1},
        {"amber", 1.0f, 0.624f, 0.271f, 1},    {"rose", 1.0f, 0.373f, 0.635f, 1},
        {"violet", 0.627f, 0.42f, 0.98f, 1},   {"blue", 0.247f, 0.714f, 1.0f, 1},
        {"live", 0.239f, 0.863f, 0.518f, 1},   {"rec", 1.0f, 0.42f, 0.369f, 1},
        {"glassFill", 1.0f, 0.878f, 0.784f, 0.055f}, {"glassFillHi", 1.0f, 0.878f, 0.784f, 0.085f},
        {"glassRim", 1, 1, 1, 0.10f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each channel is compared as a float within 1e-3.
        const QColor color = palette->property(row.name).value<QColor>();
        EXPECT_NEAR(color.redF(), row.r, 1e-3);
        EXPECT_NEAR(color.greenF(), row.g, 1e-3);
        EXPECT_NEAR(color.blueF(), row.b, 1e-3);
        EXPECT_NEAR(color.alphaF(), row.a, 1e-3);
    }
    const QVariantList gradient = palette->property("gradient").toList();
    ASSERT_EQ(gradient.size(), 3);
    // Only the middle stop's green channel is pinned; the other stops are checked by count alone.
    EXPECT_NEAR(gradient[1].value<QColor>().greenF(), 0.055, 1e-3);
}

} // namespace
} // namespace velnora::test
