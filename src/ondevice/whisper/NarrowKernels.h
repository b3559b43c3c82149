#pragma once

#include "ondevice/whisper/Kernels.h"

#include <cstdint>
#include <vector>

namespace velnora::whisper {

// Matrix products in narrower arithmetic than float: 8-bit integers (one scale per weight row,
// one per input row, exact 32-bit sums) or bfloat16 (float sums).
enum class NarrowType { Int8, BFloat16 };

// The instruction sets the narrow products run on. The scalar one is the reference the others
// are tested against; int8 runs on every level, bfloat16 on Scalar and Avx512Bf16 only.
enum class Isa { Scalar, Avx2, AvxVnni, Avx512Vnni, Avx512Bf16 };

const char* isaName(Isa isa);
bool isaSupported(Isa isa); // by this processor
// The fastest supported level for the type (Scalar when nothing better is there).
Isa bestIsa(NarrowType type);
bool runsOn(NarrowType type, Isa isa);

// Weights packed for the dot-product instructions: rows in blocks of 16, each block a stream of
// 4-byte groups (four int8 or two bfloat16 values along a row) for its 16 rows in turn. Padding
// rows and columns hold zeros.
struct NarrowMatrix {
    NarrowType type = NarrowType::Int8;
    int64_t rows = 0;
    int64_t cols = 0;
    int64_t groups = 0; // 4-byte groups per row
    std::vector<uint8_t> packed; // blocks × groups × 16 × 4 bytes
    std::vector<float> scales; // int8: per row, its largest |w| / 127
    std::vector<int32_t> sums; // int8: per row, Σ codes (undoes the +128 offset of unsigned inputs)

    int64_t blocks() const { return (rows + 15) / 16; }
    const uint8_t* group(int64_t row, int64_t g) const { return packed.data() + ((row / 16 * groups + g) * 16 + row % 16) * 4; }
    size_t bytes() const { return packed.size() + scales.size() * 4 + sums.size() * 4; }
};

// m narrowed: int8 codes round(w / scale) per row, or bfloat16 rounded to nearest even.
NarrowMatrix narrow(const Matrix& m, NarrowType type);

// Input rows narrowed the same way (int8: one scale per row), padded to whole groups; made once
// for several products over the same input.
struct NarrowRows {
    NarrowType type = NarrowType::Int8;
    int64_t count = 0;
    int64_t cols = 0;
    int64_t groups = 0;
    std::vector<uint8_t> values; // count × groups × 4 bytes
    std::vector<float> scales; // int8: per row
};
NarrowRows narrowRows(NarrowType type, const float* x, int64_t n, int64_t cols, Isa isa);

// y (x.count × m.rows) = x · mᵀ + bias (bias may be null), on the given instruction set.
void linear(const NarrowMatrix& m, const float* bias, const NarrowRows& x, float* y, Isa isa);
// The same on the processor's best instruction set, narrowing x on the way in.
void linear(const NarrowMatrix& m, const float* bias, const float* x, int64_t n, float* y);

} // namespace velnora::whisper
