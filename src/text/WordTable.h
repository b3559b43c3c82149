#pragma once

#include <QString>
#include <QStringView>

#include <unordered_map>
#include <unordered_set>

namespace velnora {

// Word lookups hashed here rather than by qHash: on the AVX-512 machine measured, Qt 6.4's string
// hash took ~165 ns for keys under 8 code units (its masked-load path) against 3.5 ns from 8 up,
// and words are that short.
struct WordHash {
    using is_transparent = void;
    size_t operator()(QStringView word) const noexcept
    {
        // FNV-1a over the UTF-16 code units.
        size_t hash = 0xcbf29ce484222325u;
        for (const QChar c : word)
            hash = (hash ^ c.unicode()) * 0x100000001b3u;
        return hash;
    }
};

struct WordEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};

// Keyed by QString, looked up by QStringView without a copy.
template <typename T>
using WordTable = std::unordered_map<QString, T, WordHash, WordEqual>;
using WordSet = std::unordered_set<QString, WordHash, WordEqual>;

} // namespace velnora
