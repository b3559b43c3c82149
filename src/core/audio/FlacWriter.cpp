/*
 * Writes mono 16-bit samples to a new FLAC file through libFLAC's stream encoder. create opens the
 * file exclusively, hands it to an encoder set to the fixed format, and removes the file again on
 * any failure. append widens each buffer to the encoder's 32-bit samples and counts what was
 * accepted; close, also run by the destructor, finishes the stream once.
 */
#include "core/audio/FlacWriter.h"

#include <FLAC/stream_encoder.h>

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velnora {

struct FlacWriter::Encoder {
    FLAC__StreamEncoder* encoder;
    ~Encoder() { FLAC__stream_encoder_delete(encoder); }
};

std::unique_ptr<FlacWriter> FlacWriter::create(const QString& path, QString& error)
{
    // A voice recording in a shared temporary folder: private, and never through someone's symlink.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = QStringLiteral("Could not create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    FILE* file = ::fdopen(fd, "w+b");
    FLAC__StreamEncoder* encoder = file ? FLAC__stream_encoder_new() : nullptr;
    if (!encoder) {
        // Falls back to ENOMEM when errno is zero, so the message always names some error.
        error = QStringLiteral("Could not create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno ? errno : ENOMEM)));
        // When fdopen failed, the descriptor is still open and is closed on its own; otherwise
        // fclose closes it together with the stream. The file is then unlinked so no empty file is
        // left behind.
        file ? std::fclose(file) : ::close(fd);
        ::unlink(name.constData());
        return nullptr;
    }
    FLAC__stream_encoder_set_channels(encoder, 1);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, sampleRate);
    FLAC__stream_encoder_set_compression_level(encoder, 5);
    // The encoder owns the FILE from here on, also when it fails to start.
    const FLAC__StreamEncoderInitStatus status = FLAC__stream_encoder_init_FILE(encoder, file, nullptr, nullptr);
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        error = QStringLiteral("Could not start the FLAC encoder: %1")
                    .arg(QString::fromLatin1(FLAC__StreamEncoderInitStatusString[status]));
        FLAC__stream_encoder_delete(encoder);
        ::unlink(name.constData());
        return nullptr;
    }
    return std::unique_ptr<FlacWriter>(new FlacWriter(std::unique_ptr<Encoder>(new Encoder{encoder})));
}

FlacWriter::FlacWriter(std::unique_ptr<Encoder> encoder)
    : m_encoder(std::move(encoder))
{
}

FlacWriter::~FlacWriter()
{
    close();
}

bool FlacWriter::append(const std::int16_t* samples, std::size_t count)
{
    if (!m_open)
        return false;
    // FLAC__stream_encoder_process_interleaved takes 32-bit samples, so each 16-bit sample is
    // copied, widened, into a buffer reused across calls.
    m_wide.assign(samples, samples + count);
    if (!FLAC__stream_encoder_process_interleaved(m_encoder->encoder, m_wide.data(), unsigned(count)))
        return false;
    m_samples += count;
    return true;
}

void FlacWriter::close()
{
    if (!m_open)
        return;
    m_open = false;
    // Writes the last block and the stream header with the final length and checksum.
    FLAC__stream_encoder_finish(m_encoder->encoder);
}

} // namespace velnora
