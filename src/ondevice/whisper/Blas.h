#pragma once

#include <QString>

namespace velnora::whisper {

// OpenBLAS, opened at run time so that its kernel can be chosen for the processor first
// (OpenBLAS 0.3.21 runs AVX-512 machines such as AMD Zen 4 on its AVX2 kernels unless told
// otherwise, at half the speed). Single-threaded: the engine splits the work itself.

// Empty when OpenBLAS is usable, otherwise why not.
QString blasProblem();

// Row-major C (m × n) = alpha · op(A) · op(B) + beta · C.
void sgemm(bool transA, bool transB, int m, int n, int k, float alpha, const float* a, int lda, const float* b, int ldb,
    float beta, float* c, int ldc);

} // namespace velnora::whisper
