#include "fft_plans.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace numkit {
namespace {

constexpr std::size_t kMaxCachedPlans = 16;
// From this size on a transform is split over a few threads: frames of millions of samples take
// a large part of a frame time on one core, smaller ones would only pay the hand-over.
constexpr int kThreadedPlanSamples = 1 << 20;
constexpr unsigned kMaxPlanThreads = 4;

// Threads of a large transform when FFTW can run them. Called under the planner lock.
int planThreads(int n) {
    static const bool threadsReady = fftw_init_threads() != 0;
    return threadsReady ? largeFrameThreads(n) : 1;
}

std::mutex &plannerLock() {
    static std::mutex lock;
    return lock;
}

struct PlanCache {
    std::mutex lock;
    std::map<int, std::shared_ptr<const R2cPlan>> plans;
    std::deque<int> order;
};

PlanCache &planCache() {
    static PlanCache c;
    return c;
}

std::shared_ptr<const R2cPlan> makePlan(int n) {
    const std::size_t bins = static_cast<std::size_t>(n) / 2 + 1;
    std::lock_guard<std::mutex> guard(plannerLock());
    double *in = fftw_alloc_real(static_cast<std::size_t>(n));
    fftw_complex *out = fftw_alloc_complex(bins);
    std::shared_ptr<R2cPlan> result;
    if (in && out) {
        fftw_plan_with_nthreads(planThreads(n));
        // ESTIMATE: measuring would take seconds at frame sizes of millions.
        fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
        if (plan) {
            result = std::make_shared<R2cPlan>();
            result->n = n;
            result->plan = plan;
        }
    }
    fftw_free(in);
    fftw_free(out);
    return result;
}

struct ThreadBuffers {
    std::size_t realCap = 0, binCap = 0;
    double *real = nullptr;
    fftw_complex *spectrum = nullptr;
    ~ThreadBuffers() {
        fftw_free(real);
        fftw_free(spectrum);
    }
};

}  // namespace

// Half the cores (the channels of a frame run side by side), at least 1 and at most
// kMaxPlanThreads.
int largeFrameThreads(int n) {
    if (n < kThreadedPlanSamples) return 1;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::clamp(cores / 2, 1u, kMaxPlanThreads));
}

R2cPlan::~R2cPlan() {
    if (plan) {
        std::lock_guard<std::mutex> guard(plannerLock());
        fftw_destroy_plan(plan);
    }
}

std::shared_ptr<const R2cPlan> r2cPlan(int n) {
    PlanCache &c = planCache();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        auto it = c.plans.find(n);
        if (it != c.plans.end()) return it->second;
    }
    auto plan = makePlan(n);
    if (!plan) return nullptr;
    std::shared_ptr<const R2cPlan> evicted;  // destroyed after the cache lock is released
    std::lock_guard<std::mutex> guard(c.lock);
    auto inserted = c.plans.emplace(n, plan);
    if (!inserted.second) {
        evicted = plan;  // another thread was first; use its plan
        return inserted.first->second;
    }
    c.order.push_back(n);
    if (c.order.size() > kMaxCachedPlans) {
        auto old = c.plans.find(c.order.front());
        evicted = std::move(old->second);
        c.plans.erase(old);
        c.order.pop_front();
    }
    return plan;
}

namespace {

thread_local ThreadBuffers buffers;

}  // namespace

double *threadRealScratch(int n) {
    const std::size_t real = static_cast<std::size_t>(n);
    if (buffers.realCap < real) {
        fftw_free(buffers.real);
        buffers.real = fftw_alloc_real(real);
        buffers.realCap = buffers.real ? real : 0;
    }
    return buffers.real;
}

fftw_complex *threadSpectrumScratch(int n) {
    const std::size_t bins = static_cast<std::size_t>(n) / 2 + 1;
    if (buffers.binCap < bins) {
        fftw_free(buffers.spectrum);
        buffers.spectrum = fftw_alloc_complex(bins);
        buffers.binCap = buffers.spectrum ? bins : 0;
    }
    return buffers.spectrum;
}

}  // namespace numkit
