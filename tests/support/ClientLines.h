#pragma once

#include <QByteArray>
#include <QList>

namespace velnora::test {

// Takes the whole lines a test client has written out of `buffer`, each split into its words.
inline QList<QList<QByteArray>> takeLines(QByteArray& buffer)
{
    QList<QList<QByteArray>> lines;
    qsizetype end;
    while ((end = buffer.indexOf('\n')) >= 0) {
        lines.append(buffer.left(end).split(' '));
        buffer.remove(0, end + 1);
    }
    return lines;
}

} // namespace velnora::test
