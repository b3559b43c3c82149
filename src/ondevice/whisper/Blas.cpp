/*
 * Loads OpenBLAS once per process with dlopen and exposes its single-precision matrix multiply.
 * The first call to library() builds a static Library. That Library sets the thread count and, on
 * AVX-512 processors, the core type in the environment for the load only, then looks up
 * cblas_sgemm. blasProblem reports why loading failed, and sgemm forwards row-major calls to the
 * looked-up function.
 */
#include "ondevice/whisper/Blas.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <string>

namespace velnora::whisper {

namespace {

// The CBLAS enum values for row-major layout, no transpose and transpose, passed as plain ints
// because no CBLAS header is included.
enum { kRowMajor = 101, kNoTrans = 111, kTrans = 112 };
using SgemmFunction = void (*)(int, int, int, int, int, int, float, const float*, int, const float*, int, float, float*, int);
using SetThreadsFunction = void (*)(int);

struct Library {
    SgemmFunction sgemm = nullptr;
    QString problem;

    Library()
    {
        // The environment is read once, when OpenBLAS loads; restore it afterwards.
        struct Override {
            const char* name;
            const char* value;
            bool had = false;
            std::string previous;
        };
        Override overrides[] = {{"OPENBLAS_NUM_THREADS", "1", false, {}}, {"OPENBLAS_CORETYPE", nullptr, false, {}}};
#if defined(__x86_64__)
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512dq")
            && __builtin_cpu_supports("avx512vl"))
            overrides[1].value = "SkylakeX";
#endif
        for (Override& o : overrides) {
            // A variable the user already set is left untouched and kept afterwards; only
            // variables set here are removed once the library is open.
            if (const char* current = std::getenv(o.name)) {
                o.had = true;
                o.previous = current;
            } else if (o.value) {
                setenv(o.name, o.value, 0);
            }
        }
        // RTLD_LOCAL keeps OpenBLAS's symbols out of the global namespace, so they are reached
        // only through dlsym.
        void* handle = dlopen("libopenblas.so.0", RTLD_NOW | RTLD_LOCAL);
        for (const Override& o : overrides)
            if (!o.had && o.value)
                unsetenv(o.name);
        if (!handle) {
            problem = QStringLiteral("OpenBLAS could not be loaded (install libopenblas0): %1").arg(QString::fromLocal8Bit(dlerror()));
            return;
        }
        sgemm = reinterpret_cast<SgemmFunction>(dlsym(handle, "cblas_sgemm"));
        const auto setThreads = reinterpret_cast<SetThreadsFunction>(dlsym(handle, "openblas_set_num_threads"));
        if (!sgemm) {
            problem = QStringLiteral("The OpenBLAS library lacks cblas_sgemm");
            return;
        }
        // Also pins the thread count through the API, besides the environment variable read at
        // load.
        if (setThreads)
            setThreads(1);
    }
};

const Library& library()
{
    // A function-local static: it is built once on first use, and concurrent first calls wait for
    // it.
    static const Library instance;
    return instance;
}

} // namespace

QString blasProblem() { return library().problem; }

void sgemm(bool transA, bool transB, int m, int n, int k, float alpha, const float* a, int lda, const float* b, int ldb,
    float beta, float* c, int ldc)
{
    const Library& blas = library();
    if (!blas.sgemm)
        std::abort(); // Model::load refuses to load without BLAS, so no computation gets here
    blas.sgemm(kRowMajor, transA ? kTrans : kNoTrans, transB ? kTrans : kNoTrans, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc);
}

} // namespace velnora::whisper
