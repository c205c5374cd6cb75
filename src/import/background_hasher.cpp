#include "import/background_hasher.h"

#include "content/fnv1a.h"
#include "import/resource_copy.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace kavel {

namespace {

// Hashes the whole file unless asked to stop; false when it could not be read to its end.
bool hashWholeFile(const std::filesystem::path& path, const std::atomic<bool>& stopping, uint64_t& hash,
                   uint64_t& size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::vector<char> block(kHashBlockSize);
    hash = kFnv1a64Offset;
    size = 0;
    for (;;) {
        if (stopping.load(std::memory_order_relaxed)) {
            return false;
        }
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        const auto count = static_cast<size_t>(in.gcount());
        hash = fnv1a64(hash, reinterpret_cast<const uint8_t*>(block.data()), count);
        size += count;
        if (count < block.size()) {
            break;
        }
    }
    return in.eof();
}

// Starts writing a finished file to the device without waiting, so that the final flush finds
// most of it there already and the copy is not throttled by a growing pile of dirty pages.
void startWriteback(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        ::close(fd);
    }
}

} // namespace

BackgroundHasher::BackgroundHasher(unsigned threads) {
    // A helper that cannot start leaves its files to the manifest writer; the started ones run on.
    try {
        for (unsigned i = 0; i < threads; ++i) {
            helpers.emplace_back([this] { work(); });
        }
    } catch (const std::system_error&) {
    }
}

BackgroundHasher::~BackgroundHasher() {
    stop();
}

unsigned BackgroundHasher::spareCores() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min(cores - 1, 8u);
}

void BackgroundHasher::submit(const std::filesystem::path& path) {
    if (helpers.empty()) {
        return;
    }
    {
        std::lock_guard lock(mutex);
        results[path] = Result{};
        queue.push_back(path);
    }
    changed.notify_all();
}

bool BackgroundHasher::take(const std::filesystem::path& path, uint64_t& hash, uint64_t& size) {
    std::unique_lock lock(mutex);
    const auto found = results.find(path);
    if (found == results.end()) {
        return false;
    }
    changed.wait(lock, [&] { return found->second.finished || stopping.load(); });
    const Result result = found->second;
    results.erase(found);
    if (!result.finished || !result.ok) {
        return false;
    }
    hash = result.hash;
    size = result.size;
    return true;
}

void BackgroundHasher::stop() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    for (std::thread& helper : helpers) {
        if (helper.joinable()) {
            helper.join();
        }
    }
}

void BackgroundHasher::work() {
    for (;;) {
        std::filesystem::path path;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return stopping.load() || !queue.empty(); });
            if (stopping) {
                return;
            }
            path = queue.front();
            queue.pop_front();
        }
        Result result;
        result.ok = hashWholeFile(path, stopping, result.hash, result.size);
        result.finished = true;
        {
            std::lock_guard lock(mutex);
            const auto found = results.find(path);
            if (found != results.end()) {
                found->second = result;
            }
        }
        changed.notify_all();
        // After the hash: queueing the writeback may wait on a busy device.
        startWriteback(path);
    }
}

} // namespace kavel
