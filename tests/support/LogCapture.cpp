/*
 * Installs a sink on construction that appends each logged text with its level, and sets an empty
 * sink on destruction.
 */
#include "support/LogCapture.h"

namespace velnora::test {

LogCapture::LogCapture()
{
    log::setSink([this](log::Level level, const QString& text) { m_lines.append({level, text}); });
}

LogCapture::~LogCapture() { log::setSink({}); }

QStringList LogCapture::texts() const
{
    QStringList texts;
    for (const Line& line : m_lines)
        texts.append(line.text);
    return texts;
}

} // namespace velnora::test
