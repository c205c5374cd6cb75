/*
 * Plays one piece of background music at a time, a looping theme, a looping file or a folder of
 * numbered tracks, and lets an override clip take its place. Later tracks are opened on a loader
 * thread: requestTrack posts a request, the thread leaves a result, and update, which has to be
 * called regularly, collects it and hands the clip to the engine. Requests and results carry a
 * generation number, so anything overtaken by a stop or a newer request is dropped. The mode,
 * playlist and track index outlive a stop, which lets resume start the music again.
 */
#include "audio/game/music_player.h"

#include "audio/game/game_audio.h"
#include "audio/wav_stream.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <random>
#include <utility>

namespace kavel {

std::shared_ptr<const AudioClip> openMusicClip(const std::string& path, std::string& error) {
    std::shared_ptr<WavStream> stream = openMusicWav(path, error);
    if (!stream) {
        return nullptr;
    }
    return makeStreamedClip(std::move(stream));
}

MusicLoader::MusicLoader(MusicClipLoader clipLoader) : loader(std::move(clipLoader)) {
    // Started in the body rather than the initialiser list, so that every member is built before
    // run touches it.
    thread = std::thread([this] { run(); });
}

MusicLoader::~MusicLoader() {
    // Declared outside the locked block, so an uncollected clip is freed only after the thread has
    // been joined.
    std::optional<MusicLoadResult> dropped;
    {
        std::lock_guard<std::mutex> hold(mutex);
        stop = true;
        request.reset();
        dropped.swap(result);
    }
    wake.notify_all();
    if (thread.joinable()) {
        thread.join();
    }
}

void MusicLoader::run() {
    for (;;) {
        MusicLoadRequest job;
        {
            std::unique_lock<std::mutex> hold(mutex);
            // The predicate covers spurious wake-ups and a request posted before the wait began.
            // Stop is tested first, so a request still waiting at shutdown is not opened.
            wake.wait(hold, [this] { return stop || request.has_value(); });
            if (stop) {
                return;
            }
            // Emptying the slot before the read lets the main thread post the next request
            // meanwhile. There is one slot, so a newer request replaces an unread older one.
            job = std::move(*request);
            request.reset();
        }
        // The file is opened without the lock: the main thread never waits on a read.
        std::string error;
        std::shared_ptr<const AudioClip> clip;
        // An exception leaving a thread function would terminate the process, so each failure
        // becomes a null clip with an error text.
        try {
            clip = loader(job.path, error);
        } catch (const std::exception& failure) {
            clip.reset();
            error = failure.what();
        } catch (...) {
            clip.reset();
            error = "Unknown music read failure";
        }
        std::optional<MusicLoadResult> stale;
        {
            std::lock_guard<std::mutex> hold(mutex);
            // The number may have moved on during the read: a job of generation 4 is discarded if
            // a stop or a new request has made it 5.
            if (!stop && job.generation == generation) {
                stale.swap(result);
                result = MusicLoadResult{job.generation, std::move(clip), std::move(error)};
            }
        }
        // A superseded clip and its stream are freed here, outside the lock.
    }
}

// An empty loader falls back to openMusicClip. No thread exists until the first requestTrack.
MusicPlayer::MusicPlayer(AudioEngine* owner, MusicClipLoader clipLoader)
    : engine(owner), loader(clipLoader ? std::move(clipLoader) : MusicClipLoader(openMusicClip)) {}

// Members go in reverse order: messages, playlist and clips first, the loader thread (joined) last.
MusicPlayer::~MusicPlayer() = default;

// Cancels outstanding loads and silences both engine slots, but keeps mode, playlist, trackIndex
// and mainClip for resume.
void MusicPlayer::stop() {
    if (loaderJob) {
        // Declared before the lock guard and so destroyed after it: the clip is freed with the
        // mutex released.
        std::optional<MusicLoadResult> dropped;
        std::lock_guard<std::mutex> hold(loaderJob->mutex);
        ++loaderJob->generation;
        loaderJob->request.reset();
        dropped.swap(loaderJob->result);
    }
    pendingRequest = kMusicRequestNone;
    engine->stopMusic();
    engine->playMusicNow(nullptr, 1.0f, true);
    engine->playLoopingTheme(nullptr, 1.0f);
    // Taken after the calls above, so that followTrackChange counts only transitions that come
    // later.
    seenTransitions = engine->musicStatus().transitions;
}

void MusicPlayer::applyOverride() {
    if (mode == kMusicFile || mode == kMusicCdPlaylist) {
        // The looping slot mutes the track, which runs on and is heard again where it has got to.
        if (overrideClip) {
            engine->playLoopingTheme(overrideClip, 1.0f);
        } else {
            engine->stopLoopingTheme();
        }
        return;
    }
    // A theme has no separate slot: the override replaces it, and clearing the override starts
    // mainClip again.
    engine->playMusicNow(overrideClip ? overrideClip : mainClip, 1.0f, true);
    seenTransitions = engine->musicStatus().transitions;
}

void MusicPlayer::setOverride(std::shared_ptr<const AudioClip> clip) {
    // Setting the same clip again must not restart it.
    if (clip == overrideClip) {
        return;
    }
    overrideClip = std::move(clip);
    if (enabled()) {
        applyOverride();
    }
}

void MusicPlayer::setTheme(std::shared_ptr<const AudioClip> clip) {
    stop();
    // The theme shares channel 1 with the sounds; a sound started there silences it.
    engine->setMusicOnChannelOne(true);
    // A null clip leaves no music of its own, though an override can still sound through resume.
    mode = clip ? kMusicTheme : kMusicNone;
    mainClip = std::move(clip);
    playlist.clear();
    playing = false;
    advanceOnResume = false;
    if (enabled()) {
        resume();
    }
}

// Opens the new clip on the calling thread before stopping anything, so a failure leaves the
// current music and its state untouched.
std::shared_ptr<const AudioClip> MusicPlayer::openReplacingMusic(const std::string& path, std::string& error) {
    std::shared_ptr<const AudioClip> clip;
    try {
        clip = loader(path, error);
    } catch (const std::exception& failure) {
        error = failure.what();
        return nullptr;
    }
    if (!clip) {
        return nullptr;
    }
    stop();
    engine->setMusicOnChannelOne(false);
    return clip;
}

bool MusicPlayer::playFile(const std::string& path, std::string& error) {
    const std::shared_ptr<const AudioClip> clip = openReplacingMusic(path, error);
    if (!clip) {
        return false;
    }
    mode = kMusicFile;
    mainClip = clip;
    // The path is kept as a one-entry playlist because resume reopens a streamed file through
    // requestTrack(0).
    playlist.assign(1, path);
    playing = false;
    advanceOnResume = false;
    if (enabled()) {
        engine->playMusicNow(clip, 1.0f, true);
        playing = true;
        seenTransitions = engine->musicStatus().transitions;
        applyOverride();
    }
    error.clear();
    return true;
}

bool MusicPlayer::startCdPlaylist(const std::string& folder, std::string& error, std::optional<uint64_t> startIndex) {
    std::vector<std::string> tracks;
    for (uint32_t n = kCdFirstTrack; n <= kCdLastTrack; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "track%02u.wav", n);
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        std::error_code ignored;
        // The list ends at the first missing number: without track05.wav, track06.wav is not
        // looked for. A file system error counts as missing, since this overload reports instead
        // of throwing.
        if (!std::filesystem::is_regular_file(candidate, ignored)) {
            break;
        }
        tracks.push_back(candidate.string());
    }
    if (tracks.empty()) {
        error = "CD music tracks unavailable: " + folder;
        return false;
    }
    uint64_t index = 0;
    if (startIndex) {
        // The start index counts from 0 within the tracks found, not by the number in the file
        // name.
        if (*startIndex >= tracks.size()) {
            error = "Initial CD track index is outside playlist";
            return false;
        }
        index = *startIndex;
    } else {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::mt19937 random(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        index = std::uniform_int_distribution<uint64_t>(0, tracks.size() - 1)(random);
    }
    std::shared_ptr<const AudioClip> clip = openReplacingMusic(tracks[index], error);
    if (!clip) {
        return false;
    }
    mode = kMusicCdPlaylist;
    playlist = std::move(tracks);
    // Only the index is remembered for a playlist; resume opens the track anew.
    mainClip.reset();
    trackIndex = index;
    playing = false;
    advanceOnResume = false;
    if (enabled()) {
        // Not looped, so that the track can end and give way to the queued one.
        engine->playMusicNow(std::move(clip), 1.0f, false);
        playing = true;
        seenTransitions = engine->musicStatus().transitions;
        applyOverride();
        // Fetches the following track early. With a single track, (0 + 1) % 1 is 0, so it is
        // queued after itself.
        requestTrack((index + 1) % playlist.size(), kMusicRequestQueueNext);
    }
    error.clear();
    return true;
}

// Posts one load, replacing any earlier one. The purpose tells update whether to play the clip at
// once or queue it behind the current track.
void MusicPlayer::requestTrack(uint64_t index, uint32_t purpose) {
    if (index >= playlist.size()) {
        return;
    }
    try {
        // Creating the thread can throw; the handler below then withdraws the request and records
        // a message.
        if (!loaderJob) {
            loaderJob = std::make_unique<MusicLoader>(loader);
        }
        requestedIndex = index;
        pendingRequest = purpose;
        {
            std::optional<MusicLoadResult> dropped;
            std::lock_guard<std::mutex> hold(loaderJob->mutex);
            // The new number invalidates a load still running, and the old result is removed under
            // the same lock.
            ++loaderJob->generation;
            loaderJob->request = MusicLoadRequest{loaderJob->generation, playlist[index]};
            dropped.swap(loaderJob->result);
            awaitedGeneration = loaderJob->generation;
        }
        loaderJob->wake.notify_one();
    } catch (const std::exception& failure) {
        pendingRequest = kMusicRequestNone;
        messages.push_back(std::string("Cannot prefetch CD music: ") + failure.what());
    }
}

void MusicPlayer::followTrackChange() {
    if (mode != kMusicCdPlaylist || !playing || playlist.empty()) {
        return;
    }
    // The difference from the last count seen is the number of tracks passed: with ten tracks,
    // index 9 and one transition give (9 + 1) % 10 = 0, the first track again.
    const uint64_t transitions = engine->musicStatus().transitions;
    if (transitions == seenTransitions) {
        return;
    }
    // The engine moved the queued track into the current slot.
    trackIndex = (trackIndex + (transitions - seenTransitions)) % playlist.size();
    seenTransitions = transitions;
    engine->queueNextMusic(nullptr, 1.0f);
    if (enabled()) {
        requestTrack((trackIndex + 1) % playlist.size(), kMusicRequestQueueNext);
    }
}

void MusicPlayer::update() {
    engine->releaseFinishedTails();
    if (!enabled()) {
        return;
    }
    followTrackChange();
    if (!loaderJob || pendingRequest == kMusicRequestNone) {
        return;
    }
    std::optional<MusicLoadResult> taken;
    {
        std::lock_guard<std::mutex> hold(loaderJob->mutex);
        taken.swap(loaderJob->result);
    }
    // No result yet, or one for another request: pendingRequest stays set and a later update looks
    // again.
    if (!taken || taken->generation != awaitedGeneration) {
        return;
    }
    const uint32_t purpose = pendingRequest;
    pendingRequest = kMusicRequestNone;
    if (!taken->clip) {
        messages.push_back(taken->error.empty() ? std::string("Cannot read next CD music track") : taken->error);
        return;
    }
    if (purpose == kMusicRequestPlayNow) {
        // The index moves only now, when the requested track really starts.
        trackIndex = requestedIndex;
        if (mode == kMusicFile) {
            mainClip = taken->clip;
        }
        engine->playMusicNow(taken->clip, 1.0f, mode == kMusicFile);
        seenTransitions = engine->musicStatus().transitions;
        playing = true;
        applyOverride();
        if (mode == kMusicCdPlaylist && !playlist.empty()) {
            requestTrack((trackIndex + 1) % playlist.size(), kMusicRequestQueueNext);
        }
    } else if (purpose == kMusicRequestQueueNext) {
        // Starts without a gap when the current track ends.
        engine->queueNextMusic(taken->clip, 1.0f);
    }
}

void MusicPlayer::resume() {
    if (mode == kMusicCdPlaylist) {
        if (playlist.empty()) {
            return;
        }
        // Music switched off during a track comes back with the next one, not the interrupted one.
        if (advanceOnResume) {
            trackIndex = (trackIndex + 1) % playlist.size();
        }
        playing = false;
        advanceOnResume = false;
        requestTrack(trackIndex, kMusicRequestPlayNow);
        return;
    }
    if (mode == kMusicFile && mainClip && mainClip->stream) {
        // A stream cannot be rewound: the file is opened again.
        playing = false;
        requestTrack(0, kMusicRequestPlayNow);
        return;
    }
    if (mainClip) {
        engine->playMusicNow(mainClip, 1.0f, true);
        playing = true;
        seenTransitions = engine->musicStatus().transitions;
        applyOverride();
    } else if (overrideClip) {
        applyOverride();
    }
}

// The caller reads enabled() before changing its flag, so that only a real change of the combined
// state starts or stops music.
void MusicPlayer::switchEnabled(bool wasEnabled) {
    const bool now = enabled();
    if (now == wasEnabled) {
        return;
    }
    if (now) {
        resume();
        return;
    }
    // Counts a track change not yet noticed, so trackIndex is right before stop resets the
    // counter. As music is already disabled here, no new load is requested.
    followTrackChange();
    advanceOnResume = playing && mode == kMusicCdPlaylist;
    stop();
}

void MusicPlayer::setSessionEnabled(bool on) {
    const bool was = enabled();
    sessionEnabled = on;
    switchEnabled(was);
}

void MusicPlayer::setOptionEnabled(bool on) {
    const bool was = enabled();
    optionEnabled = on;
    switchEnabled(was);
}

std::vector<std::string> MusicPlayer::takeMessages() {
    return std::exchange(messages, {});
}

void GameAudio::playNativeTheme(uint32_t theme) {
    static constexpr const char* kThemes[] = {"techno.wav", "darken.wav", "hardcore.wav"};
    // Themes count from 1: theme 2 is darken.wav, looked up as common/data/sound/darken.wav. Other
    // numbers leave the current music alone.
    if (theme < 1 || theme > 3) {
        return;
    }
    music.setTheme(findClip(soundPathFor(kThemes[theme - 1])));
}

bool GameAudio::playCdPlaylist(const std::string& folder, std::string& error) {
    return music.startCdPlaylist(folder, error);
}

bool GameAudio::playMusicFile(const std::string& path, std::string& error) {
    return music.playFile(path, error);
}

void GameAudio::updateMusic() {
    music.update();
    if (!music.messages.empty()) {
        // Moves the player's messages into the sound layer's own list, including those raised by
        // the update just made.
        for (std::string& line : music.takeMessages()) {
            messages.push_back(std::move(line));
        }
    }
}

} // namespace kavel
