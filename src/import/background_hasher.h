#pragma once

// Hashes finished files of an import on helper threads while the copy goes on, so that the
// verification pass overlaps the copy. The manifest writer takes the results in its own order.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace kavel {

struct BackgroundHasher {
    struct Result {
        bool finished = false;
        bool ok = false;
        uint64_t hash = 0;
        uint64_t size = 0; // bytes hashed
    };

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::filesystem::path> queue;
    std::map<std::filesystem::path, Result> results;
    std::atomic<bool> stopping{false};
    std::vector<std::thread> helpers;

    // threads helpers; 0 makes submit a no-op, so every file is hashed by the manifest writer.
    explicit BackgroundHasher(unsigned threads);
    ~BackgroundHasher(); // stops and joins the helpers
    BackgroundHasher(const BackgroundHasher&) = delete;
    BackgroundHasher& operator=(const BackgroundHasher&) = delete;

    // One helper per spare core, at most 8.
    static unsigned spareCores();

    // Queues a closed file that is no longer written.
    void submit(const std::filesystem::path& path);

    // Waits for path's hash. False when it was not submitted or could not be hashed.
    bool take(const std::filesystem::path& path, uint64_t& hash, uint64_t& size);

    // Asks the helpers to stop at their next block and joins them.
    void stop();

    void work();
};

} // namespace kavel
