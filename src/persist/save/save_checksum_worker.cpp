#include "persist/save/save_checksum_worker.h"

#include "content/fnv1a.h"
#include "persist/save/save_checksum.h"
#include "persist/save/save_container.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include <zlib.h>

#include <pthread.h>
#include <sched.h>

namespace kavel {

namespace {

// `ready` holds the published byte count shifted past two flags. A file is at most 256 MiB, so
// the word fits 32 bits, the width the futex behind atomic wait takes directly.
constexpr uint32_t kClosed = 1;
constexpr uint32_t kStopped = 2;
constexpr unsigned kCountShift = 2;
constexpr size_t kBlockBytes = 64;
constexpr size_t kInflateInputStep = 64u << 10;

// A sleeping thread wakes tens of microseconds after it is called, more on a busy machine: a
// good part of a whole decode of a level's save. So each side spins a while before it sleeps: the
// thread between pieces of a file, and for a millisecond after a job, long enough to span the
// work between two decodes of a run (the catalog decodes its saves one after the other); the
// decode while the last sums finish. The bounds keep an idle process off the cores.
constexpr std::chrono::microseconds kPieceSpin{200};
constexpr std::chrono::microseconds kIdleSpin{1000};
constexpr std::chrono::microseconds kResultSpin{200};

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// True as soon as `done` holds; false when it still does not after `limit`.
template <class Done>
bool spinFor(std::chrono::microseconds limit, Done done) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (unsigned round = 1;; ++round) {
        if (done()) {
            return true;
        }
        relax();
        if (round % 64 == 0 && std::chrono::steady_clock::now() >= until) {
            return done();
        }
    }
}

// Waits until `word` holds a value for which `wanted` is true, spinning first; returns it.
template <class T, class Wanted>
T awaitValue(const std::atomic<T>& word, std::chrono::microseconds spin, Wanted wanted) {
    T value = word.load(std::memory_order_acquire);
    if (wanted(value) || spinFor(spin, [&] { return wanted(value = word.load(std::memory_order_acquire)); })) {
        return value;
    }
    while (!wanted(value)) {
        word.wait(value, std::memory_order_acquire);
        value = word.load(std::memory_order_acquire);
    }
    return value;
}

} // namespace

// A job is posted, then either taken by the thread or taken back by the decode that posted it,
// whichever comes first: on a busy machine the thread may wake after the decode needs the sums,
// and the decode then sums alone instead of waiting. The claim ends with the last to let go.
enum class JobState : uint32_t { Idle, Posted, Taken, Revoked };

struct ChecksumWorker {
    std::atomic<bool> claimed{false};
    std::atomic<JobState> state{JobState::Idle};
    std::atomic<uint32_t> ready{0};
    std::atomic<bool> done{false};
    std::atomic<bool> awake{false}; // spinning for a job, not asleep; a hint only
    // Written by the decode before it posts the job, read by the thread once it has taken it.
    const uint8_t* file = nullptr;
    bool withAdler = false;
    const uint8_t* deflated = nullptr; // set for a job that inflates its own copy
    size_t deflatedSize = 0;
    size_t inflatedSize = 0;
    // Written by the thread before `done`, read by the decode after it.
    FileSums result;
    ChecksumWorker* abandoned = nullptr;
    // The thread's own inflated copies; no other thread touches it.
    std::vector<uint8_t> own;

    void serve();
    FileSums sum(const uint8_t* bytes, bool adler);
    FileSums inflateAndSum();
};

namespace {

// Adds file bytes [from, until) to the sums.
void addToSums(FileSums& sums, const uint8_t* bytes, size_t from, size_t until, bool adler) {
    const size_t payloadFrom = std::clamp(kSaveHeaderBytes, from, until);
    if (adler && payloadFrom > from) {
        sums.adler = continueAdler32(sums.adler, std::span<const uint8_t>(bytes + from, payloadFrom - from));
    }
    const std::span<const uint8_t> payload(bytes + payloadFrom, until - payloadFrom);
    if (adler) {
        continueBothSums(sums.payload, sums.adler, payload);
    } else {
        sums.payload = continueSaveChecksum(sums.payload, payload);
    }
}

FileSums emptySums() {
    FileSums sums;
    sums.payload = kFnv1a64Offset;
    sums.adler = 1; // the Adler-32 of no bytes
    return sums;
}

} // namespace

FileSums ChecksumWorker::sum(const uint8_t* bytes, bool adler) {
    FileSums sums = emptySums();
    size_t summed = 0;
    for (;;) {
        const uint32_t word = ready.load(std::memory_order_acquire);
        if ((word & kStopped) != 0) {
            return sums;
        }
        const size_t count = word >> kCountShift;
        const bool closed = (word & kClosed) != 0;
        // Whole blocks of the payload while more may come: the fast sums work 64 bytes at a time.
        const size_t until = closed || count < kSaveHeaderBytes
                                 ? count
                                 : kSaveHeaderBytes + (count - kSaveHeaderBytes) / kBlockBytes * kBlockBytes;
        if (until > summed) {
            addToSums(sums, bytes, summed, until, adler);
            summed = until;
        } else if (closed) {
            return sums;
        } else {
            awaitValue(ready, kPieceSpin, [word](uint32_t now) { return now != word; });
        }
    }
}

FileSums ChecksumWorker::inflateAndSum() {
    FileSums sums = emptySums();
    sums.complete = false;
    try {
        if (own.size() < inflatedSize) {
            own.resize(inflatedSize);
        }
    } catch (const std::exception&) {
        return sums;
    }
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return sums;
    }
    stream.next_out = own.data();
    stream.avail_out = static_cast<uInt>(inflatedSize);
    const uint8_t* input = deflated;
    size_t left = deflatedSize;
    // The input in steps, so that a decode that gave up on a long stream stops this one soon.
    while ((ready.load(std::memory_order_acquire) & kStopped) == 0) {
        const size_t step = std::min(left, kInflateInputStep);
        stream.next_in = const_cast<Bytef*>(input);
        stream.avail_in = static_cast<uInt>(step);
        const int status = inflate(&stream, Z_NO_FLUSH);
        const size_t used = step - stream.avail_in;
        input += used;
        left -= used;
        if (status != Z_OK || stream.avail_out == 0 || used == 0) {
            break;
        }
    }
    const bool whole = stream.avail_out == 0;
    inflateEnd(&stream);
    if (whole) {
        addToSums(sums, own.data(), 0, inflatedSize, true);
        sums.complete = true;
    }
    return sums;
}

void ChecksumWorker::serve() {
    awake.store(true, std::memory_order_relaxed);
    for (;;) {
        const auto wanted = [](JobState now) { return now == JobState::Posted || now == JobState::Revoked; };
        JobState seen = state.load(std::memory_order_acquire);
        if (!wanted(seen) && !spinFor(kIdleSpin, [&] { return wanted(seen = state.load(std::memory_order_acquire)); })) {
            awake.store(false, std::memory_order_relaxed);
            seen = awaitValue(state, std::chrono::microseconds{0}, wanted);
            awake.store(true, std::memory_order_relaxed);
        }
        JobState posted = JobState::Posted;
        if (seen == JobState::Revoked ||
            !state.compare_exchange_strong(posted, JobState::Taken, std::memory_order_acq_rel)) {
            state.store(JobState::Idle, std::memory_order_relaxed);
            claimed.store(false, std::memory_order_release);
            continue;
        }
        result = deflated != nullptr ? inflateAndSum() : sum(file, withAdler);
        done.store(true, std::memory_order_release);
        done.notify_one();
    }
}

namespace {

// The thread never ends: it waits, costing nothing, until the process exits. A forked child has
// no such thread, so it starts its own; the parent's record stays reachable and unused.
std::mutex creation;
ChecksumWorker* current = nullptr; // under creation
ChecksumWorker* abandonedWorkers = nullptr;

void lockCreation() {
    creation.lock();
}

void unlockCreation() {
    creation.unlock();
}

void forgetInChild() {
    if (current != nullptr) {
        current->abandoned = abandonedWorkers;
        abandonedWorkers = current;
        current = nullptr;
    }
    creation.unlock();
}

// A process held to one processor would only switch between the decode and the thread.
bool oneProcessor() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    return sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) < 2;
}

// Null when the thread cannot start or cannot help: the caller then sums alone.
ChecksumWorker* processWorker() noexcept {
    try {
        static const bool alone = oneProcessor();
        if (alone) {
            return nullptr;
        }
        std::lock_guard<std::mutex> held(creation);
        if (current == nullptr) {
            static const bool forkSafe = pthread_atfork(lockCreation, unlockCreation, forgetInChild) == 0;
            if (!forkSafe) {
                return nullptr;
            }
            auto fresh = std::make_unique<ChecksumWorker>();
            std::thread(&ChecksumWorker::serve, fresh.get()).detach();
            current = fresh.release();
        }
        return current;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

bool BackgroundChecksum::post(const uint8_t* file, bool withAdler, const uint8_t* deflated, size_t deflatedSize,
                              size_t inflatedSize, bool onlyIfAwake) {
    ChecksumWorker* thread = processWorker();
    if (thread == nullptr || thread->claimed.exchange(true, std::memory_order_acquire)) {
        return false;
    }
    if (onlyIfAwake && !thread->awake.load(std::memory_order_relaxed)) {
        // Woken now, it would begin about when this decode ends: it is only woken, for the
        // decodes that may follow, and gives the claim back.
        thread->state.store(JobState::Revoked, std::memory_order_release);
        thread->state.notify_one();
        return false;
    }
    thread->ready.store(0, std::memory_order_relaxed);
    thread->done.store(false, std::memory_order_relaxed);
    thread->file = file;
    thread->withAdler = withAdler;
    thread->deflated = deflated;
    thread->deflatedSize = deflatedSize;
    thread->inflatedSize = inflatedSize;
    thread->state.store(JobState::Posted, std::memory_order_release);
    thread->state.notify_one();
    worker = thread;
    bytes = file;
    adler = withAdler;
    closedSize = 0;
    running = true;
    return true;
}

bool BackgroundChecksum::start(const uint8_t* file, bool withAdler, bool onlyIfAwake) {
    return post(file, withAdler, nullptr, 0, 0, onlyIfAwake);
}

bool BackgroundChecksum::startInflating(const uint8_t* deflated, size_t deflatedSize, size_t inflatedSize,
                                        const uint8_t* file) {
    return post(file, true, deflated, deflatedSize, inflatedSize, true);
}

void BackgroundChecksum::publish(size_t ready) {
    worker->ready.store(static_cast<uint32_t>(ready << kCountShift), std::memory_order_release);
    worker->ready.notify_one();
}

void BackgroundChecksum::close(size_t size) {
    closedSize = size;
    worker->ready.store(static_cast<uint32_t>(size << kCountShift) | kClosed, std::memory_order_release);
    worker->ready.notify_one();
}

bool BackgroundChecksum::takeBack() {
    JobState posted = JobState::Posted;
    if (!worker->state.compare_exchange_strong(posted, JobState::Revoked, std::memory_order_acq_rel)) {
        return false;
    }
    worker = nullptr;
    running = false;
    return true;
}

FileSums BackgroundChecksum::wait() {
    if (takeBack()) {
        return sumFile(bytes, closedSize, adler);
    }
    ChecksumWorker* thread = worker;
    awaitValue(thread->done, kResultSpin, [](bool now) { return now; });
    const FileSums value = thread->result;
    worker = nullptr;
    running = false;
    thread->state.store(JobState::Idle, std::memory_order_relaxed);
    thread->claimed.store(false, std::memory_order_release);
    return value.complete ? value : sumFile(bytes, closedSize, adler);
}

BackgroundChecksum::~BackgroundChecksum() {
    if (running && !takeBack()) {
        worker->ready.store(kStopped, std::memory_order_release);
        worker->ready.notify_one();
        wait();
    }
}

FileSums sumFile(const uint8_t* file, size_t size, bool withAdler) {
    FileSums sums = emptySums();
    addToSums(sums, file, 0, size, withAdler);
    return sums;
}

} // namespace kavel
