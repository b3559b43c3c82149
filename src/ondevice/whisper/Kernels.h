#pragma once

#include "ondevice/whisper/SafeTensors.h"

#include <cstdint>
#include <functional>

namespace velnora::whisper {

// Runs fn(begin, end) over [0, count) split across the machine's cores (the calling thread
// takes a share). Calls from inside a running task run inline.
void parallelFor(int64_t count, const std::function<void(int64_t, int64_t)>& fn, int tasksPerWorker = 4);
int workerCount();

float halfToFloat(uint16_t h);
uint16_t floatToHalf(float f);
float bf16ToFloat(uint16_t h);
uint16_t floatToBf16(float f); // rounded to nearest even

// A row-major matrix (rows × cols) in F32, F16 or BF16, usually viewing the mapped file.
struct Matrix {
    DType dtype = DType::F32;
    const void* data = nullptr;
    int64_t rows = 0;
    int64_t cols = 0;
};

// Rows [first, first + count) of m converted to float.
void toFloat(const Matrix& m, int64_t first, int64_t count, float* out);

// y (n × m.rows) = x (n × m.cols) · mᵀ + bias (bias may be null). Large n goes through BLAS
// sgemm (half-precision weights widened to float first); small n through a direct kernel
// that reads the weights once.
void linear(const Matrix& m, const float* bias, const float* x, int64_t n, float* y);

// Row `row` of m times x (m.cols values): the same value linear() gives for that row.
float dotRow(const Matrix& m, int64_t row, const float* x);

// log Σ exp(x[i]) over the values above −∞ (−∞ when there are none).
double logSumExp(const float* x, int64_t count);

void layerNorm(const float* x, int64_t n, int64_t d, const float* gamma, const float* beta, float* y);
void geluInPlace(float* x, int64_t count); // exact: 0.5·x·(1 + erf(x / √2))
void softmaxInPlace(float* x, int64_t count);

} // namespace velnora::whisper

namespace velnora::whisper {
float dot(const float* a, const float* b, int64_t n);
void axpy(float alpha, const float* x, float* y, int64_t n); // y += alpha·x
// The same over half-precision b and x: cached values read at half the bytes.
float dot(const float* a, const uint16_t* b, int64_t n);
void axpy(float alpha, const uint16_t* x, float* y, int64_t n);
void toHalf(const float* in, int64_t count, uint16_t* out); // rounded to nearest even
} // namespace velnora::whisper
