/*
 * Checks that each image the interface loads as a resource is an SVG whose root element is svg,
 * whose viewBox has four parts with equal width and height, and which parses to the end without an
 * XML error.
 */
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

// The interface loads the mark and the tray images by these resource names.
TEST(ArtworkTest, TheMarkAndTheTrayImagesAreSquareSvgResources)
{
    for (const char* name : {":/icons/com.kestu.velnora.svg", ":/icons/MenuBarMark.svg", ":/icons/MenuBarMarkRecording.svg"}) {
        SCOPED_TRACE(name);
        QFile file(QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QXmlStreamReader svg(&file);
        ASSERT_TRUE(svg.readNextStartElement());
        EXPECT_EQ(svg.name().toString().toStdString(), "svg");
        const QStringList box = svg.attributes().value(QStringLiteral("viewBox")).toString().split(u' ');
        ASSERT_EQ(box.size(), 4);
        // The width and height are compared as text, so "10" and "10.0" would count as different.
        EXPECT_EQ(box[2], box[3]);
        // Reading to the end is what makes hasError cover the whole document and not just the root
        // element.
        while (!svg.atEnd())
            svg.readNext();
        EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    }
}

} // namespace
} // namespace velnora::test
