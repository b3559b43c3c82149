/*
 * Holds a fixed table of 18 phrases in many scripts and builds numbered typing takes from it by
 * picking two or three phrases with different arithmetic steps through the table.
 */
#include "MixedScriptTexts.h"

namespace velnora::test {

const QStringList& mixedScriptPhrases()
{
    // A function-local static, built on the first call, so every take indexes the same table.
    static const QStringList phrases{
        QStringLiteral("élan vital"),
        QStringLiteral("中文测试"),
        QStringLiteral("naïve café"),
        QStringLiteral("Привет, мир"),
        QStringLiteral("Ελληνικά γράμματα"),
        QStringLiteral("日本語のテキスト"),
        QStringLiteral("این یک جملهٔ فارسی است"),
        QStringLiteral("مرحبا بالعالم"),
        QStringLiteral("हिन्दी पाठ"),
        QStringLiteral("Ünïcödé straße"),
        QStringLiteral("emoji 😀 👍🏽"),
        QStringLiteral("¿Qué tal? ¡Bien!"),
        QStringLiteral("plain English words"),
        QStringLiteral("한국어 문장"),
        QStringLiteral("Türkçe ığüşöç"),
        QStringLiteral("€ 42 ± 3 °C"),
        QStringLiteral("עברית"),
        QStringLiteral("ภาษาไทย"),
    };
    return phrases;
}

QString mixedScriptTake(int index)
{
    const QStringList& phrases = mixedScriptPhrases();
    const qsizetype count = phrases.size();
    // Steps coprime with the table's size walk every pairing before one repeats.
    const QString first = phrases[index % count];
    // With 18 phrases, index 2 picks phrase 2, then (14 + 3) % 18 = 17, then (10 + 11) % 18 = 3.
    const QString second = phrases[(index * 7 + 3) % count];
    const QString third = phrases[(index * 5 + 11) % count];
    // Indexes 0, 3, 6 and so on give two phrases; all others give three, joined by single spaces.
    return index % 3 == 0 ? first + u' ' + second : first + u' ' + second + u' ' + third;
}

} // namespace velnora::test
