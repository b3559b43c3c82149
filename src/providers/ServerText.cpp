/*
 * Filters server text one character at a time. shown() drops every control except line feed (tab
 * included) and every bidi control, then caps the length. The other two functions each strip a
 * single class of characters.
 */
#include "providers/ServerText.h"

#include <algorithm>

namespace velnora::ServerText {
namespace {

bool isControl(QChar c) { return c.category() == QChar::Other_Control; }

// Embeddings, overrides and isolates can make a message read as something else.
bool isBidiControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

} // namespace

QString shown(const QString& text)
{
    QString result;
    result.reserve(std::min(text.size(), maxShown));
    bool cut = false;
    for (const QChar c : text) {
        if ((isControl(c) && c != u'\n') || isBidiControl(c))
            continue;
        // Stops at the first kept character beyond the cap. 600 plain letters keep 500 here, then
        // become 499 plus an ellipsis, 500 units in all; exactly 500 letters come back whole.
        if (result.size() == maxShown) {
            cut = true;
            break;
        }
        result.append(c);
    }
    if (!cut)
        return result;
    // Room for the ellipsis, without splitting a surrogate pair.
    result.truncate(maxShown - 1);
    // A cut between a high and a low surrogate would leave half a character, so the high half goes
    // too, giving 498 units plus the ellipsis.
    if (result.back().isHighSurrogate())
        result.chop(1);
    return result + u'…';
}

QString withoutControls(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!isControl(c) || c == u'\n' || c == u'\t')
            result.append(c);
    }
    return result;
}

QString withoutBidiControls(const QString& text)
{
    QString result = text;
    result.removeIf(isBidiControl);
    return result;
}

} // namespace velnora::ServerText
