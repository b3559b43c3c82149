#include "support/Gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace velnora::test {
namespace {

class Deflater {
public:
    Deflater()
    {
        // 16 added to the window bits asks zlib for the gzip wrapper.
        if (deflateInit2(&m_stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2 failed");
    }
    ~Deflater() { deflateEnd(&m_stream); }

    QByteArray feed(const QByteArray& input, int flush)
    {
        QByteArray output;
        m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        m_stream.avail_in = uInt(input.size());
        char buffer[65536];
        do {
            m_stream.next_out = reinterpret_cast<Bytef*>(buffer);
            m_stream.avail_out = sizeof buffer;
            deflate(&m_stream, flush);
            output.append(buffer, qsizetype(sizeof buffer - m_stream.avail_out));
        } while (m_stream.avail_out == 0);
        return output;
    }

private:
    z_stream m_stream{};
};

} // namespace

QByteArray gzip(const QByteArray& data) { return Deflater().feed(data, Z_FINISH); }

GzipZeros gzipZeros(int zerosPerUnit)
{
    // A full flush forgets the history, so every later block of zeros compresses to the same bytes.
    Deflater deflater;
    const QByteArray zeros(zerosPerUnit, '\0');
    GzipZeros result;
    result.head = deflater.feed(zeros, Z_FULL_FLUSH);
    result.unit = deflater.feed(zeros, Z_FULL_FLUSH);
    if (deflater.feed(zeros, Z_FULL_FLUSH) != result.unit)
        throw std::runtime_error("blocks of zeros did not repeat");
    return result;
}

} // namespace velnora::test
