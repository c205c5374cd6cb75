#include "persist/save/save_checksum_worker.h"

#include "content/fnv1a.h"
#include "persist/save/save_checksum.h"
#include "persist/save/save_container.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include <zlib.h>

#include <pthread.h>

namespace kavel {

namespace {

// `ready` holds the published byte count shifted past two flags. A file is at most 256 MiB, so
// the word fits 32 bits, the width the futex behind atomic wait takes directly.
constexpr uint32_t kClosed = 1;
constexpr uint32_t kStopped = 2;
constexpr unsigned kCountShift = 2;
constexpr size_t kBlockBytes = 64;

} // namespace

// A job is posted, then either taken by the thread or taken back by the decode that posted it,
// whichever comes first: on a busy machine the thread may wake after the decode needs the sums,
// and the decode then sums alone instead of waiting. The claim ends with the last to let go.
enum class JobState : uint32_t { Idle, Posted, Taken, Revoked };

struct ChecksumWorker {
    std::atomic<bool> claimed{false};
    std::atomic<JobState> state{JobState::Idle};
    std::atomic<uint32_t> ready{0};
    std::mutex lock;
    std::condition_variable jobPosted;
    std::condition_variable jobDone;
    const uint8_t* file = nullptr; // under lock: the job the thread takes
    bool withAdler = false;        // under lock
    bool done = false;             // under lock
    FileSums result;               // under lock
    ChecksumWorker* abandoned = nullptr;

    void serve();
    FileSums sum(const uint8_t* bytes, bool adler);
};

namespace {

// Adds file bytes [from, until) to the sums.
void addToSums(FileSums& sums, const uint8_t* bytes, size_t from, size_t until, bool adler) {
    if (adler) {
        sums.adler = static_cast<uint32_t>(adler32_z(sums.adler, bytes + from, until - from));
    }
    const size_t payloadFrom = std::max(from, kSaveHeaderBytes);
    if (until > payloadFrom) {
        sums.payload =
            continueSaveChecksum(sums.payload, std::span<const uint8_t>(bytes + payloadFrom, until - payloadFrom));
    }
}

FileSums emptySums() {
    FileSums sums;
    sums.payload = kFnv1a64Offset;
    sums.adler = static_cast<uint32_t>(adler32_z(0, nullptr, 0));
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
        // Whole blocks while more may come: the fast sum works 64 bytes at a time.
        const size_t until = closed ? count : count / kBlockBytes * kBlockBytes;
        if (until > summed) {
            addToSums(sums, bytes, summed, until, adler);
            summed = until;
        } else if (closed) {
            return sums;
        } else {
            ready.wait(word, std::memory_order_acquire);
        }
    }
}

void ChecksumWorker::serve() {
    for (;;) {
        const uint8_t* bytes = nullptr;
        bool adler = false;
        {
            std::unique_lock<std::mutex> held(lock);
            jobPosted.wait(held, [this] { return file != nullptr; });
            bytes = file;
            adler = withAdler;
            file = nullptr;
        }
        JobState posted = JobState::Posted;
        if (!state.compare_exchange_strong(posted, JobState::Taken, std::memory_order_acq_rel)) {
            state.store(JobState::Idle, std::memory_order_relaxed);
            claimed.store(false, std::memory_order_release);
            continue;
        }
        const FileSums value = sum(bytes, adler);
        {
            std::lock_guard<std::mutex> held(lock);
            result = value;
            done = true;
        }
        jobDone.notify_one();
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

// Null when the thread cannot start: the caller then sums alone.
ChecksumWorker* processWorker() noexcept {
    try {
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

bool BackgroundChecksum::start(const uint8_t* file, bool withAdler) {
    ChecksumWorker* thread = processWorker();
    if (thread == nullptr || thread->claimed.exchange(true, std::memory_order_acquire)) {
        return false;
    }
    thread->ready.store(0, std::memory_order_relaxed);
    thread->state.store(JobState::Posted, std::memory_order_relaxed);
    {
        std::lock_guard<std::mutex> held(thread->lock);
        thread->file = file;
        thread->withAdler = withAdler;
        thread->done = false;
    }
    thread->jobPosted.notify_one();
    worker = thread;
    bytes = file;
    adler = withAdler;
    closedSize = 0;
    running = true;
    return true;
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
    FileSums value;
    {
        std::unique_lock<std::mutex> held(thread->lock);
        thread->jobDone.wait(held, [thread] { return thread->done; });
        value = thread->result;
    }
    worker = nullptr;
    running = false;
    thread->state.store(JobState::Idle, std::memory_order_relaxed);
    thread->claimed.store(false, std::memory_order_release);
    return value;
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
