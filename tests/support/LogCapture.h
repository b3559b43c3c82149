/*
 * Declares a collector of logged lines with their levels; Line compares by level and text, so
 * tests can compare whole lists of lines at once.
 */
#pragma once

#include "common/Log.h"

#include <QList>
#include <QString>

namespace velnora::test {

// Collects every line logged while it lives.
class LogCapture {
public:
    struct Line {
        log::Level level;
        QString text;
        friend bool operator==(const Line&, const Line&) = default;
    };

    LogCapture();
    ~LogCapture();

    const QList<Line>& lines() const { return m_lines; }
    QStringList texts() const;
    void clear() { m_lines.clear(); }

private:
    QList<Line> m_lines;
};

} // namespace velnora::test
