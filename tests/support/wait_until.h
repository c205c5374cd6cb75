#pragma once

// How a test waits for another thread, a child process or a device: it looks at the condition
// again and again, and gives up only after a limit far above any normal time, even under a
// sanitizer on a machine kept busy, so that only a fault ends a wait by the limit.

#include <chrono>
#include <thread>

namespace kavel::test {

inline constexpr std::chrono::seconds kWaitLimit{120};

// Runs step until done() holds; false when the limit passed first.
template <typename Done, typename Step>
bool waitUntil(Done done, Step step) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        step();
    }
    return true;
}

template <typename Done>
bool waitUntil(Done done) {
    return waitUntil(done, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}

} // namespace kavel::test
