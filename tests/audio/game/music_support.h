#pragma once

// A music loader the tests control: clips by file name from memory, failures and throws on demand,
// and a gate that holds a load until the test lets it go.

#include "audio/game/music_player.h"
#include "../audio_test_support.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

namespace kavel::test {

struct FakeMusic {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::shared_ptr<const AudioClip>> clips; // by file name
    std::map<std::string, int> opens;                              // by file name
    std::set<std::string> failing;
    std::string throwing;      // a file name whose load throws std::runtime_error
    std::string throwingOther; // a file name whose load throws an int
    bool gated = false;
    int held = 0; // loads waiting at the gate

    // Each track a clip of its own, frames long, with a level that tells it apart.
    std::shared_ptr<const AudioClip> clipFor(const std::string& name, uint64_t frames = 4800) {
        std::lock_guard<std::mutex> hold(mutex);
        auto& clip = clips[name];
        if (!clip) {
            clip = dcClip(0.1 + 0.01 * static_cast<double>(clips.size()), frames);
        }
        return clip;
    }

    MusicClipLoader loader() {
        return [this](const std::string& path, std::string& error) -> std::shared_ptr<const AudioClip> {
            const std::string name = std::filesystem::path(path).filename().string();
            std::unique_lock<std::mutex> hold(mutex);
            ++opens[name];
            ++held;
            changed.notify_all();
            changed.wait(hold, [this] { return !gated; });
            --held;
            if (name == throwing) {
                throw std::runtime_error("disc read error");
            }
            if (name == throwingOther) {
                throw 7;
            }
            if (failing.contains(name)) {
                error = "Cannot open music file: " + path;
                return nullptr;
            }
            hold.unlock();
            return clipFor(name);
        };
    }

    void close() {
        std::lock_guard<std::mutex> hold(mutex);
        gated = true;
    }
    void open() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            gated = false;
        }
        changed.notify_all();
    }
    // Waits until a load stands at the gate.
    bool waitHeld() {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::seconds(10), [this] { return held > 0; });
    }
    int opened(const std::string& name) {
        std::lock_guard<std::mutex> hold(mutex);
        return opens[name];
    }
};

// Runs update until no request is awaited.
inline bool settle(MusicPlayer& player) {
    player.update();
    return waitUntil([&player] { return player.pendingRequest == kMusicRequestNone; },
                     [&player] {
                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                         player.update();
                     });
}

// A folder with empty files of those names.
inline std::filesystem::path trackFolder(const TempDir& dir, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        dir.write(name, {});
    }
    return dir.path;
}

} // namespace kavel::test
