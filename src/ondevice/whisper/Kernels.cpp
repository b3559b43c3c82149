/*
 * Numeric kernels for the model: a persistent thread pool behind parallelFor, half-precision and
 * bfloat16 conversions, matrix products (linear, dotRow), layer norm, GELU, softmax, log-sum-exp,
 * and dot/axpy over float or half data. Each public kernel checks hasAvx2() at run time and takes
 * either an AVX2/FMA/F16C path or a portable scalar one. linear() uses one of two paths: for eight
 * or more input rows it widens non-F32 weights into a per-thread buffer through toFloat and splits
 * the rows across BLAS calls; for fewer it splits the weight rows across threads and reads each
 * weight once. State shared between calls is the pool singleton, its thread-local inWorker flag
 * and linear's thread-local widening buffer.
 */
#include "ondevice/whisper/Kernels.h"

#include "ondevice/whisper/Blas.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velnora::whisper {

namespace {

// How long a worker (or the caller waiting for the workers) polls before it sleeps. Decoding a
// token issues a job every few tens of microseconds, and a sleep and wake-up costs 60–100 µs
// here; kept short and bounded so that a busy machine gets its cores back.
constexpr auto kSpin = std::chrono::microseconds(200);

// Polls ready() for at most kSpin; true when it turned true.
template <typename Ready>
bool spinUntil(Ready ready)
{
    // The deadline is fixed once; the clock is read only on polls 0, 64, 128 and so on, because
    // reading it costs more than a poll.
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (int polls = 0;; ++polls) {
        if (ready())
            return true;
        if ((polls & 63) == 0 && std::chrono::steady_clock::now() >= until)
            return false;
#if defined(__x86_64__)
        // The pause hint eases the busy loop on the core and its hyperthread sibling.
        _mm_pause();
#endif
    }
}

// A small persistent pool; one job at a time, the caller joins in. Each job lives on its
// caller's stack and keeps its own counters, so a worker that wakes late for a finished job can
// never take a task of the next one; the caller returns only once every worker that joined has left.
class ThreadPool {
public:
    // Starts one worker fewer than there are hardware threads, because the caller of run() drains
    // tasks too. hardware_concurrency() may report 0, and max(1u, …) then means no workers, so
    // run() always executes inline.
    ThreadPool()
    {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 1; i < cores; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    // m_stop is set under m_mutex so a worker cannot miss it between testing its wait predicate
    // and going to sleep.
    ~ThreadPool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (auto& t : m_threads)
            t.join();
    }

    // Counts the calling thread as one worker.
    int size() const { return int(m_threads.size()) + 1; }

    // Runs fn(0) … fn(tasks − 1) across the workers and the caller, and returns only when every
    // task has finished and no worker still references the job.
    void run(int tasks, const std::function<void(int)>& fn)
    {
        // Runs inline when called from a task already in flight. Without this, a nested call would
        // wait on m_jobMutex, which its own caller holds, or would wait for a job that the current
        // thread must itself finish.
        if (inWorker || tasks <= 1 || m_threads.empty()) {
            for (int i = 0; i < tasks; ++i)
                fn(i);
            return;
        }
        // Serialises callers on different threads, because the pool publishes a single m_job.
        std::lock_guard one(m_jobMutex);
        Job job{&fn, tasks};
        {
            std::lock_guard lock(m_mutex);
            m_job = &job;
            // The bump lets spinning workers, which read m_generation without the lock, notice the
            // new job. It is done under m_mutex so sleeping workers see it together with m_job.
            m_generation.fetch_add(1, std::memory_order_release);
        }
        m_wake.notify_all();
        // Set while the caller drains, so a parallelFor inside fn takes the inline branch above.
        inWorker = true;
        drain(job);
        inWorker = false;
        // done == tasks alone is not enough: a worker can still be inside drain(), about to
        // fetch_add on next after the last task has finished. The job lives on this stack frame,
        // so it may not go out of scope until joined is zero.
        const auto finished = [&] {
            return job.done.load(std::memory_order_acquire) == tasks && job.joined.load(std::memory_order_acquire) == 0;
        };
        spinUntil(finished);
        // Workers increment joined only under m_mutex and only while m_job is set. Clearing m_job
        // under the lock therefore means no worker can join after this point, and the wait below
        // needs only the joined count to reach zero.
        std::unique_lock lock(m_mutex);
        m_job = nullptr;
        m_finished.wait(lock, finished);
    }

private:
    struct Job {
        const std::function<void(int)>* fn;
        int tasks;
        // Next task index to hand out; a value at or past tasks means none are left.
        std::atomic<int> next{0};
        // Release increments paired with the caller's acquire load, so the caller sees everything
        // fn wrote.
        std::atomic<int> done{0};
        std::atomic<int> joined{0}; // workers inside this job; they join under m_mutex
    };

    // Each thread claims indices with fetch_add until they run out, so each index runs exactly
    // once no matter how many threads join.
    static void drain(Job& job)
    {
        for (;;) {
            const int i = job.next.fetch_add(1);
            if (i >= job.tasks)
                break;
            (*job.fn)(i);
            job.done.fetch_add(1, std::memory_order_release);
        }
    }

    // Worker loop: spin briefly for a new generation, then sleep on m_wake, join the job, drain it
    // and leave.
    void work()
    {
        inWorker = true;
        // The last generation this worker joined, so it never joins the same job twice.
        uint64_t seen = 0;
        for (;;) {
            // The spin's result is ignored because the locked wait below re-tests the condition
            // anyway; the spin only avoids a sleep when a job is about to arrive.
            spinUntil([&] { return m_generation.load(std::memory_order_acquire) != seen; });
            Job* job = nullptr;
            {
                std::unique_lock lock(m_mutex);
                // Besides a new generation, m_job must still be set. A worker that wakes after the
                // caller has closed the job keeps waiting, and it joins whichever job is published
                // next.
                m_wake.wait(lock, [&] { return m_stop || (m_generation != seen && m_job); });
                if (m_stop)
                    return;
                seen = m_generation;
                job = m_job;
                ++job->joined;
            }
            drain(*job);
            // The job may end the moment the count reaches zero: it is not touched after that.
            if (job->joined.fetch_sub(1, std::memory_order_acq_rel) == 1) {
                // Notifying under the lock keeps it from falling between the caller's predicate
                // test and its wait.
                std::lock_guard lock(m_mutex);
                m_finished.notify_all();
            }
        }
    }

    // True on pool threads, and on a caller while it drains its own job.
    static thread_local bool inWorker;
    std::vector<std::thread> m_threads;
    // Held by run() for a whole job; m_mutex protects only the hand-off fields.
    std::mutex m_jobMutex;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    Job* m_job = nullptr; // the job being run; under m_mutex
    std::atomic<uint64_t> m_generation{0}; // written under m_mutex; read without it while spinning
    bool m_stop = false;
};

thread_local bool ThreadPool::inWorker = false;

// A function-local static, so the workers start on first use, and C++ makes that initialisation
// happen once.
ThreadPool& pool()
{
    static ThreadPool instance;
    return instance;
}

// Cached after the first call. All three features are required because the target attributes of
// the vector kernels use every one of them.
bool hasAvx2()
{
#if defined(__x86_64__)
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")
        && __builtin_cpu_supports("f16c");
    return supported;
#else
    return false;
#endif
}

// Converts rows [first, first + count), which is count·cols values. Any dtype other than F32 and
// F16 is decoded as BF16.
void convertScalar(const Matrix& m, int64_t first, int64_t count, float* out)
{
    const int64_t total = count * m.cols;
    if (m.dtype == DType::F32) {
        std::memcpy(out, static_cast<const float*>(m.data) + first * m.cols, size_t(total) * 4);
        return;
    }
    const auto* src = static_cast<const uint16_t*>(m.data) + first * m.cols;
    if (m.dtype == DType::F16)
        for (int64_t i = 0; i < total; ++i)
            out[i] = halfToFloat(src[i]);
    else
        for (int64_t i = 0; i < total; ++i)
            out[i] = bf16ToFloat(src[i]);
}

#if defined(__x86_64__)
// BF16 widens exactly by zero-extending each 16-bit value to 32 bits and shifting it into the
// upper half, the same as bf16ToFloat. Leftover values, fewer than eight, go through the scalar
// helpers.
__attribute__((target("avx2,fma,f16c"))) void convertAvx2(const Matrix& m, int64_t first, int64_t count, float* out)
{
    if (m.dtype == DType::F32) {
        convertScalar(m, first, count, out);
        return;
    }
    const int64_t total = count * m.cols;
    const auto* src = static_cast<const uint16_t*>(m.data) + first * m.cols;
    int64_t i = 0;
    if (m.dtype == DType::F16) {
        for (; i + 8 <= total; i += 8)
            _mm256_storeu_ps(out + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i))));
        for (; i < total; ++i)
            out[i] = halfToFloat(src[i]);
    } else {
        for (; i + 8 <= total; i += 8) {
            const __m256i wide = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
            _mm256_storeu_ps(out + i, _mm256_castsi256_ps(_mm256_slli_epi32(wide, 16)));
        }
        for (; i < total; ++i)
            out[i] = bf16ToFloat(src[i]);
    }
}

// Reduces eight lanes to four (the high half onto the low half), then to two, then to one.
__attribute__((target("avx2,fma"))) inline float horizontalSum(__m256 v)
{
    __m128 lo = _mm256_castps256_ps128(v);
    lo = _mm_add_ps(lo, _mm256_extractf128_ps(v, 1));
    lo = _mm_add_ps(lo, _mm_movehl_ps(lo, lo));
    lo = _mm_add_ss(lo, _mm_shuffle_ps(lo, lo, 1));
    return _mm_cvtss_f32(lo);
}

// Loads eight weights starting at element i, widened to float with the same conversions as
// convertAvx2.
__attribute__((target("avx2,fma,f16c"))) inline __m256 loadWeights(DType type, const void* base, int64_t i)
{
    if (type == DType::F32)
        return _mm256_loadu_ps(static_cast<const float*>(base) + i);
    const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const uint16_t*>(base) + i));
    if (type == DType::F16)
        return _mm256_cvtph_ps(raw);
    return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_cvtepu16_epi32(raw), 16));
}

// How far ahead of the weights being read they are fetched into L2. The hardware prefetcher alone
// streams them at ~16 GB/s here; fetching a few rows ahead reaches ~26 GB/s, which decoding,
// reading every weight once per token, gains almost in full.
constexpr size_t kPrefetchAhead = 8192;

// Issues one hint per 64-byte line covering count elements, starting kPrefetchAhead bytes past
// element i. For example, 32 F16 weights are 64 bytes and take one hint, while 32 F32 weights take
// two.
__attribute__((target("avx2,fma,f16c"))) inline void prefetchAhead(const void* row, int64_t i, size_t elem, int64_t count)
{
    const char* at = static_cast<const char*>(row) + size_t(i) * elem + kPrefetchAhead;
    for (size_t offset = 0; offset < size_t(count) * elem; offset += 64)
        _mm_prefetch(at + offset, _MM_HINT_T1);
}

// Rows [r0, r1) of y = x·mᵀ for a few input rows; each weight row is read once for all of them.
__attribute__((target("avx2,fma,f16c"))) void smallGemmAvx2(
    const Matrix& m, const float* x, int64_t n, float* y, int64_t r0, int64_t r1)
{
    const int64_t cols = m.cols;
    const size_t elem = dtypeSize(m.dtype);
    // cols rounded down to a multiple of 8: for cols = 1003, vec = 1000, and the last 3 columns
    // use the scalar tail.
    const int64_t vec = cols & ~int64_t(7);
    for (int64_t r = r0; r < r1; ++r) {
        const void* row = static_cast<const char*>(m.data) + size_t(r) * size_t(cols) * elem;
        // Four accumulators let consecutive FMAs run without waiting on each other's results. This
        // path has no tail, hence the requirement that cols be a multiple of 32.
        if (n == 1 && (cols & 31) == 0) { // one input row: four independent accumulators
            __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
            for (int64_t i = 0; i < cols; i += 32) {
                prefetchAhead(row, i, elem, 32);
                a0 = _mm256_fmadd_ps(loadWeights(m.dtype, row, i), _mm256_loadu_ps(x + i), a0);
                a1 = _mm256_fmadd_ps(loadWeights(m.dtype, row, i + 8), _mm256_loadu_ps(x + i + 8), a1);
                a2 = _mm256_fmadd_ps(loadWeights(m.dtype, row, i + 16), _mm256_loadu_ps(x + i + 16), a2);
                a3 = _mm256_fmadd_ps(loadWeights(m.dtype, row, i + 24), _mm256_loadu_ps(x + i + 24), a3);
            }
            y[r] = horizontalSum(_mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)));
            continue;
        }
        // Input rows go in groups of up to four, and each weight vector is loaded once per group.
        // For example, n = 6 gives groups b = 0 (nb = 4) and b = 4 (nb = 2).
        for (int64_t b = 0; b < n; b += 4) {
            const int64_t nb = std::min<int64_t>(4, n - b);
            __m256 acc[4] = {_mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()};
            for (int64_t i = 0; i < vec; i += 8) {
                // Only the first group prefetches; later groups reread a row that is already
                // cached.
                if (b == 0 && (i & 31) == 0)
                    prefetchAhead(row, i, elem, 32);
                const __m256 w = loadWeights(m.dtype, row, i);
                for (int64_t j = 0; j < nb; ++j)
                    acc[j] = _mm256_fmadd_ps(w, _mm256_loadu_ps(x + (b + j) * cols + i), acc[j]);
            }
            for (int64_t j = 0; j < nb; ++j) {
                float sum = horizontalSum(acc[j]);
                for (int64_t i = vec; i < cols; ++i) {
                    float w;
                    if (m.dtype == DType::F32)
                        w = static_cast<const float*>(row)[i];
                    else if (m.dtype == DType::F16)
                        w = halfToFloat(static_cast<const uint16_t*>(row)[i]);
                    else
                        w = bf16ToFloat(static_cast<const uint16_t*>(row)[i]);
                    sum += w * x[(b + j) * cols + i];
                }
                // y is laid out n × m.rows, so output row b + j starts at (b + j)·m.rows.
                y[(b + j) * m.rows + r] = sum;
            }
        }
    }
}
#endif

// Widens one weight row at a time into a local buffer, then takes its dot product with every input
// row.
void smallGemmScalar(const Matrix& m, const float* x, int64_t n, float* y, int64_t r0, int64_t r1)
{
    std::vector<float> row(size_t(m.cols));
    for (int64_t r = r0; r < r1; ++r) {
        convertScalar(m, r, 1, row.data());
        for (int64_t j = 0; j < n; ++j) {
            float sum = 0;
            for (int64_t i = 0; i < m.cols; ++i)
                sum += row[size_t(i)] * x[j * m.cols + i];
            y[j * m.rows + r] = sum;
        }
    }
}

} // namespace

int workerCount() { return pool().size(); }

// Splits the range into tasks = min(count, workers·tasksPerWorker) contiguous pieces. For count 10
// and 4 tasks, the pieces are [0,2), [2,5), [5,7) and [7,10). Having more tasks than threads lets
// faster threads claim more of them in drain().
void parallelFor(int64_t count, const std::function<void(int64_t, int64_t)>& fn, int tasksPerWorker)
{
    if (count <= 0)
        return;
    const int tasks = int(std::min<int64_t>(count, int64_t(pool().size()) * std::max(1, tasksPerWorker)));
    pool().run(tasks, [&](int t) {
        const int64_t begin = count * t / tasks;
        const int64_t end = count * (t + 1) / tasks;
        if (end > begin)
            fn(begin, end);
    });
}

// Re-biases the exponent by 127 − 15. For example, 0x3C00 has exponent 15 and mantissa 0, which
// gives 127 << 23, the bits of 1.0.
float halfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    uint32_t mantissa = h & 0x3FF;
    uint32_t bits;
    if (exponent == 0) {
        if (mantissa == 0) {
            bits = sign;
        } else { // subnormal: renormalise
            // Shifts until the implicit bit 0x400 appears; e counts the extra shifts. For h = 1,
            // the loop ends with e = 9, giving exponent 103, which is 2⁻²⁴.
            int e = -1;
            do {
                ++e;
                mantissa <<= 1;
            } while ((mantissa & 0x400) == 0);
            bits = sign | uint32_t(127 - 15 - e) << 23 | (mantissa & 0x3FF) << 13;
        }
    } else if (exponent == 31) {
        // Infinity or NaN; the mantissa moves to the top of the float mantissa, so NaN stays NaN.
        bits = sign | 0x7F800000u | mantissa << 13;
    } else {
        bits = sign | (exponent + 127 - 15) << 23 | mantissa << 13;
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Rounds to nearest, ties to even. A NaN comes back as a quiet NaN with its payload dropped, and
// overflow becomes a signed infinity.
uint16_t floatToHalf(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000;
    const int32_t exponent = int32_t((x >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = x & 0x7FFFFF;
    if (((x >> 23) & 0xFF) == 0xFF)
        return uint16_t(sign | 0x7C00 | (mantissa ? 0x200 : 0));
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00);
    if (exponent <= 0) {
        // Below half of the smallest half subnormal (2⁻²⁴), the value rounds to signed zero.
        if (exponent < -10)
            return uint16_t(sign);
        mantissa |= 0x800000;
        // The implicit bit is restored, then shifted down to the subnormal's scale. For exponent
        // 0, shift 14 turns 0x800000 into 0x200, which is 2⁻¹⁵. Rounding up from the largest
        // subnormal carries into the smallest normal.
        const int shift = 14 - exponent;
        uint32_t half = mantissa >> shift;
        const uint32_t rest = mantissa & ((1u << shift) - 1);
        const uint32_t midpoint = 1u << (shift - 1);
        if (rest > midpoint || (rest == midpoint && (half & 1)))
            ++half;
        return uint16_t(sign | half);
    }
    uint32_t half = uint32_t(exponent) << 10 | mantissa >> 13;
    // The 13 dropped mantissa bits; 0x1000 is exactly half a unit in the last place.
    const uint32_t rest = mantissa & 0x1FFF;
    if (rest > 0x1000 || (rest == 0x1000 && (half & 1)))
        ++half; // may carry into the exponent, which rounds up correctly
    return uint16_t(sign | half);
}

// A bfloat16 is the upper 16 bits of a float, so widening is exact.
float bf16ToFloat(uint16_t h)
{
    const uint32_t bits = uint32_t(h) << 16;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint16_t floatToBf16(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    // Setting bit 0x40 keeps a NaN whose payload lies only in the low 16 bits from truncating to
    // infinity.
    if ((bits & 0x7FFFFFFFu) > 0x7F800000u)
        return uint16_t(bits >> 16 | 0x40); // NaN stays NaN
    // Adds 0x7FFF plus the lowest kept bit, then truncates. On a tie (low half 0x8000), an odd
    // kept value carries upward and an even one stays, which is ties-to-even.
    return uint16_t((bits + 0x7FFFu + ((bits >> 16) & 1u)) >> 16);
}

// Splits the rows across threads; each piece writes its own rows of out.
void toFloat(const Matrix& m, int64_t first, int64_t count, float* out)
{
    parallelFor(count, [&](int64_t begin, int64_t end) {
#if defined(__x86_64__)
        if (hasAvx2()) {
            convertAvx2(m, first + begin, end - begin, out + begin * m.cols);
            return;
        }
#endif
        convertScalar(m, first + begin, end - begin, out + begin * m.cols);
    });
}

// y is n × m.rows. Every input row reads all the weights, whichever path is taken.
void linear(const Matrix& m, const float* bias, const float* x, int64_t n, float* y)
{
    constexpr int64_t kSmall = 8;
    if (n >= kSmall) {
        const float* weights = static_cast<const float*>(m.data);
        // The buffer only grows and belongs to the calling thread, so concurrent callers do not
        // share it. Non-F32 weights are widened again on every call.
        thread_local std::vector<float> widened; // reused: the encoder widens the same sizes each layer
        if (m.dtype != DType::F32) {
            if (widened.size() < size_t(m.rows * m.cols))
                widened.resize(size_t(m.rows * m.cols));
            toFloat(m, 0, m.rows, widened.data());
            weights = widened.data();
        }
        parallelFor(
            n,
            [&](int64_t begin, int64_t end) {
                // The bias is copied into each output row first, and beta = 1 then makes the
                // product add onto it; with no bias, beta = 0.
                if (bias)
                    for (int64_t i = begin; i < end; ++i)
                        std::memcpy(y + i * m.rows, bias, size_t(m.rows) * 4);
                // BLAS runs single-threaded inside our tasks: idle BLAS threads would spin and take
                // a core from the element-wise loops between the matrix products.
                sgemm(false, true, int(end - begin), int(m.rows), int(m.cols), 1.0f,
                    x + begin * m.cols, int(m.cols), weights, int(m.cols), bias ? 1.0f : 0.0f, y + begin * m.rows, int(m.rows));
            },
            1);
        return;
    }
    // With few input rows, the work is split by weight row instead, so each thread reads a
    // disjoint slice of the weights once.
    parallelFor(m.rows, [&](int64_t r0, int64_t r1) {
#if defined(__x86_64__)
        if (hasAvx2()) {
            smallGemmAvx2(m, x, n, y, r0, r1);
        } else
#endif
        {
            smallGemmScalar(m, x, n, y, r0, r1);
        }
        // Bias is added after the product, only to this task's columns r0..r1 of each output row.
        if (bias)
            for (int64_t j = 0; j < n; ++j)
                for (int64_t r = r0; r < r1; ++r)
                    y[j * m.rows + r] += bias[r];
    });
}

// A one-row view of m passed to the same small-n kernel that linear() uses, with n = 1.
float dotRow(const Matrix& m, int64_t row, const float* x)
{
    const Matrix one{m.dtype, static_cast<const char*>(m.data) + size_t(row) * size_t(m.cols) * dtypeSize(m.dtype), 1, m.cols};
    float y = 0;
#if defined(__x86_64__)
    if (hasAvx2()) {
        smallGemmAvx2(one, x, 1, &y, 0, 1);
        return y;
    }
#endif
    smallGemmScalar(one, x, 1, &y, 0, 1);
    return y;
}

// Runs serially. Mean and variance are accumulated in double over two passes, and the variance is
// the biased one (divided by d) with 1e-5 added before the square root.
void layerNorm(const float* x, int64_t n, int64_t d, const float* gamma, const float* beta, float* y)
{
    for (int64_t i = 0; i < n; ++i) {
        const float* row = x + i * d;
        double mean = 0;
        for (int64_t k = 0; k < d; ++k)
            mean += row[k];
        mean /= double(d);
        double variance = 0;
        for (int64_t k = 0; k < d; ++k)
            variance += (row[k] - mean) * (row[k] - mean);
        variance /= double(d);
        const float scale = float(1.0 / std::sqrt(variance + 1e-5));
        float* out = y + i * d;
        for (int64_t k = 0; k < d; ++k)
            out[k] = (row[k] - float(mean)) * scale * gamma[k] + beta[k];
    }
}

#if defined(__x86_64__)
namespace {
// Declared ahead because exp256 is defined further down in the file.
__attribute__((target("avx2,fma"))) inline __m256 exp256(__m256 x);

// 0.5·x·(1 + erf(x/√2)) = x − 0.5·x·erfc(x/√2) for x ≥ 0 and 0.5·x·erfc(−x/√2) below, with
// erfc from the Chebyshev fit of Numerical Recipes (relative error below 1.2e-7).
__attribute__((target("avx2,fma"))) void geluAvx2(float* x, int64_t count)
{
    const __m256 signMask = _mm256_set1_ps(-0.0f);
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_loadu_ps(x + i);
        const __m256 z = _mm256_andnot_ps(signMask, _mm256_mul_ps(v, _mm256_set1_ps(float(M_SQRT1_2))));
        // t = 1 / (1 + z/2) is the variable of the fit, where z = |v|/√2.
        const __m256 t = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_fmadd_ps(_mm256_set1_ps(0.5f), z, _mm256_set1_ps(1.0f)));
        __m256 p = _mm256_set1_ps(0.17087277f);
        // Horner's rule from the highest coefficient down; with the starting value, the polynomial
        // has degree nine in t.
        for (float c : {-0.82215223f, 1.48851587f, -1.13520398f, 0.27886807f, -0.18628806f, 0.09678418f, 0.37409196f,
                 1.00002368f, -1.26551223f})
            p = _mm256_fmadd_ps(p, t, _mm256_set1_ps(c));
        const __m256 erfc = _mm256_mul_ps(t, exp256(_mm256_sub_ps(p, _mm256_mul_ps(z, z))));
        const __m256 half = _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.5f), v), erfc);
        // Picks the formula per lane: v − half for lanes at or above zero, half for negative
        // lanes.
        const __m256 negative = _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_LT_OQ);
        _mm256_storeu_ps(x + i, _mm256_blendv_ps(_mm256_sub_ps(v, half), half, negative));
    }
    // Fewer than eight values are left; they use std::erf directly.
    for (; i < count; ++i)
        x[i] = 0.5f * x[i] * (1.0f + std::erf(x[i] * float(M_SQRT1_2)));
}
} // namespace
#endif

void geluInPlace(float* x, int64_t count)
{
    parallelFor(count, [&](int64_t begin, int64_t end) {
#if defined(__x86_64__)
        if (hasAvx2()) {
            geluAvx2(x + begin, end - begin);
            return;
        }
#endif
        for (int64_t i = begin; i < end; ++i)
            x[i] = 0.5f * x[i] * (1.0f + std::erf(x[i] * float(M_SQRT1_2)));
    });
}

#if defined(__x86_64__)
namespace {
// e^x for eight floats (Cephes' single-precision polynomial, relative error ~1e-7).
__attribute__((target("avx2,fma"))) inline __m256 exp256(__m256 x)
{
    // The lower clamp keeps n + 127 at least 1: −87.3·log₂e + 0.5 ≈ −125.4, which floors to −126.
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-87.3f)), _mm256_set1_ps(88.3762626647949f));
    // n = round(x·log₂e), so that e^x = 2ⁿ·e^r with r = x − n·ln 2.
    __m256 fx = _mm256_floor_ps(_mm256_fmadd_ps(x, _mm256_set1_ps(1.44269504088896341f), _mm256_set1_ps(0.5f)));
    // ln 2 is subtracted in two parts that sum to ln 2; the first part has few significant bits,
    // which keeps the reduction of r accurate.
    x = _mm256_fnmadd_ps(fx, _mm256_set1_ps(0.693359375f), x);
    x = _mm256_fnmadd_ps(fx, _mm256_set1_ps(-2.12194440e-4f), x);
    __m256 y = _mm256_set1_ps(1.9875691500E-4f);
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.3981999507E-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(8.3334519073E-3f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(4.1665795894E-2f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(1.6666665459E-1f));
    y = _mm256_fmadd_ps(y, x, _mm256_set1_ps(5.0000001201E-1f));
    y = _mm256_fmadd_ps(y, _mm256_mul_ps(x, x), _mm256_add_ps(x, _mm256_set1_ps(1.0f)));
    // Builds 2ⁿ by placing n + 127 in the exponent field of a float.
    const __m256i scale = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(fx), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(y, _mm256_castsi256_ps(scale));
}

// The maximum is subtracted before exponentiating, so every exponent is at most 0 and the largest
// term is 1.
__attribute__((target("avx2,fma"))) void softmaxAvx2(float* x, int64_t count)
{
    __m256 vmax = _mm256_set1_ps(-INFINITY);
    int64_t i = 0;
    for (; i + 8 <= count; i += 8)
        vmax = _mm256_max_ps(vmax, _mm256_loadu_ps(x + i));
    float maximum = -INFINITY;
    alignas(32) float lanes[8];
    // _mm256_store_ps needs 32-byte alignment, hence the alignas on lanes.
    _mm256_store_ps(lanes, vmax);
    for (float v : lanes)
        maximum = std::max(maximum, v);
    for (int64_t j = i; j < count; ++j)
        maximum = std::max(maximum, x[j]);
    const __m256 m = _mm256_set1_ps(maximum);
    __m256 vsum = _mm256_setzero_ps();
    for (i = 0; i + 8 <= count; i += 8) {
        const __m256 e = exp256(_mm256_sub_ps(_mm256_loadu_ps(x + i), m));
        _mm256_storeu_ps(x + i, e);
        vsum = _mm256_add_ps(vsum, e);
    }
    // The vector partial sum is continued in double for the tail values and for the reciprocal.
    double sum = horizontalSum(vsum);
    for (int64_t j = i; j < count; ++j) {
        x[j] = std::exp(x[j] - maximum);
        sum += x[j];
    }
    const __m256 inverse = _mm256_set1_ps(float(1.0 / sum));
    for (i = 0; i + 8 <= count; i += 8)
        _mm256_storeu_ps(x + i, _mm256_mul_ps(_mm256_loadu_ps(x + i), inverse));
    for (int64_t j = i; j < count; ++j)
        x[j] *= float(1.0 / sum);
}

// Adds exp(x[i] − shift) over whole blocks of 64 to sum (−∞ adds nothing); returns how many were taken.
__attribute__((target("avx2,fma"))) int64_t sumExpAvx2(const float* x, int64_t count, float shift, double& sum)
{
    const __m256 s = _mm256_set1_ps(shift);
    const __m256 none = _mm256_set1_ps(-INFINITY);
    int64_t i = 0;
    for (; i + 64 <= count; i += 64) {
        __m256 block = _mm256_setzero_ps(); // summed in float only over 64 values, then in double
        for (int64_t j = i; j < i + 64; j += 8) {
            const __m256 v = _mm256_loadu_ps(x + j);
            const __m256 e = exp256(_mm256_sub_ps(v, s));
            // exp256 clamps its input, so −∞ would otherwise contribute a tiny positive value; the
            // mask zeroes those lanes instead.
            block = _mm256_add_ps(block, _mm256_andnot_ps(_mm256_cmp_ps(v, none, _CMP_EQ_OQ), e));
        }
        sum += horizontalSum(block);
    }
    // Only whole blocks are taken: for count 200, this returns 192 and the caller sums the last 8.
    return i;
}
} // namespace
#endif

// Returns −∞ when count is 0 or every value is −∞. Otherwise the maximum's own term is exp(0) = 1,
// so sum ≥ 1 and the log is finite.
double logSumExp(const float* x, int64_t count)
{
    float maximum = -INFINITY;
    for (int64_t i = 0; i < count; ++i)
        maximum = std::max(maximum, x[i]);
    if (maximum == -INFINITY)
        return -INFINITY;
    double sum = 0;
    int64_t i = 0;
#if defined(__x86_64__)
    if (hasAvx2())
        i = sumExpAvx2(x, count, maximum, sum);
#endif
    // In double, exp(−∞) is 0, so skipped values add nothing here either.
    for (; i < count; ++i)
        sum += std::exp(double(x[i]) - maximum);
    return maximum + std::log(sum);
}

// Three passes, as in the AVX2 version: maximum, shifted exponentials with a double sum, then
// scaling by the reciprocal.
void softmaxInPlace(float* x, int64_t count)
{
#if defined(__x86_64__)
    if (hasAvx2()) {
        softmaxAvx2(x, count);
        return;
    }
#endif
    float maximum = -INFINITY;
    for (int64_t i = 0; i < count; ++i)
        maximum = std::max(maximum, x[i]);
    double sum = 0;
    for (int64_t i = 0; i < count; ++i) {
        x[i] = std::exp(x[i] - maximum);
        sum += x[i];
    }
    const float inverse = float(1.0 / sum);
    for (int64_t i = 0; i < count; ++i)
        x[i] *= inverse;
}

} // namespace velnora::whisper

namespace velnora::whisper {

namespace {
#if defined(__x86_64__)
__attribute__((target("avx2,fma"))) float dotAvx2(const float* a, const float* b, int64_t n)
{
    __m256 acc0 = _mm256_setzero_ps();
    __m256 acc1 = _mm256_setzero_ps();
    int64_t i = 0;
    // Two accumulators over 16 values, then 8 at a time, then scalar. For n = 27, that is one
    // 16-step, one 8-step and 3 scalar products.
    for (; i + 16 <= n; i += 16) {
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc0);
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), acc1);
    }
    for (; i + 8 <= n; i += 8)
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc0);
    float sum = horizontalSum(_mm256_add_ps(acc0, acc1));
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

__attribute__((target("avx2,fma"))) void axpyAvx2(float alpha, const float* x, float* y, int64_t n)
{
    const __m256 a = _mm256_set1_ps(alpha);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(y + i, _mm256_fmadd_ps(a, _mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i)));
    for (; i < n; ++i)
        y[i] += alpha * x[i];
}

__attribute__((target("avx2,fma,f16c"))) inline __m256 loadHalf(const uint16_t* p)
{
    return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2,fma,f16c"))) float dotHalfAvx2(const float* a, const uint16_t* b, int64_t n)
{
    __m256 acc0 = _mm256_setzero_ps();
    __m256 acc1 = _mm256_setzero_ps();
    int64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        // One hint per 16 halves (32 bytes), kPrefetchAhead bytes ahead of the values being read.
        _mm_prefetch(reinterpret_cast<const char*>(b + i) + kPrefetchAhead, _MM_HINT_T1);
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), loadHalf(b + i), acc0);
        acc1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), loadHalf(b + i + 8), acc1);
    }
    for (; i + 8 <= n; i += 8)
        acc0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), loadHalf(b + i), acc0);
    float sum = horizontalSum(_mm256_add_ps(acc0, acc1));
    for (; i < n; ++i)
        sum += a[i] * halfToFloat(b[i]);
    return sum;
}

__attribute__((target("avx2,fma,f16c"))) void axpyHalfAvx2(float alpha, const uint16_t* x, float* y, int64_t n)
{
    const __m256 a = _mm256_set1_ps(alpha);
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        // Every 32 halves is one 64-byte line, so each line is hinted once.
        if ((i & 31) == 0)
            _mm_prefetch(reinterpret_cast<const char*>(x + i) + kPrefetchAhead, _MM_HINT_T1);
        _mm256_storeu_ps(y + i, _mm256_fmadd_ps(a, loadHalf(x + i), _mm256_loadu_ps(y + i)));
    }
    for (; i < n; ++i)
        y[i] += alpha * halfToFloat(x[i]);
}

// The hardware conversion rounds to nearest even, like floatToHalf, which handles the tail.
__attribute__((target("avx2,fma,f16c"))) void toHalfAvx2(const float* in, int64_t count, uint16_t* out)
{
    int64_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
            _mm256_cvtps_ph(_mm256_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    for (; i < count; ++i)
        out[i] = floatToHalf(in[i]);
}
#endif
} // namespace

// Half-precision b is widened value by value; there is no threading here, unlike toHalf.
float dot(const float* a, const uint16_t* b, int64_t n)
{
#if defined(__x86_64__)
    if (hasAvx2())
        return dotHalfAvx2(a, b, n);
#endif
    float sum = 0;
    for (int64_t i = 0; i < n; ++i)
        sum += a[i] * halfToFloat(b[i]);
    return sum;
}

void axpy(float alpha, const uint16_t* x, float* y, int64_t n)
{
#if defined(__x86_64__)
    if (hasAvx2()) {
        axpyHalfAvx2(alpha, x, y, n);
        return;
    }
#endif
    for (int64_t i = 0; i < n; ++i)
        y[i] += alpha * halfToFloat(x[i]);
}

// Split across threads; each piece writes its own range of out.
void toHalf(const float* in, int64_t count, uint16_t* out)
{
    parallelFor(count, [&](int64_t begin, int64_t end) {
#if defined(__x86_64__)
        if (hasAvx2()) {
            toHalfAvx2(in + begin, end - begin, out + begin);
            return;
        }
#endif
        for (int64_t i = begin; i < end; ++i)
            out[i] = floatToHalf(in[i]);
    });
}

// Single-threaded. The AVX2 sum adds in a different order than the scalar loop, so the two results
// may differ in the last bits.
float dot(const float* a, const float* b, int64_t n)
{
#if defined(__x86_64__)
    if (hasAvx2())
        return dotAvx2(a, b, n);
#endif
    float sum = 0;
    for (int64_t i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

void axpy(float alpha, const float* x, float* y, int64_t n)
{
#if defined(__x86_64__)
    if (hasAvx2()) {
        axpyAvx2(alpha, x, y, n);
        return;
    }
#endif
    for (int64_t i = 0; i < n; ++i)
        y[i] += alpha * x[i];
}

} // namespace velnora::whisper
