#pragma once

#include <QByteArray>

namespace velnora::test {

// `data` as a gzip member, as a server sends it with "Content-Encoding: gzip".
QByteArray gzip(const QByteArray& data);

// A gzip body of zeros without end: `head` opens it, and every further `unit` adds
// `zerosPerUnit` zero bytes once decoded. A few kilobytes expand to gigabytes.
struct GzipZeros {
    QByteArray head;
    QByteArray unit;
};
GzipZeros gzipZeros(int zerosPerUnit);

} // namespace velnora::test
