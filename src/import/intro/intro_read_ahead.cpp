/*
 * A reading thread and its caller share a queue of frames under one mutex and one condition
 * variable. The thread claims the next span, reserves its bytes against the budget, reads it
 * unlocked and appends it, while `take` discards what lies before the wanted frame and pops that
 * frame from the front. A jump raises the generation, which tells the thread that a read begun
 * earlier is no longer wanted. Emptied buffers circulate through a small spare list.
 */
#include "import/intro/intro_read_ahead.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace kavel {
namespace {

// Taken buffers kept for reuse: playback hands one back per frame, so two keep reads from
// allocating without holding much memory.
constexpr size_t kMaxSpare = 2;

} // namespace

IntroReadAhead::IntroReadAhead(const std::string& path, std::vector<PcmChunkSpan> spans)
    : file(path, std::ios::binary), frames(std::move(spans)) {
    if (!file.is_open()) {
        throw std::runtime_error("Intro AVI unavailable for read-ahead");
    }
    // Started last, when the handle is known to be open: a throw above leaves no thread to join.
    thread = std::thread(&IntroReadAhead::run, this);
}

IntroReadAhead::~IntroReadAhead() {
    {
        // Set under the lock, or the thread could miss the notification between testing `stopping`
        // and starting to wait.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    condition.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void IntroReadAhead::run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
        // The subtraction cannot wrap, because a span is reserved only if it fits. With 500000
        // bytes reserved 24288 remain, so a frame of 24289 bytes waits until `take` frees some.
        if (!error.empty() || nextIndex >= frames.size() ||
            frames[nextIndex].bytes > kIntroReadAheadBudget - reservedBytes) {
            condition.wait(lock);
            continue;
        }
        const uint64_t claimed = nextIndex;
        const uint64_t claimedGeneration = generation;
        const PcmChunkSpan span = frames[claimed];
        nextIndex = claimed + 1;
        readingIndex = static_cast<int64_t>(claimed);
        reservedBytes += span.bytes;
        std::vector<uint8_t> bytes;
        if (!spare.empty()) {
            bytes = std::move(spare.back());
            spare.pop_back();
        }
        lock.unlock();

        // The disk is read without the lock, so take never waits for it.
        const char* readError = nullptr;
        std::string thrown;
        try {
            bytes.assign(span.bytes, 0);
            // A failed read leaves its error bits set, and the seek would then fail as well.
            file.clear();
            file.seekg(static_cast<std::streamoff>(span.offset));
            file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(span.bytes));
            if (!file) {
                readError = "Truncated AVI read-ahead";
            }
        } catch (const std::exception& e) {
            readError = "Intro read-ahead failed";
            // Copying the message can itself throw; the fixed text set above then stays in force.
            try {
                thrown = e.what();
                readError = thrown.c_str();
            } catch (const std::exception&) {
            }
        }

        lock.lock();
        readingIndex = -1;
        reservedBytes -= span.bytes;
        // A jump during the read changed the generation: the bytes, or the read's error, then
        // belong to an abandoned position and must not reach the new one.
        if (generation == claimedGeneration && readError == nullptr) {
            reservedBytes += span.bytes;
            buffered.push_back({claimed, std::move(bytes)});
        } else {
            if (generation == claimedGeneration) {
                error = readError;
            }
            if (spare.size() < kMaxSpare) {
                spare.push_back(std::move(bytes));
            }
        }
        condition.notify_all();
    }
}

// Needs the lock held and a non-empty queue. The size is subtracted before the move, which would
// leave the vector empty.
void IntroReadAhead::dropFront() {
    reservedBytes -= buffered.front().bytes.size();
    if (spare.size() < kMaxSpare) {
        spare.push_back(std::move(buffered.front().bytes));
    }
    buffered.pop_front();
}

std::vector<uint8_t> IntroReadAhead::take(uint64_t index) {
    // The thread never reads these, so waiting for them would never end.
    if (index >= frames.size()) {
        throw std::runtime_error("Intro frame index out of range");
    }
    if (frames[index].bytes > kIntroReadAheadBudget) {
        throw std::runtime_error("Intro frame exceeds the read-ahead budget");
    }
    std::unique_lock lock(mutex);
    while (!buffered.empty() && buffered.front().index < index) {
        dropFront();
    }
    const bool atFront = !buffered.empty() && buffered.front().index == index;
    // A frame being read right now is simply waited for. With 3, 4 and 5 buffered, `take(5)` drops
    // 3 and 4 and returns 5, whereas `take(2)` drops all three and restarts the thread at 2.
    if (!atFront && readingIndex != static_cast<int64_t>(index)) {
        while (!buffered.empty()) {
            dropFront();
        }
        ++generation;
        nextIndex = index;
        error.clear();
    }
    // Dropped frames free budget and a jump moves the position, either of which can let the
    // waiting thread go on.
    condition.notify_all();
    condition.wait(lock, [&] { return !error.empty() || (!buffered.empty() && buffered.front().index == index); });
    if (!error.empty()) {
        throw std::runtime_error(error);
    }
    std::vector<uint8_t> bytes = std::move(buffered.front().bytes);
    reservedBytes -= bytes.size();
    buffered.pop_front();
    condition.notify_all();
    return bytes;
}

void IntroReadAhead::recycle(std::vector<uint8_t>&& bytes) {
    std::lock_guard lock(mutex);
    // With the list full nothing is moved, so the buffer stays with the caller.
    if (spare.size() < kMaxSpare) {
        spare.push_back(std::move(bytes));
    }
}

IntroReadAhead::Status IntroReadAhead::status() const {
    std::lock_guard lock(mutex);
    Status s;
    s.reservedBytes = reservedBytes;
    s.nextIndex = nextIndex;
    s.readingIndex = readingIndex;
    s.generation = generation;
    for (const BufferedFrame& frame : buffered) {
        s.buffered.push_back(frame.index);
    }
    s.error = error;
    return s;
}

} // namespace kavel
