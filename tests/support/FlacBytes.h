#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace velnora::test {

// `flac` with the total sample count of its stream information replaced, as a forged or
// damaged header would give it. The block opens every FLAC file, right after "fLaC".
inline QByteArray withTotalSamples(QByteArray flac, quint64 samples)
{
    constexpr int at = 4 + 4 + 13; // the low 4 of 36 bits share a byte with the bits per sample
    flac[at] = char((quint8(flac[at]) & 0xf0) | ((samples >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        flac[at + 1 + i] = char(samples >> (24 - 8 * i));
    return flac;
}

// A FLAC file of 16000 Hz, one channel, 16 bits that holds no sample: its stream information
// is its only metadata and no frame follows, as an encoder finished at once writes it.
inline QByteArray flacWithoutSamples()
{
    QByteArray flac("fLaC");
    flac += QByteArray::fromHex("80000022"); // last block, stream information, 34 bytes
    flac += QByteArray::fromHex("10001000000000000000"); // block sizes 4096, frame sizes unknown
    // 16000 Hz (20 bits), 1 channel (stored as 0, 3 bits), 16 bits (stored as 15, 5 bits), 0 samples.
    flac += QByteArray::fromHex("03e8" "00" "f0" "00000000");
    flac += QByteArray(16, '\0'); // the audio's MD5, none
    return flac;
}

} // namespace velnora::test
