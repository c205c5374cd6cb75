#pragma once

// The level music: a native theme, a fixed file or the imported CD tracks played in order without
// gaps, with the surprise music laid over it. CD tracks are streamed, so the next one is opened
// ahead of time by a loader thread that never holds its mailbox lock while it reads.

#include "audio/audio_clip.h"
#include "audio/audio_engine.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavel {

// Opens a music file; null with the reason in error when it cannot.
using MusicClipLoader = std::function<std::shared_ptr<const AudioClip>(const std::string& path, std::string& error)>;

// The default loader: the file streamed through openMusicWav.
std::shared_ptr<const AudioClip> openMusicClip(const std::string& path, std::string& error);

inline constexpr uint32_t kMusicNone = 0;
inline constexpr uint32_t kMusicTheme = 1;
inline constexpr uint32_t kMusicFile = 2;
inline constexpr uint32_t kMusicCdPlaylist = 3;

inline constexpr uint32_t kMusicRequestNone = 0;
inline constexpr uint32_t kMusicRequestPlayNow = 1;
inline constexpr uint32_t kMusicRequestQueueNext = 2;

inline constexpr uint32_t kCdFirstTrack = 2;
inline constexpr uint32_t kCdLastTrack = 8;

struct MusicLoadRequest {
    uint64_t generation = 0;
    std::string path;
};

struct MusicLoadResult {
    uint64_t generation = 0;
    std::shared_ptr<const AudioClip> clip;
    std::string error;
};

// The loader thread and its mailbox. The mutex guards request, result, generation and stop; the
// loader itself runs without it. The constructor starts the thread (and may throw what starting it
// throws); the destructor stops it, drops what is pending and joins.
struct MusicLoader {
    MusicClipLoader loader;
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<MusicLoadRequest> request;
    std::optional<MusicLoadResult> result;
    uint64_t generation = 0;
    bool stop = false;
    std::thread thread;

    explicit MusicLoader(MusicClipLoader clipLoader);
    MusicLoader(const MusicLoader&) = delete;
    MusicLoader& operator=(const MusicLoader&) = delete;
    ~MusicLoader();

private:
    void run();
};

struct MusicPlayer {
    AudioEngine* engine = nullptr;
    MusicClipLoader loader;
    std::unique_ptr<MusicLoader> loaderJob; // from the first track request on
    uint32_t mode = kMusicNone;
    uint32_t pendingRequest = kMusicRequestNone;
    std::shared_ptr<const AudioClip> mainClip; // theme or fixed file; empty for the CD playlist
    std::shared_ptr<const AudioClip> overrideClip;
    std::vector<std::string> playlist;
    std::vector<std::string> messages;
    uint64_t trackIndex = 0;
    uint64_t requestedIndex = 0;
    uint64_t seenTransitions = 0;
    uint64_t awaitedGeneration = 0;
    bool sessionEnabled = true;
    bool optionEnabled = true;
    bool playing = false;
    bool advanceOnResume = false; // the CD playlist was switched off while playing

    // An empty loader gives the default one. Starts no thread.
    explicit MusicPlayer(AudioEngine* owner, MusicClipLoader clipLoader = {});
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;
    ~MusicPlayer();

    bool enabled() const { return sessionEnabled && optionEnabled; }

    // A theme clip loops on channel 1; an empty clip stops the music (mode 0).
    void setTheme(std::shared_ptr<const AudioClip> clip);
    // The tracks "track02.wav" up to the first gap (at most track08) of folder, from startIndex or
    // a random one. Changes nothing on failure.
    bool startCdPlaylist(const std::string& folder, std::string& error, std::optional<uint64_t> startIndex = {});
    // Loops one file; changes nothing when it cannot be opened.
    bool playFile(const std::string& path, std::string& error);
    void setOverride(std::shared_ptr<const AudioClip> clip);
    void setSessionEnabled(bool on);
    void setOptionEnabled(bool on);
    // Once per tick: follows the engine's track changes and takes the loader's result.
    void update();
    std::vector<std::string> takeMessages();

    void stop();
    void resume();
    void applyOverride();
    void followTrackChange();
    void requestTrack(uint64_t index, uint32_t purpose);

private:
    void switchEnabled(bool wasEnabled);
    // Opens a clip that replaces what plays: on success the music is stopped and taken off channel
    // 1; on failure (the loader's text in error) nothing changes.
    std::shared_ptr<const AudioClip> openReplacingMusic(const std::string& path, std::string& error);
};

} // namespace kavel
