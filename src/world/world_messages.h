#pragma once

// What the world tells the player and the audio: on-screen messages, the saving zones' price
// prompts and the entries of the event feed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavel {

// Feed limits: the oldest message is dropped beyond the first, events beyond the second are dropped.
inline constexpr size_t kMaxWorldMessages = 256;
inline constexpr size_t kMaxWorldEvents = 4096;

// One on-screen message. Defaults are those every pushed message starts with.
struct WorldMessage {
    int32_t kind = 0;
    std::string text; // bytes; French letters are Latin-1
    float x = 0.0f;
    float y = 0.0f;
    float drift = 0.0f; // movement per 14 ms
    double durationMs = 2000.0;
    double elapsedMs = 0.0;
    bool worldSpace = false; // x, y in world pixels rather than on the screen
    bool typewriter = false; // revealed one character per 50 ms
    int32_t font = 6;        // counted from 1; 0 hides the message
    int32_t blinkMode = 5;
    int32_t colour = 0; // 0xRRGGBB
    bool spot = false;
    bool blink = false;
    double blinkTimerMs = 10.0;
    int32_t blinkLevel = 0;
    int32_t blinkStep = 4; // reversed at the ends of 0..254
    int32_t shownLevel = 255;
};

// The price prompt floating above a priced saving terminal.
struct SavePrompt {
    uint64_t zoneObject = 0;
    WorldMessage message;
    bool visible = false;     // the player is near and the object alive
    bool blinkHidden = false; // off phase of the one-second blink
    double blinkTimerMs = 1000.0;
    int64_t price = 0;
};

// The world's on-screen messages; language 2 selects the French texts, any other the English ones.
struct MessageFeed {
    int32_t language = 1;
    std::vector<WorldMessage> entries; // oldest first
    std::vector<SavePrompt> savePrompts;
};

// One entry of the event feed: a sound cue or a voice request.
struct WorldEvent {
    int32_t kind = 0;
    uint64_t actor = 0;
    float x = 0.0f; // position of the actor's content object
    float y = 0.0f;
    std::string text; // a sound or class name
    // Voice timing for the audio layer; an ordinary event carries 0, 1000, 0.
    int32_t delayMs = 0;
    int32_t spacingMs = 1000;
    int32_t timeoutMs = 0;
};

} // namespace kavel
