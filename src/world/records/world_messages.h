#pragma once

// What the world tells the player and the audio: on-screen messages, the saving zones' price
// prompts and the entries of the event feed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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

    bool french() const { return language == 2; }

    // Appends the message, first dropping the oldest when the feed is full; an empty text is dropped.
    void push(WorldMessage message);
    // Replaces whatever shows at the truncated (x, y) now with a plain message of font 6 for 2 s; an
    // empty text only erases the messages at that spot.
    void pushMessage(int32_t kind, std::string text, float x, float y, bool worldSpace, int32_t colour);
    // A typewriter message at an exact spot. With merge and the same text already there, that message
    // shows for durationMs more; otherwise the first message at the spot is replaced.
    void postSpotMessage(int32_t kind, std::string&& text, float x, float y, double durationMs, bool merge);

    // The fast-kill bonus (8 s) and the need-cash message of the map.
    void pushFastKillBonus(const std::string& playerName, int64_t reward);
    void pushNeedCashForMap(const std::string& playerName);
    // A code or key part picked up, and a key or code used on a lift or gate.
    void postCodeMessage(int32_t id, bool isCode, int32_t part, bool complete);
    void postActivationMessage(int32_t id, bool isCode);

    // Sets the language (2 French, any other value 1) and rewrites the save prompts when it changed;
    // returns the new language.
    int32_t setSavePromptLanguage(int32_t newLanguage);
    // The price prompt above a priced saving terminal at (x, y); nothing when the object has one.
    void addSavePrompt(uint64_t object, int64_t price, float x, float y);
    // The one saving-zone status message, above the terminal at (x, y).
    void showZoneStatus(std::string text, float x, float y, double durationMs);
};

// A message is at a spot when its x, and its y moved by its drift so far, truncate to it. Moves the
// messages not at the truncated spot (x, y) to the front of the range, keeping their order,
// and returns the new end.
std::vector<WorldMessage>::iterator removeMessagesAtSpot(std::vector<WorldMessage>::iterator first,
                                                         std::vector<WorldMessage>::iterator last, float x, float y);
// Removes every saving-zone message (kind 6), keeping the order of the others; returns how many.
size_t eraseSavingZoneMessages(std::vector<WorldMessage>& messages);

// Message kinds by producer.
inline constexpr int32_t kMessageNeedCash = 1;
inline constexpr int32_t kMessageCodePart = 4;
inline constexpr int32_t kMessageBonus = 5;
inline constexpr int32_t kMessageSavingZone = 6;
inline constexpr int32_t kMessageActivation = 10;

// Surprise type of a lower-case "Surprise-type" name, exact bytes; 0 for any other name.
int32_t surpriseTypeByName(std::string_view name);

// The event kind of a voice request.
inline constexpr int32_t kWorldEventVoice = 9;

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
    bool operator==(const WorldEvent&) const = default;
};

} // namespace kavel
