/*
 * Checks that every symbol name maps to exactly one code point that the bundled icon font can
 * draw. It also checks that every name the views use is known to Symbols. View names are scraped
 * from the QML resources, plus the settings tabs.
 */
#include "ui/settings/SettingsNavigator.h"
#include "ui/theme/Symbols.h"

#include <QDirIterator>
#include <QFile>
#include <QRawFont>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace velnora::test {
namespace {

// Every symbol name the views use, read from the QML files the application carries.
QStringList symbolsUsedByViews()
{
    QStringList names;
    // Matches symbol: "name" and the ternary form symbol: cond ? "a" : "b". Group 1 holds the
    // first literal and group 2 the alternative. Only literals of lowercase letters, digits and
    // dots are seen.
    static const QRegularExpression use(QStringLiteral(R"re(symbol:\s*(?:[^"\n;}]*\?\s*)?"([a-z0-9.]+)"(?:\s*:\s*"([a-z0-9.]+)")?)re"));
    QDirIterator files(QStringLiteral(":/qt/qml/Velnora/Ui/qml"), {QStringLiteral("*.qml")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // EXPECT is used because ASSERT cannot appear in a function returning a value. A file that
        // won't open adds no names.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QString source = QString::fromUtf8(file.readAll());
        for (auto match = use.globalMatch(source); match.hasNext();) {
            const auto found = match.next();
            names << found.captured(1);
            if (!found.captured(2).isEmpty())
                names << found.captured(2);
        }
    }
    // Tab symbols live in C++, not QML, so they are added separately.
    for (const SettingsNavigator::Tab& tab : SettingsNavigator::all())
        names << QString::fromLatin1(tab.symbol);
    names.removeDuplicates();
    return names;
}

TEST(SymbolsTest, EverySymbolIsAGlyphOfTheCarriedFont)
{
    ASSERT_FALSE(Symbols::fontFamily().isEmpty());
    // The pixel size does not affect which characters the font supports.
    const QRawFont font(QStringLiteral(":/velnora/icons/lucide-subset.ttf"), 16);
    ASSERT_TRUE(font.isValid());
    for (const QString& name : Symbols::names()) {
        const QString glyph = Symbols::glyph(name);
        // toUcs4 lets a glyph outside the BMP, which is a surrogate pair in QString, still count
        // as one.
        ASSERT_EQ(glyph.toUcs4().size(), 1) << name.toStdString();
        EXPECT_TRUE(font.supportsCharacter(glyph.toUcs4().first())) << name.toStdString();
    }
}

TEST(SymbolsTest, EveryViewNamesAKnownSymbol)
{
    const QStringList used = symbolsUsedByViews();
    // Stops the test passing vacuously if the resource path or the regex found nothing.
    EXPECT_GT(used.size(), 20) << "the views were read";
    for (const QString& name : used)
        EXPECT_TRUE(Symbols::names().contains(name)) << name.toStdString() << " has no glyph";
    // Unknown names yield an empty string.
    EXPECT_TRUE(Symbols::glyph(QStringLiteral("no.such.symbol")).isEmpty());
}

} // namespace
} // namespace velnora::test
