#include "providers/FlacHeader.h"

#include <QFile>
#include <QIODevice>

namespace velnora {
namespace {

constexpr int streamInfoType = 0;
constexpr int streamInfoLength = 34;

quint32 bigEndian24(const QByteArray& bytes, int at)
{
    return quint32(quint8(bytes[at])) << 16 | quint32(quint8(bytes[at + 1])) << 8 | quint8(bytes[at + 2]);
}

} // namespace

std::optional<FlacHeader> FlacHeader::read(QIODevice& device)
{
    if (!device.seek(0) || device.read(4) != "fLaC")
        return std::nullopt;
    FlacHeader header;
    bool first = true;
    for (;;) {
        // Each block: a byte holding the last-block flag and the type, then its length in 24 bits.
        const QByteArray blockHeader = device.read(4);
        if (blockHeader.size() != 4)
            return std::nullopt;
        const bool last = quint8(blockHeader[0]) & 0x80;
        const int type = quint8(blockHeader[0]) & 0x7f;
        const quint32 length = bigEndian24(blockHeader, 1);
        if (first) {
            if (type != streamInfoType || length != streamInfoLength)
                return std::nullopt;
            const QByteArray info = device.read(streamInfoLength);
            if (info.size() != streamInfoLength)
                return std::nullopt;
            // After four sizes in 10 bytes, 64 bits hold the sample rate (20), the channels
            // (3), the bits per sample (5) and the total samples (36).
            quint64 bits = 0;
            for (int i = 10; i < 18; ++i)
                bits = bits << 8 | quint8(info[i]);
            header.sampleRate = quint32(bits >> 44);
            header.totalSamples = bits & 0xfffffffffULL;
            first = false;
        } else if (device.pos() + length > device.size() || !device.seek(device.pos() + length)) {
            return std::nullopt;
        }
        if (last)
            break;
    }
    header.hasFrames = device.pos() < device.size();
    return header;
}

std::optional<FlacHeader> FlacHeader::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return read(file);
}

} // namespace velnora
