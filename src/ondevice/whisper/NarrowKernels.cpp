/*
 * Multiplies float activations by weight matrices stored as int8 codes with per-row scales, or as
 * bfloat16. narrow() packs a weight matrix once, in blocks of 16 rows where each row's 4-byte
 * group sits beside the same group of the block's other rows, so one 512-bit load holds that group
 * for all 16 rows. narrowRows() converts input rows to the same type, row by row. linear() splits
 * the product into tasks over weight stripes and input-row chunks, and each task runs tiles
 * through a kernel that kernelFor() picks for the instruction set, or through tileScalar(). Both
 * operands must use the same type, and the int8 vector kernels rely on the per-row code sums that
 * narrow() stores.
 */
#include "ondevice/whisper/NarrowKernels.h"
#include "ondevice/whisper/Intrinsics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace velnora::whisper {

namespace {

// Each of the sixteen 32-bit lanes holds one weight row's sum, and in the packed layout group g of
// a block takes 64 bytes: 16 rows × 4 bytes.
constexpr int64_t kBlock = 16; // weight rows per packed block: one 512-bit register of sums
// Decoding streams every weight once per token: fetched this far ahead into L2 (as the float kernels do).
constexpr int64_t kPrefetchAhead = 4096;

// Reads four possibly unaligned bytes as one int32 without breaking aliasing rules; the kernels
// broadcast it as one input group.
int32_t load32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Rounds under the current rounding mode, which is ties to even by default, and clamps to ±127,
// never −128, the range the AVX2 kernel's pair sums depend on.
int8_t quantise(float v, float inverse)
{
    return int8_t(std::clamp(std::nearbyint(v * inverse), -127.0f, 127.0f));
}

// What one tile of the product needs: rows [row0, row0 + R) of x against blocks [block0, block0 + NB) of m.
struct Tile {
    const NarrowMatrix& m;
    const NarrowRows& x;
    // Null means no bias; otherwise it is indexed by absolute weight row, the output column.
    const float* bias;
    // The whole output, count × m.rows floats in row-major order; a tile writes only its own rows
    // and columns, so concurrent tiles never overlap.
    float* y;
    // row0 and block0 are absolute, and the kernels add them to locate input rows, weight blocks
    // and output cells.
    int64_t row0;
    int64_t block0;
};
using TileFunction = void (*)(const Tile&);

// The rows of block b that exist (the last block may be partly padding).
int64_t rowsIn(const NarrowMatrix& m, int64_t block) { return std::min(kBlock, m.rows - block * kBlock); }

// The fallback wherever kernelFor() has no vector tile: it computes each output cell directly and
// clips the block range at m.rows, so padding rows are never written. Int8 cells finish with the
// same fused multiply-add, sum × (input scale × weight scale) + bias, as the vector epilogues.
void tileScalar(const Tile& t, int rows, int blocks)
{
    const NarrowMatrix& m = t.m;
    for (int i = 0; i < rows; ++i) {
        // Each input row holds groups × 4 bytes, and the bytes past cols are zero.
        const uint8_t* x = t.x.values.data() + (t.row0 + i) * t.x.groups * 4;
        for (int64_t r = t.block0 * kBlock; r < std::min(m.rows, (t.block0 + blocks) * kBlock); ++r) {
            float* out = t.y + (t.row0 + i) * m.rows + r;
            const float bias = t.bias ? t.bias[r] : 0.0f;
            if (m.type == NarrowType::Int8) {
                // Both bytes are read as signed here, so the sum is exact and needs no offset
                // correction.
                int32_t sum = 0;
                for (int64_t g = 0; g < m.groups; ++g) {
                    const uint8_t* w = m.group(r, g);
                    for (int j = 0; j < 4; ++j)
                        sum += int32_t(int8_t(x[g * 4 + j])) * int32_t(int8_t(w[j]));
                }
                *out = std::fma(float(sum), t.x.scales[size_t(t.row0 + i)] * m.scales[size_t(r)], bias);
            } else {
                // The order of the bfloat16 dot-product instruction: per pair, the odd product first.
                float sum = 0;
                for (int64_t g = 0; g < m.groups; ++g) {
                    uint16_t a[2], b[2];
                    std::memcpy(a, x + g * 4, 4);
                    std::memcpy(b, m.group(r, g), 4);
                    sum += bf16ToFloat(a[1]) * bf16ToFloat(b[1]);
                    sum += bf16ToFloat(a[0]) * bf16ToFloat(b[0]);
                }
                *out = sum + bias;
            }
        }
    }
}

#if defined(__x86_64__)
// The tallest 512-bit tile written out: GCC keeps its 24 sums in registers, though not an array of them.
#define VELNORA_SIX_BY_FOUR(Vector, zero, input, dot)                                                              \
    Vector a00 = zero, a01 = zero, a02 = zero, a03 = zero, a10 = zero, a11 = zero, a12 = zero, a13 = zero;         \
    Vector a20 = zero, a21 = zero, a22 = zero, a23 = zero, a30 = zero, a31 = zero, a32 = zero, a33 = zero;         \
    Vector a40 = zero, a41 = zero, a42 = zero, a43 = zero, a50 = zero, a51 = zero, a52 = zero, a53 = zero;         \
    for (int64_t g = 0; g < groups; ++g) {                                                                         \
        _mm_prefetch(reinterpret_cast<const char*>(w[0] + g * 64 + kPrefetchAhead), _MM_HINT_T1);                 \
        _mm_prefetch(reinterpret_cast<const char*>(w[1] + g * 64 + kPrefetchAhead), _MM_HINT_T1);                 \
        _mm_prefetch(reinterpret_cast<const char*>(w[2] + g * 64 + kPrefetchAhead), _MM_HINT_T1);                 \
        _mm_prefetch(reinterpret_cast<const char*>(w[3] + g * 64 + kPrefetchAhead), _MM_HINT_T1);                 \
        const __m512i w0 = _mm512_loadu_si512(w[0] + g * 64), w1 = _mm512_loadu_si512(w[1] + g * 64);               \
        const __m512i w2 = _mm512_loadu_si512(w[2] + g * 64), w3 = _mm512_loadu_si512(w[3] + g * 64);               \
        VELNORA_SIX_BY_FOUR_ROW(0, input, dot) VELNORA_SIX_BY_FOUR_ROW(1, input, dot)                              \
        VELNORA_SIX_BY_FOUR_ROW(2, input, dot) VELNORA_SIX_BY_FOUR_ROW(3, input, dot)                              \
        VELNORA_SIX_BY_FOUR_ROW(4, input, dot) VELNORA_SIX_BY_FOUR_ROW(5, input, dot)                              \
    }                                                                                                              \
    const Vector sums[24] = {a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33, a40,   \
        a41, a42, a43, a50, a51, a52, a53};                                                                        \
    std::copy_n(sums, 24, acc);
// Defined after the macro above that uses it, which works because a macro expands only where it is
// used. One input row's group is broadcast once and fed to four dot steps, with token pasting
// choosing accumulators a<i>0 to a<i>3.
#define VELNORA_SIX_BY_FOUR_ROW(i, input, dot)                                                                     \
    {                                                                                                              \
        const __m512i in = input(x[i] + g * 4);                                                                    \
        a##i##0 = dot(a##i##0, in, w0);                                                                            \
        a##i##1 = dot(a##i##1, in, w1);                                                                            \
        a##i##2 = dot(a##i##2, in, w2);                                                                            \
        a##i##3 = dot(a##i##3, in, w3);                                                                            \
    }

// One 512-bit tile's sums into acc[R * NB], for kernels whose input and dot take a group of 4 bytes.
#define VELNORA_TILE_SUMS_512(Vector, zero)                                                                        \
    const NarrowMatrix& m = t.m;                                                                                   \
    const int64_t groups = m.groups;                                                                               \
    const uint8_t* w[NB];                                                                                          \
    for (int b = 0; b < NB; ++b)                                                                                   \
        w[b] = m.packed.data() + (t.block0 + b) * groups * 64;                                                     \
    const uint8_t* x[R];                                                                                           \
    for (int i = 0; i < R; ++i)                                                                                    \
        x[i] = t.x.values.data() + (t.row0 + i) * groups * 4;                                                      \
    Vector acc[R * NB];                                                                                            \
    if constexpr (R == 6 && NB == 4) {                                                                             \
        VELNORA_SIX_BY_FOUR(Vector, zero, input, dot)                                                              \
    } else {                                                                                                       \
        for (int i = 0; i < R * NB; ++i)                                                                           \
            acc[i] = zero;                                                                                         \
        for (int64_t g = 0; g < groups; ++g) {                                                                     \
            __m512i weights[NB];                                                                                   \
            for (int b = 0; b < NB; ++b) {                                                                         \
                _mm_prefetch(reinterpret_cast<const char*>(w[b] + g * 64 + kPrefetchAhead), _MM_HINT_T1);          \
                weights[b] = _mm512_loadu_si512(w[b] + g * 64);                                                    \
            }                                                                                                      \
            for (int i = 0; i < R; ++i) {                                                                          \
                const __m512i in = input(x[i] + g * 4);                                                            \
                for (int b = 0; b < NB; ++b)                                                                       \
                    acc[i * NB + b] = dot(acc[i * NB + b], in, weights[b]);                                        \
            }                                                                                                      \
        }                                                                                                          \
    }

// R input rows × NB blocks: each 512-bit accumulator holds one input row's sums for 16 weight
// rows, and the epilogue removes the +128 offset, applies both scales and adds bias.
template <int R, int NB>
struct Avx512Int8 {
    // Inputs are signed; the instruction takes them unsigned, so +128 here and −128·Σw after.
    __attribute__((target("avx512f,avx512bw,avx512vnni"))) static inline __m512i input(const uint8_t* x)
    {
        // XOR with 0x80 in every byte maps a signed code s to the unsigned byte s + 128, e.g. −3
        // (0xFD) becomes 125 (0x7D), and 5 becomes 133.
        return _mm512_xor_si512(_mm512_set1_epi32(load32(x)), _mm512_set1_epi32(int32_t(0x80808080u)));
    }
    __attribute__((target("avx512f,avx512bw,avx512vnni"))) static inline __m512i dot(__m512i acc, __m512i x, __m512i w)
    {
        // Per 32-bit lane, adds four products of an unsigned input byte by a signed weight byte to
        // acc: one group of 4 columns for each of 16 weight rows.
        return _mm512_dpbusd_epi32(acc, x, w);
    }

    __attribute__((target("avx512f,avx512bw,avx512vnni"))) static void run(const Tile& t)
    {
        // Declares m, groups, w, x and acc in this scope, and the epilogue below reads them.
        VELNORA_TILE_SUMS_512(__m512i, _mm512_setzero_si512())
        for (int b = 0; b < NB; ++b) {
            const int64_t r = (t.block0 + b) * kBlock;
            // Sets low bits for the block's real rows only. With 40 rows, block 2 has rowsIn 8 and
            // mask 0xFF, so the 8 padding lanes are neither loaded from bias nor stored.
            const __mmask16 mask = __mmask16((1u << rowsIn(m, t.block0 + b)) - 1);
            // Shifting left by 7 multiplies each row's code sum by 128, the amount the flipped
            // inputs added. For one group x = (−3, 5, 0, 1), w = (1, −2, 3, 0), the instruction
            // sees (125, 133, 128, 129) and returns 243. Σw = 2 gives 256, and 243 − 256 = −13,
            // the signed dot product.
            const __m512i offset = _mm512_slli_epi32(_mm512_loadu_si512(m.sums.data() + r), 7);
            // Loaded unmasked because narrow() sizes scales and sums to whole blocks, so 16
            // entries exist even in a last partial block.
            const __m512 scales = _mm512_loadu_ps(m.scales.data() + r);
            const __m512 bias = t.bias ? _mm512_maskz_loadu_ps(mask, t.bias + r) : _mm512_setzero_ps();
            for (int i = 0; i < R; ++i) {
                const __m512 sum = _mm512_cvtepi32_ps(_mm512_sub_epi32(acc[i * NB + b], offset));
                // The epilogue computes integer sum × (input row scale × weight row scale) + bias,
                // in the same order as tileScalar's fma.
                const __m512 scale = _mm512_mul_ps(_mm512_set1_ps(t.x.scales[size_t(t.row0 + i)]), scales);
                _mm512_mask_storeu_ps(t.y + (t.row0 + i) * m.rows + r, mask, _mm512_fmadd_ps(sum, scale, bias));
            }
        }
    }
};

// Each 32-bit lane holds two bf16 columns, and the float accumulators need no offset or scale,
// only the bias.
template <int R, int NB>
struct Avx512Bf16 {
    __attribute__((target("avx512f,avx512bw,avx512bf16"))) static inline __m512i input(const uint8_t* x)
    {
        // Broadcasts one input group, two bf16 values, to all 16 lanes without any flip, since the
        // instruction takes signed floats.
        return _mm512_set1_epi32(load32(x));
    }
    __attribute__((target("avx512f,avx512bw,avx512bf16"))) static inline __m512 dot(__m512 acc, __m512i x, __m512i w)
    {
        // Per lane, adds both bf16 products of the pair to the float accumulator.
        return _mm512_dpbf16_ps(acc, (__m512bh)x, (__m512bh)w);
    }

    __attribute__((target("avx512f,avx512bw,avx512bf16"))) static void run(const Tile& t)
    {
        VELNORA_TILE_SUMS_512(__m512, _mm512_setzero_ps())
        for (int b = 0; b < NB; ++b) {
            const int64_t r = (t.block0 + b) * kBlock;
            const __mmask16 mask = __mmask16((1u << rowsIn(m, t.block0 + b)) - 1);
            const __m512 bias = t.bias ? _mm512_maskz_loadu_ps(mask, t.bias + r) : _mm512_setzero_ps();
            for (int i = 0; i < R; ++i)
                _mm512_mask_storeu_ps(t.y + (t.row0 + i) * m.rows + r, mask, _mm512_add_ps(acc[i * NB + b], bias));
        }
    }
};
#undef VELNORA_TILE_SUMS_512
#undef VELNORA_SIX_BY_FOUR_ROW
#undef VELNORA_SIX_BY_FOUR

// Rows of 8 lanes (half a block each) in 256-bit registers: the epilogue shared by AVX2 and AVX-VNNI.
__attribute__((target("avx2,fma"))) inline void finishHalf(const Tile& t, int i, int64_t r, __m256i sum)
{
    const NarrowMatrix& m = t.m;
    // A 256-bit half covers rows r to r + 7. With 40 rows, the last block's halves start at r = 32
    // (8 valid rows) and r = 40 (0 valid rows, nothing written).
    const int64_t valid = std::clamp<int64_t>(m.rows - r, 0, 8);
    if (valid == 0)
        return;
    // Reads 8 scales even past m.rows, which the whole-block padding of scales allows.
    const __m256 scale = _mm256_mul_ps(_mm256_set1_ps(t.x.scales[size_t(t.row0 + i)]), _mm256_loadu_ps(m.scales.data() + r));
    // Bias is copied only for valid rows, so padding lanes add 0, and the result passes through
    // out so that only valid cells reach y.
    alignas(32) float bias[8] = {};
    if (t.bias)
        std::copy_n(t.bias + r, valid, bias);
    alignas(32) float out[8];
    _mm256_store_ps(out, _mm256_fmadd_ps(_mm256_cvtepi32_ps(sum), scale, _mm256_load_ps(bias)));
    std::copy_n(out, valid, t.y + (t.row0 + i) * m.rows + r);
}

// Where a 256-bit tile's weight blocks and input rows begin.
template <int R, int NB>
struct TileRows {
    // Weight block b starts groups × 64 bytes after the previous block, and input row i starts
    // groups × 4 bytes after the previous row.
    explicit TileRows(const Tile& t)
    {
        for (int b = 0; b < NB; ++b)
            w[b] = t.m.packed.data() + (t.block0 + b) * t.m.groups * 64;
        for (int i = 0; i < R; ++i)
            x[i] = t.x.values.data() + (t.row0 + i) * t.m.groups * 4;
    }
    const uint8_t* w[NB];
    const uint8_t* x[R];
};

// A block's 16 rows span two 256-bit registers, so each input row has 2 × NB accumulators, and
// half h covers rows (h % 2) × 8 onward of block h / 2.
template <int R, int NB>
struct AvxVnniInt8 {
    __attribute__((target("avx2,fma,avxvnni"))) static void run(const Tile& t)
    {
        const NarrowMatrix& m = t.m;
        const int64_t groups = m.groups;
        __m256i acc[R * 2 * NB];
        #pragma GCC unroll 8
        for (int i = 0; i < R; ++i)
            #pragma GCC unroll 8
            for (int h = 0; h < 2 * NB; ++h)
                acc[i * 2 * NB + h] = _mm256_setzero_si256();
        const TileRows<R, NB> rows(t);
        const uint8_t* const* w = rows.w;
        const uint8_t* const* x = rows.x;
        // The same +128 flip as the AVX-512 int8 kernel, undone below through m.sums.
        const __m256i flip = _mm256_set1_epi32(int32_t(0x80808080u));
        for (int64_t g = 0; g < groups; ++g) {
            #pragma GCC unroll 8
            for (int b = 0; b < NB; ++b)
                _mm_prefetch(reinterpret_cast<const char*>(w[b] + g * 64 + kPrefetchAhead), _MM_HINT_T1);
            #pragma GCC unroll 8
            for (int i = 0; i < R; ++i) {
                const __m256i input = _mm256_xor_si256(_mm256_set1_epi32(load32(x[i] + g * 4)), flip);
                #pragma GCC unroll 8
                // Half h reads the 32 bytes at offset (h % 2) × 32 in block h / 2's group: rows
                // 0–7 or 8–15 of that block.
                for (int h = 0; h < 2 * NB; ++h)
                    acc[i * 2 * NB + h] = _mm256_dpbusd_avx_epi32(
                        acc[i * 2 * NB + h], input, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w[h / 2] + g * 64 + (h % 2) * 32)));
            }
        }
        #pragma GCC unroll 8
        for (int h = 0; h < 2 * NB; ++h) {
            // r is the absolute weight row of the half's first lane, e.g. block0 = 2 and h = 3
            // give 32 + 24 = 56, the second half of block 3.
            const int64_t r = t.block0 * kBlock + h * 8;
            // sums is padded to whole blocks, so these 8 entries exist even where the half is
            // padding.
            const __m256i offset = _mm256_slli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.sums.data() + r)), 7);
            #pragma GCC unroll 8
            for (int i = 0; i < R; ++i)
                finishHalf(t, i, r, _mm256_sub_epi32(acc[i * 2 * NB + h], offset));
        }
    }
};

// Without VNNI: |x| · (w with x's sign) in pairs of 16-bit sums, which cannot saturate with codes
// within ±127, so the sums are exact without an offset.
template <int R, int NB>
struct Avx2Int8 {
    __attribute__((target("avx2,fma"))) static void run(const Tile& t)
    {
        const NarrowMatrix& m = t.m;
        const int64_t groups = m.groups;
        __m256i acc[R * 2 * NB];
        #pragma GCC unroll 8
        for (int i = 0; i < R; ++i)
            #pragma GCC unroll 8
            for (int h = 0; h < 2 * NB; ++h)
                acc[i * 2 * NB + h] = _mm256_setzero_si256();
        const TileRows<R, NB> rows(t);
        const uint8_t* const* w = rows.w;
        const uint8_t* const* x = rows.x;
        // madd with ones adds adjacent 16-bit pair sums into one 32-bit lane, which completes the
        // group's four products.
        const __m256i ones = _mm256_set1_epi16(1);
        for (int64_t g = 0; g < groups; ++g) {
            #pragma GCC unroll 8
            for (int b = 0; b < NB; ++b)
                _mm_prefetch(reinterpret_cast<const char*>(w[b] + g * 64 + kPrefetchAhead), _MM_HINT_T1);
            #pragma GCC unroll 8
            for (int i = 0; i < R; ++i) {
                const __m256i input = _mm256_set1_epi32(load32(x[i] + g * 4));
                // maddubs reads its first operand unsigned, so the input enters as |x| and its
                // sign moves onto the weights. sign_epi8 also zeroes weights where the input code
                // is 0. For example, x = −3 and w = 5 give 3 × −5 = −15.
                const __m256i magnitude = _mm256_abs_epi8(input);
                #pragma GCC unroll 8
                for (int h = 0; h < 2 * NB; ++h) {
                    const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w[h / 2] + g * 64 + (h % 2) * 32));
                    // Each 16-bit pair sum is at most 2 × 127 × 127 = 32258, under the int16 limit
                    // of 32767.
                    const __m256i pairs = _mm256_maddubs_epi16(magnitude, _mm256_sign_epi8(weights, input));
                    acc[i * 2 * NB + h] = _mm256_add_epi32(acc[i * 2 * NB + h], _mm256_madd_epi16(pairs, ones));
                }
            }
        }
        #pragma GCC unroll 8
        for (int h = 0; h < 2 * NB; ++h)
            #pragma GCC unroll 8
            for (int i = 0; i < R; ++i)
                finishHalf(t, i, t.block0 * kBlock + h * 8, acc[i * 2 * NB + h]);
    }
};
#endif

// Tiles of up to Rows input rows × Blocks weight blocks, indexed [(rows − 1) · Blocks + blocks − 1].
template <template <int, int> class Kernel, int Rows, int Blocks, size_t... I>
constexpr std::array<TileFunction, sizeof...(I)> tileTable(std::index_sequence<I...>)
{
    return {&Kernel<int(I) / Blocks + 1, int(I) % Blocks + 1>::run...};
}

// rows and blocks also set how linear() splits work into stripes and tiles, even when tiles is
// null.
struct Kernel {
    int rows = 1; // the tallest tile
    int blocks = 1; // the widest tile
    const TileFunction* tiles = nullptr; // null: the scalar reference
};

// Bfloat16 has a vector tile only at AVX-512 BF16; every other bfloat16 case, and int8 at
// Isa::Scalar or off x86-64, falls to the scalar tile with a 6 × 4 shape. AVX-512 BF16 also runs
// int8 through the VNNI tiles, since isaSupported() reports that level only where avx512vnni is
// present too.
Kernel kernelFor(Isa isa, NarrowType type)
{
#if defined(__x86_64__)
    // Built at compile time: 24 tiles of up to 6 rows × 4 blocks for AVX-512, and 6 tiles of up to
    // 3 × 2 for the 256-bit kernels.
    static constexpr auto avx512Int8 = tileTable<Avx512Int8, 6, 4>(std::make_index_sequence<24>());
    static constexpr auto avx512Bf16 = tileTable<Avx512Bf16, 6, 4>(std::make_index_sequence<24>());
    static constexpr auto avxVnni = tileTable<AvxVnniInt8, 3, 2>(std::make_index_sequence<6>());
    static constexpr auto avx2 = tileTable<Avx2Int8, 3, 2>(std::make_index_sequence<6>());
    if (type == NarrowType::BFloat16)
        return isa == Isa::Avx512Bf16 ? Kernel{6, 4, avx512Bf16.data()} : Kernel{6, 4, nullptr};
    switch (isa) {
    case Isa::Avx512Vnni:
    case Isa::Avx512Bf16:
        return {6, 4, avx512Int8.data()};
    case Isa::AvxVnni:
        return {3, 2, avxVnni.data()};
    case Isa::Avx2:
        return {3, 2, avx2.data()};
    case Isa::Scalar:
        break;
    }
#else
    (void)isa;
    (void)type;
#endif
    return {6, 4, nullptr};
}

// One row of int8 codes and its scale; the vector form rounds exactly as the scalar one.
void narrowInt8Scalar(const float* x, int64_t cols, int8_t* codes, float& scale)
{
    float largest = 0;
    for (int64_t j = 0; j < cols; ++j)
        largest = std::max(largest, std::abs(x[j]));
    // The largest magnitude maps to 127. For example, (0.5, −2.0, 1.0) gives scale 2/127 and
    // inverse 63.5, so the codes are 32 (from 31.75), −127, and 64 (63.5, a tie rounded to even).
    scale = largest / 127.0f;
    // An all-zero row gets scale 0 and inverse 0, so every code is 0 and nothing is divided by
    // zero.
    const float inverse = largest > 0 ? 127.0f / largest : 0.0f;
    for (int64_t j = 0; j < cols; ++j)
        codes[j] = quantise(x[j], inverse);
}

#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) void narrowInt8Avx2(const float* x, int64_t cols, int8_t* codes, float& scale)
{
    const __m256 signMask = _mm256_set1_ps(-0.0f);
    __m256 most = _mm256_setzero_ps();
    int64_t j = 0;
    for (; j + 8 <= cols; j += 8)
        most = _mm256_max_ps(most, _mm256_andnot_ps(signMask, _mm256_loadu_ps(x + j)));
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, most);
    float largest = 0;
    for (float v : lanes)
        largest = std::max(largest, v);
    // Covers the columns left over when cols is not a multiple of 8.
    for (int64_t k = j; k < cols; ++k)
        largest = std::max(largest, std::abs(x[k]));
    scale = largest / 127.0f;
    const float inverse = largest > 0 ? 127.0f / largest : 0.0f;
    const __m256 v = _mm256_set1_ps(inverse);
    const __m256i low = _mm256_set1_epi32(-127), high = _mm256_set1_epi32(127);
    for (j = 0; j + 8 <= cols; j += 8) {
        __m256i c = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_loadu_ps(x + j), v)); // to nearest, ties to even
        // Clamped as quantise() clamps, so the vector and tail codes keep the same range.
        c = _mm256_min_epi32(_mm256_max_epi32(c, low), high);
        // Packing from 32 to 16 to 8 bits keeps lane order because each step takes the two 128-bit
        // halves in order. The second pack duplicates the 8 codes, and only the low 8 bytes are
        // stored.
        const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(codes + j), _mm_packs_epi16(words, words));
    }
    for (; j < cols; ++j)
        codes[j] = quantise(x[j], inverse);
}

__attribute__((target("avx2,fma"))) void narrowBf16Avx2(const float* x, int64_t cols, uint16_t* out)
{
    int64_t j = 0;
    const __m256i half = _mm256_set1_epi32(0x7FFF), one = _mm256_set1_epi32(1);
    for (; j + 8 <= cols; j += 8) {
        const __m256 v = _mm256_loadu_ps(x + j);
        const __m256i bits = _mm256_castps_si256(v);
        // Rounds to nearest, ties to even, by adding 0x7FFF plus the kept half's lowest bit. For
        // example, 0x3F808000 becomes 0x3F80 (a tie, kept even) and 0x3F818000 becomes 0x3F82.
        __m256i rounded = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(bits, half), _mm256_and_si256(_mm256_srli_epi32(bits, 16), one)), 16);
        // NaN stays NaN, as floatToBf16 keeps it
        const __m256i nan = _mm256_castps_si256(_mm256_cmp_ps(v, v, _CMP_UNORD_Q));
        // ORing 0x40 into the truncated bits keeps the top mantissa bit set, so a NaN whose
        // payload lay only in the dropped half does not become infinity.
        rounded = _mm256_blendv_epi8(rounded, _mm256_or_si256(_mm256_srli_epi32(bits, 16), _mm256_set1_epi32(0x40)), nan);
        // After the shift every lane is at most 0xFFFF, so the unsigned-saturating pack only
        // narrows and never clips.
        const __m128i packed = _mm_packus_epi32(_mm256_castsi256_si128(rounded), _mm256_extracti128_si256(rounded, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), packed);
    }
    for (; j < cols; ++j)
        out[j] = floatToBf16(x[j]);
}
#endif

} // namespace

const char* isaName(Isa isa)
{
    switch (isa) {
    case Isa::Scalar:
        return "scalar";
    case Isa::Avx2:
        return "AVX2";
    case Isa::AvxVnni:
        return "AVX-VNNI";
    case Isa::Avx512Vnni:
        return "AVX-512 VNNI";
    case Isa::Avx512Bf16:
        return "AVX-512 BF16";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

bool isaSupported(Isa isa)
{
#if defined(__x86_64__)
    // Probed once per process and cached in these statics.
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    static const bool avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    switch (isa) {
    case Isa::Scalar:
        return true;
    case Isa::Avx2:
        return avx2;
    case Isa::AvxVnni:
        return avx2 && __builtin_cpu_supports("avxvnni");
    case Isa::Avx512Vnni:
        return avx512 && __builtin_cpu_supports("avx512vnni");
    case Isa::Avx512Bf16:
        // Also requires avx512vnni, which is why kernelFor() can give this level the int8 VNNI
        // tiles.
        return avx512 && __builtin_cpu_supports("avx512vnni") && __builtin_cpu_supports("avx512bf16");
    }
#endif
    // Off x86-64, only the scalar level is reported as supported.
    return isa == Isa::Scalar;
}

// Int8 has a path at every level; bfloat16 only at Scalar and AVX-512 BF16, since the 256-bit
// kernels have no bfloat16 tile.
bool runsOn(NarrowType type, Isa isa) { return type == NarrowType::Int8 || isa == Isa::Scalar || isa == Isa::Avx512Bf16; }

// Tries levels from widest down. For example, bfloat16 on a processor with AVX-VNNI but no AVX-512
// skips AVX-VNNI and AVX2 through runsOn() and returns Scalar.
Isa bestIsa(NarrowType type)
{
    for (Isa isa : {Isa::Avx512Bf16, Isa::Avx512Vnni, Isa::AvxVnni, Isa::Avx2})
        if (isaSupported(isa) && runsOn(type, isa))
            return isa;
    return Isa::Scalar;
}

NarrowMatrix narrow(const Matrix& m, NarrowType type)
{
    NarrowMatrix n;
    n.type = type;
    n.rows = m.rows;
    n.cols = m.cols;
    const int64_t perGroup = type == NarrowType::Int8 ? 4 : 2;
    // Four int8 or two bf16 values per 4-byte group, rounded up: 10 int8 columns need 3 groups,
    // and the last 2 bytes are zero.
    n.groups = (m.cols + perGroup - 1) / perGroup;
    const int64_t blocks = n.blocks();
    // Zero-filled, so padding rows and columns past cols add 0 to every dot product and to every
    // code sum.
    n.packed.assign(size_t(blocks * n.groups * kBlock * 4), 0);
    if (type == NarrowType::Int8) {
        // Sized to whole blocks, which lets the vector epilogues load 16 or 8 entries past the
        // last real row.
        n.scales.assign(size_t(blocks * kBlock), 0.0f);
        n.sums.assign(size_t(blocks * kBlock), 0);
    }
    // The vector path is chosen by the AVX2 probe alone, independent of the level later used for
    // the product.
    [[maybe_unused]] const bool vector = isaSupported(Isa::Avx2);
    parallelFor(m.rows, [&](int64_t begin, int64_t end) {
        // Each worker owns its scratch buffers. Bytes past cols are never written, so they stay
        // zero for every row.
        std::vector<float> row(size_t(m.cols));
        std::vector<uint8_t> narrowed(size_t(n.groups * 4), 0);
        for (int64_t r = begin; r < end; ++r) {
            toFloat(m, r, 1, row.data());
            if (type == NarrowType::Int8) {
                auto* codes = reinterpret_cast<int8_t*>(narrowed.data());
#if defined(__x86_64__)
                if (vector)
                    narrowInt8Avx2(row.data(), m.cols, codes, n.scales[size_t(r)]);
                else
#endif
                    narrowInt8Scalar(row.data(), m.cols, codes, n.scales[size_t(r)]);
                // Feeds the VNNI kernels' offset correction, which subtracts 128 × this sum.
                int32_t sum = 0;
                for (int64_t j = 0; j < m.cols; ++j)
                    sum += codes[j];
                n.sums[size_t(r)] = sum;
            } else {
                for (int64_t j = 0; j < m.cols; ++j) {
                    const uint16_t v = floatToBf16(row[size_t(j)]);
                    std::memcpy(narrowed.data() + j * 2, &v, 2);
                }
            }
            // Scatters the row's groups into their block slots, 4 bytes each, through group().
            for (int64_t g = 0; g < n.groups; ++g)
                std::memcpy(const_cast<uint8_t*>(n.group(r, g)), narrowed.data() + g * 4, 4);
        }
    });
    return n;
}

NarrowRows narrowRows(NarrowType type, const float* x, int64_t n, int64_t cols, Isa isa)
{
    NarrowRows rows;
    rows.type = type;
    rows.count = n;
    rows.cols = cols;
    // Rounds up as narrow() does, (cols + 3) / 4 for int8 and (cols + 1) / 2 for bfloat16, so the
    // groups match the matrix's.
    rows.groups = (cols + (type == NarrowType::Int8 ? 3 : 1)) / (type == NarrowType::Int8 ? 4 : 2);
    rows.values.assign(size_t(n * rows.groups * 4), 0);
    if (type == NarrowType::Int8)
        rows.scales.assign(size_t(n), 0.0f);
    // Passing Isa::Scalar forces scalar narrowing even where AVX2 exists.
    [[maybe_unused]] const bool vector = isa != Isa::Scalar && isaSupported(Isa::Avx2);
    const auto each = [&](int64_t begin, int64_t end) {
        for (int64_t i = begin; i < end; ++i) {
            uint8_t* out = rows.values.data() + i * rows.groups * 4;
            const float* in = x + i * cols;
#if defined(__x86_64__)
            if (vector) {
                if (type == NarrowType::Int8)
                    narrowInt8Avx2(in, cols, reinterpret_cast<int8_t*>(out), rows.scales[size_t(i)]);
                else
                    narrowBf16Avx2(in, cols, reinterpret_cast<uint16_t*>(out));
                continue;
            }
#endif
            if (type == NarrowType::Int8) {
                narrowInt8Scalar(in, cols, reinterpret_cast<int8_t*>(out), rows.scales[size_t(i)]);
            } else {
                for (int64_t j = 0; j < cols; ++j) {
                    const uint16_t v = floatToBf16(in[j]);
                    std::memcpy(out + j * 2, &v, 2);
                }
            }
        }
    };
    // A decoded token's row is narrowed faster than a worker can be handed the job.
    if (n < 4)
        each(0, n);
    else
        parallelFor(n, each);
    return rows;
}

void linear(const NarrowMatrix& m, const float* bias, const NarrowRows& x, float* y, Isa isa)
{
    // An empty input or a matrix with no rows leaves y untouched.
    if (x.count == 0 || m.rows == 0)
        return;
    const Kernel kernel = kernelFor(isa, m.type);
    const int64_t blocks = m.blocks();
    const int64_t stripes = (blocks + kernel.blocks - 1) / kernel.blocks; // each task's weights stay in L2
    // Few weight stripes and many input rows (the encoder's narrow products): rows are split too.
    const int64_t wanted = int64_t(workerCount()) * 4;
    // With 8 workers, wanted is 32. 24 blocks in 4-block tiles give 6 stripes, and 1500 input rows
    // (at least 24) give ceil(32 / 6) = 6 chunks of 250 rows, 36 tasks in all. A single decoded
    // row gives 1 chunk, so there is one task per stripe.
    const int64_t chunks = x.count >= 4 * kernel.rows ? std::max<int64_t>(1, (wanted + stripes - 1) / stripes) : 1;
    const int64_t chunkRows = (x.count + chunks - 1) / chunks;
    parallelFor(
        stripes * chunks,
        [&](int64_t begin, int64_t end) {
            for (int64_t task = begin; task < end; ++task) {
                // Task t handles stripe t % stripes of chunk t / stripes. Each task writes a
                // disjoint block of y, so tasks need no locking.
                const int64_t stripe = task % stripes;
                const int64_t first = task / stripes * chunkRows;
                // Trailing chunks can start past x.count, e.g. 24 rows split into 32 chunks of 1;
                // then first ≥ last and the task does nothing.
                const int64_t last = std::min(x.count, first + chunkRows);
                const int64_t block0 = stripe * kernel.blocks;
                // The last stripe may be narrower than kernel.blocks.
                const int nb = int(std::min<int64_t>(kernel.blocks, blocks - block0));
                // Steps by the tallest tile, so a chunk's last tile may be shorter: 250 rows in
                // tiles of 6 end with a tile of 4.
                for (int64_t row = first; row < last; row += kernel.rows) {
                    const int rows = int(std::min<int64_t>(kernel.rows, last - row));
                    const Tile tile{m, x, bias, y, row, block0};
                    if (kernel.tiles)
                        kernel.tiles[(rows - 1) * kernel.blocks + nb - 1](tile);
                    else
                        tileScalar(tile, rows, nb);
                }
            }
        });
}

void linear(const NarrowMatrix& m, const float* bias, const float* x, int64_t n, float* y)
{
    // Narrows the inputs at the same level the product runs at, so Scalar gives scalar narrowing
    // as well as scalar tiles.
    const Isa isa = bestIsa(m.type);
    linear(m, bias, narrowRows(m.type, x, n, m.cols, isa), y, isa);
}

} // namespace velnora::whisper
