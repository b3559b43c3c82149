#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace velnora {

// A FLAC file of 16000 Hz, one channel, 16-bit samples, compressed as it is written.
class FlacWriter {
public:
    static constexpr unsigned sampleRate = 16000;

    // Creates the file (readable by the user only; an existing file is never reused).
    // On failure returns null and sets `error` to the system's description.
    static std::unique_ptr<FlacWriter> create(const QString& path, QString& error);
    ~FlacWriter();

    // False when the encoder could not take the samples.
    bool append(const std::int16_t* samples, std::size_t count);
    // Finalises the file; later appends are ignored.
    void close();
    // Samples accepted so far.
    std::uint64_t sampleCount() const { return m_samples; }

private:
    struct Encoder;
    explicit FlacWriter(std::unique_ptr<Encoder> encoder);

    std::unique_ptr<Encoder> m_encoder;
    std::vector<std::int32_t> m_wide;
    std::uint64_t m_samples = 0;
    bool m_open = true;
};

} // namespace velnora
