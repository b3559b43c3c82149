#pragma once

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velnora::test {

double rms(const std::vector<std::int16_t>& samples);

// The test recording converted to 16 kHz mono by sox (through its `effects`, say {"reverse"}),
// independently of our converter; empty when sox fails.
std::vector<std::int16_t> referenceAt16k(const QStringList& effects = {});

struct Match {
    double correlation = 0;
    std::size_t offset = 0;
};

// Where in `source` (starting from offsets first to last) `window` fits best, by normalised correlation.
Match bestMatch(const std::vector<std::int16_t>& window, const std::vector<std::int16_t>& source, std::size_t first,
                std::size_t last);

std::vector<std::int16_t> slice(const std::vector<std::int16_t>& samples, std::size_t first, std::size_t count);

} // namespace velnora::test
