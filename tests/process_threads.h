#pragma once

// The process's own thread count, for tests that check every thread a component starts is joined
// by the time its owner is gone.

#include "support/wait_until.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

namespace kavel::test {

// The threads of this process, as the kernel lists them.
inline size_t processThreadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const std::filesystem::directory_entry& task :
         std::filesystem::directory_iterator("/proc/self/task")) {
        ++count;
    }
    return count;
}

// The count once it is at most `limit`, or the count after the tests' wait limit. A joined thread
// leaves the kernel's list a moment after its join returns, so the count is watched rather than read
// once; `between` runs before each look (to let a mixer drop what it finished with, say).
inline size_t threadCountSettledAt(size_t limit, const std::function<void()>& between = {}) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    size_t count = processThreadCount();
    while (count > limit && std::chrono::steady_clock::now() < deadline) {
        if (between) {
            between();
        }
        std::this_thread::yield();
        count = processThreadCount();
    }
    return count;
}

// The count a test's threads must come back to. One thread is started and joined first: a
// sanitizer starts a helper thread of its own beside the first thread a process makes, and that
// helper stays.
inline size_t baselineThreadCount() {
    pid_t tid = 0;
    std::thread([&tid] { tid = ::gettid(); }).join();
    const std::filesystem::path task = "/proc/self/task/" + std::to_string(tid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::filesystem::exists(task) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    return processThreadCount();
}

} // namespace kavel::test
