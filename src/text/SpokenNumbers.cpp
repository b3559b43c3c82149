/*
 * Turns spoken numbers and mixed digits into the digits a chosen style writes. DigitStyles maps a
 * style to and from its stored string and builds the ten glyphs it uses for a language code.
 * convert splits text into word and gap runs, gathers each sequence of number words from the
 * language pack, evaluates it and writes the value; normalizeDigits maps digits of four scripts
 * onto the same glyphs, or ASCII when there are none.
 */
#include "text/SpokenNumbers.h"

#include "text/TextRuns.h"

namespace velnora {

namespace DigitStyles {

const QList<DigitStyle>& all()
{
    static const QList<DigitStyle> styles = {DigitStyle::latin, DigitStyle::arabic};
    return styles;
}

QString raw(DigitStyle style)
{
    // These are exactly the strings fromRaw accepts, so raw and fromRaw round-trip.
    return style == DigitStyle::latin ? QStringLiteral("latin") : QStringLiteral("arabic");
}

QString label(DigitStyle style)
{
    return style == DigitStyle::latin ? QStringLiteral("Latin (123)") : QStringLiteral("Arabic (\u0661\u0662\u0663)");
}

std::optional<DigitStyle> fromRaw(const QString& raw)
{
    if (raw == u"latin")
        return DigitStyle::latin;
    if (raw == u"arabic")
        return DigitStyle::arabic;
    return std::nullopt;
}

std::optional<QString> digits(DigitStyle style, const QString& code)
{
    if (style == DigitStyle::latin)
        return std::nullopt;
    const QStringList pieces = code.split(u'-', Qt::SkipEmptyParts);
    const QString language = (pieces.isEmpty() ? code : pieces.first()).toLower();
    // Only the lowercased first piece of the code counts: 'fa-IR', 'ps' and 'ur' start at 0x06F0,
    // others such as 'ar-EG' at 0x0660; glyph d is zero plus d, so 7 in 'fa-IR' is 0x06F7.
    const char16_t zero = (language == u"fa" || language == u"ps" || language == u"ur") ? 0x06F0 : 0x0660;
    QString glyphs(10, Qt::Uninitialized);
    for (int d = 0; d < 10; ++d)
        glyphs[d] = QChar(char16_t(zero + d));
    return glyphs;
}

} // namespace DigitStyles

namespace SpokenNumbers {
namespace {

// The zero of each recognised digit script; a code unit is digit d when it equals zero plus d for
// d from 0 to 9.
constexpr char16_t digitScripts[] = {0x0030, 0x06F0, 0x0660, 0x0966};

QString key(QStringView word) { return TextRuns::joinerFreeKey(word).toLower(); }

// The index of the run holding the next number word of a sequence, or -1.
qsizetype continuation(const std::vector<TextRunView>& runs, const QList<QString>& keys, qsizetype after, const LanguagePack& pack)
{
    const auto plainGap = [&](qsizetype i) {
        return i < std::ssize(runs) && runs[i].isGap() && TextRuns::isPlainSpace(runs[i].text);
    };
    const auto numberWord = [&](qsizetype i) {
        return i < std::ssize(runs) && runs[i].isWord() && pack.numbers.contains(keys[i]);
    };
    // A sequence continues only across one gap made solely of spaces, to a number word or to a
    // connector plus another such gap and a number word. For 'hundred and five' with 'hundred' at
    // 0, 4 is returned.
    if (!plainGap(after + 1) || after + 2 >= std::ssize(runs) || !runs[after + 2].isWord())
        return -1;
    if (numberWord(after + 2))
        return after + 2;
    if (pack.numberConnectors.contains(keys[after + 2]) && plainGap(after + 3) && numberWord(after + 4))
        return after + 4;
    return -1;
}

// Values above 999 multiply the pending amount (1 if none) into total, 100 multiplies a nonzero
// pending amount, others add to it. 'two thousand three hundred five' goes 2, total 2000, then 3,
// 300, 305, giving 2305; any overflow yields nothing.
std::optional<qint64> evaluate(const QList<QString>& words, const LanguagePack& pack)
{
    qint64 total = 0;
    qint64 current = 0;
    for (const QString& word : words) {
        const auto found = pack.numbers.find(word);
        if (found == pack.numbers.end())
            return std::nullopt;
        const qint64 value = found->second;
        if (value > 999) {
            if (current == 0)
                current = 1;
            qint64 product = 0;
            if (__builtin_mul_overflow(current, value, &product) || __builtin_add_overflow(total, product, &total))
                return std::nullopt;
            current = 0;
        } else if (value == 100 && current > 0) {
            if (__builtin_mul_overflow(current, qint64(100), &current))
                return std::nullopt;
        } else if (__builtin_add_overflow(current, value, &current)) {
            return std::nullopt;
        }
    }
    qint64 value = 0;
    if (__builtin_add_overflow(total, current, &value))
        return std::nullopt;
    return value;
}

QString format(qint64 value, const std::optional<QString>& digits)
{
    QString text = QString::number(value);
    if (digits) {
        // Each ASCII digit becomes the glyph at its value; other characters stay.
        for (QChar& c : text) {
            if (c >= u'0' && c <= u'9')
                c = digits->at(c.unicode() - u'0');
        }
    }
    return text;
}

} // namespace

QString convert(const QString& text, const std::optional<QString>& digits, const LanguagePack& pack)
{
    if (pack.numbers.empty())
        return text;
    const std::vector<TextRunView> runs = TextRuns::splitViews(text);
    QList<QString> keys;
    keys.reserve(std::ssize(runs));
    for (const TextRunView& run : runs)
        keys.append(run.isWord() ? key(run.text) : QString());

    QString output;
    output.reserve(text.size());
    qsizetype i = 0;
    while (i < std::ssize(runs)) {
        if (!runs[i].isWord() || !pack.numbers.contains(keys[i])) {
            output += runs[i].text;
            ++i;
            continue;
        }
        QList<QString> words{keys[i]};
        qsizetype last = i;
        // Extends greedily; the gaps and connectors passed over vanish when the value is written.
        for (qsizetype next = continuation(runs, keys, last, pack); next >= 0; next = continuation(runs, keys, last, pack)) {
            words.append(keys[next]);
            last = next;
        }
        // A lone ambiguous number word stays as spoken; inside a longer sequence it is converted.
        if (words.size() == 1 && pack.ambiguousNumbers.contains(words.first())) {
            output += runs[i].text;
            ++i;
            continue;
        }
        if (const auto value = evaluate(words, pack)) {
            output += format(*value, digits);
        } else {
            // On overflow every run from i to last, gaps and connectors included, is copied back
            // unchanged.
            for (qsizetype k = i; k <= last; ++k)
                output += runs[k].text;
        }
        i = last + 1;
    }
    return output;
}

QString normalizeDigits(const QString& text, const std::optional<QString>& digits)
{
    // Shares the text until a digit changes: most transcripts hold none to rewrite.
    QString output = text;
    // Every recognised digit lies in the BMP, so code units can be mapped one by one.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        for (const char16_t zero : digitScripts) {
            if (c >= zero && c < zero + 10) {
                const int d = c - zero;
                // Without a glyph set, 0x0967, Devanagari zero plus 1, becomes '1'.
                const QChar written = digits ? digits->at(d) : QChar(char16_t(u'0' + d));
                if (written != text[i])
                    output[i] = written;
                break;
            }
        }
    }
    return output;
}

} // namespace SpokenNumbers
} // namespace velnora
