/*
 * Builds the messages shown to the player and keeps them in a bounded list, oldest first, with the
 * save prompts in a list of their own. The posting methods fill a message and hand it to push, but
 * differ in what they clear beforehand: whatever is drawn at the same place, the spot message
 * there, the saving zone status, or nothing. Text is put together in the feed's language when it
 * is posted, and a language change rewords only the save prompts. Two lookups stand beside the
 * feed, from a surprise name to its number and from a clock to a voice.
 */
#include "world/records/saving_zone.h"
#include "world/records/world_messages.h"
#include "world/records/world_voices.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace kavel {

namespace {

constexpr int32_t kWhite = 0xFFFFFF;

// The text of a language: French when the feed says 2.
std::string_view pick(bool french, std::string_view english, std::string_view frenchText) {
    return french ? frenchText : english;
}

// The prompt's message: kind 6, world-placed at (trunc(x) - 200, trunc(y) - 100), style 5.
WorldMessage savePromptMessage(std::string text, float x, float y) {
    WorldMessage message;
    message.kind = kSavePromptKind;
    message.text = std::move(text);
    message.x = std::trunc(x) + kSavePromptOffsetX;
    message.y = std::trunc(y) + kSavePromptOffsetY;
    message.durationMs = kSavePromptDurationMs;
    message.worldSpace = true;
    message.blinkMode = kSavePromptStyle;
    message.colour = kWhite;
    return message;
}

std::string savePromptText(bool french, int64_t price) {
    std::string text(pick(french, kSavePromptPrefix.english, kSavePromptPrefix.french));
    text += std::to_string(price);
    text += kSavePromptSuffix;
    return text;
}

} // namespace

void MessageFeed::push(WorldMessage message) {
    // Tested before the size limit, so an empty message does not push out an older one.
    if (message.text.empty()) {
        return;
    }
    if (entries.size() >= kMaxWorldMessages) {
        entries.erase(entries.begin());
    }
    entries.push_back(std::move(message));
}

// Only moves the kept messages forward and returns their new end; the caller must erase the rest,
// as pushMessage does. The given x and y must be whole numbers, because they are compared with
// truncated positions.
std::vector<WorldMessage>::iterator removeMessagesAtSpot(std::vector<WorldMessage>::iterator first,
                                                         std::vector<WorldMessage>::iterator last, float x,
                                                         float y) {
    return std::remove_if(first, last, [x, y](const WorldMessage& message) {
        // The spot is where the message is drawn now, drift included.
        const auto steps = static_cast<float>(message.elapsedMs / 14.0);
        return std::trunc(message.x) == x && std::trunc(message.y + message.drift * steps) == y;
    });
}

void MessageFeed::pushMessage(int32_t kind, std::string text, float x, float y, bool worldSpace, int32_t colour) {
    const float spotX = std::trunc(x);
    const float spotY = std::trunc(y);
    // Clears the spot before push sees the text, so an empty text removes what was there and puts
    // nothing in its place.
    entries.erase(removeMessagesAtSpot(entries.begin(), entries.end(), spotX, spotY), entries.end());
    WorldMessage message;
    message.kind = kind;
    message.text = std::move(text);
    message.x = spotX;
    message.y = spotY;
    message.worldSpace = worldSpace;
    message.colour = colour;
    push(std::move(message));
}

// Looks only at messages flagged as spot and compares their position exactly, without truncation
// or drift. The text is moved from only when a new message is made; the merge path leaves the
// caller's string intact.
void MessageFeed::postSpotMessage(int32_t kind, std::string&& text, float x, float y, double durationMs, bool merge) {
    const auto found = std::find_if(entries.begin(), entries.end(), [x, y](const WorldMessage& message) {
        return message.spot && message.x == x && message.y == y;
    });
    if (found != entries.end()) {
        if (merge && found->text == text) {
            // The duration counts from the message's start, so the elapsed time is added: 3000 ms
            // elapsed and a duration of 5000 give 8000, which leaves 5000 from now.
            found->durationMs = durationMs + found->elapsedMs;
            return;
        }
        // A differing text, or merge being off, replaces the old message, and the new one starts
        // its time afresh.
        entries.erase(found);
    }
    WorldMessage message;
    message.kind = kind;
    message.text = std::move(text);
    message.x = x;
    message.y = y;
    message.durationMs = durationMs;
    message.typewriter = true;
    message.font = 3;
    message.blinkMode = 1;
    message.colour = kWhite;
    message.spot = true;
    push(std::move(message));
}

void MessageFeed::pushFastKillBonus(const std::string& playerName, int64_t reward) {
    // The \xE9 is a single Latin-1 byte, not UTF-8, and the space after it ends the hex escape.
    std::string text(pick(french(), "Well done ", "Bien jou\xE9 "));
    text += playerName;
    text += pick(french(), " !!!\nFast Kill Bonus +", " !!!\nBonus de Tir Rapide +");
    text += std::to_string(reward);
    text += " $";
    pushMessage(kMessageBonus, std::move(text), 100.0f, 138.0f, false, 0xFF2010);
    // pushMessage takes no duration, so it is set afterwards on the newest entry. That entry is
    // the bonus, because its text cannot be empty and push appends at the end.
    if (!entries.empty()) {
        entries.back().durationMs = 8000.0;
    }
}

void MessageFeed::pushNeedCashForMap(const std::string& playerName) {
    WorldMessage message;
    message.kind = kMessageNeedCash;
    message.text = playerName;
    message.text += pick(french(), ",\n   you need MORE Cash\n     to see the Map !",
                         ",\n   il faut PLUS d'argent\n     pour voir le Plan !");
    message.x = 120.0f;
    message.y = 240.0f;
    message.colour = kWhite;
    // Goes straight to push, so messages already at this position stay, unlike with pushMessage.
    push(std::move(message));
}

// Code 3 with part 2 reads "Code #3 : part 2 !" and, once complete, "Code #3 complete !"; key 4
// reads "Key #4 !" or "Clef #4". The part number is ignored for keys and for complete codes.
void MessageFeed::postCodeMessage(int32_t id, bool isCode, int32_t part, bool complete) {
    std::string text(isCode ? "Code #" : pick(french(), "Key #", "Clef #"));
    text += std::to_string(id);
    if (isCode) {
        if (complete) {
            text += pick(french(), " complete", " complet");
        } else {
            text += pick(french(), " : part ", " : partie ");
            text += std::to_string(part);
        }
    }
    // A key in French ends with its id.
    if (isCode || !french()) {
        text += " !";
    }
    pushMessage(kMessageCodePart, std::move(text), 220.0f, 140.0f, false, 0x00FF00);
}

void MessageFeed::postActivationMessage(int32_t id, bool isCode) {
    std::string text(isCode ? pick(french(), "Using Code #", "Activation Code #")
                            : pick(french(), "Using Key #", "Activation Clef #"));
    text += std::to_string(id);
    text += " !";
    // Same place as postCodeMessage, so the later of the two replaces the earlier unless that one
    // has drifted away.
    pushMessage(kMessageActivation, std::move(text), 220.0f, 140.0f, false, kWhite);
}

int32_t MessageFeed::setSavePromptLanguage(int32_t newLanguage) {
    // Every value but 2 becomes 1, so 0 or 7 selects English, and the caller gets back the value
    // in force.
    const int32_t chosen = newLanguage == 2 ? 2 : 1;
    if (chosen == language) {
        return chosen;
    }
    for (SavePrompt& prompt : savePrompts) {
        // Reworded from the stored price, position untouched. The new choice is passed in directly
        // because language is assigned only after the loop.
        prompt.message.text = savePromptText(chosen == 2, prompt.price);
    }
    language = chosen;
    return chosen;
}

void MessageFeed::addSavePrompt(uint64_t object, int64_t price, float x, float y) {
    // One prompt per object: a respawned or restored terminal must not stack a second one.
    for (const SavePrompt& prompt : savePrompts) {
        // The first prompt wins: a second call for the same object changes neither its price nor
        // its position.
        if (prompt.zoneObject == object) {
            return;
        }
    }
    SavePrompt prompt;
    prompt.zoneObject = object;
    prompt.message = savePromptMessage(savePromptText(french(), price), x, y);
    prompt.price = price;
    savePrompts.push_back(std::move(prompt));
}

size_t eraseSavingZoneMessages(std::vector<WorldMessage>& messages) {
    return std::erase_if(messages, [](const WorldMessage& message) { return message.kind == kMessageSavingZone; });
}

void MessageFeed::showZoneStatus(std::string text, float x, float y, double durationMs) {
    // Matches by kind and not by place, so an older status goes even if it stood elsewhere. An
    // empty text thus clears the status without showing a new one.
    eraseSavingZoneMessages(entries);
    WorldMessage message;
    message.kind = kMessageSavingZone;
    message.text = std::move(text);
    message.x = std::trunc(x) + kZoneStatusOffsetX;
    message.y = std::trunc(y) + kZoneStatusOffsetY;
    message.durationMs = durationMs;
    message.worldSpace = true;
    message.blinkMode = kZoneStatusStyle;
    message.colour = kWhite;
    push(std::move(message));
}

// The match is exact and case-sensitive, and an unknown name gives 0, the same as "none". Type 17
// is the one capturePlayerCarry asks about.
int32_t surpriseTypeByName(std::string_view name) {
    struct Entry {
        std::string_view name;
        int32_t type;
    };
    // The last two entries are second spellings of types 2 and 16. The array size has to follow
    // the number of entries: a larger one would add entries with an empty name and type 0.
    static constexpr std::array<Entry, 23> kSurpriseNames{{
        {"none", 0},
        {"random", 1},
        {"malus-reverse-command", 2},
        {"malus-trap", 3},
        {"malus-weapon-jam", 4},
        {"malus-darken", 5},
        {"malus-extasy", 6},
        {"malus-low-speed", 7},
        {"malus-pinball", 8},
        {"malus-banana", 9},
        {"malus-blocked-motor", 10},
        {"bonus-destroy-around", 11},
        {"bonus-touch-and-destroy", 12},
        {"bonus-auto-shield-up", 13},
        {"bonus-invisible", 14},
        {"bonus-circular-fire", 15},
        {"bonus-time-warp", 16},
        {"bonus-reload-weapons", 17},
        {"bonus-invulnerability", 18},
        {"bonus-triple-fire", 19},
        {"bonus-nop", 20},
        {"malus-reverse-commands", 2},
        {"bonus-time-decceleration", 16},
    }};
    for (const Entry& entry : kSurpriseNames) {
        if (entry.name == name) {
            return entry.type;
        }
    }
    return 0;
}

std::string_view voiceByClock(std::span<const std::string_view> table, double clockMs, uint32_t mask) {
    uint32_t clock = 0;
    if (std::isfinite(clockMs) && clockMs >= 0.0) {
        // Wrapped to 32 bits before the cast, because casting a double outside the range of
        // uint32_t is undefined. A clock of 4294967301.7 becomes 5, and with mask 3 the index is
        // 1. Negative and non-finite clocks count as 0.
        clock = static_cast<uint32_t>(std::fmod(std::floor(clockMs), 4294967296.0));
    }
    const uint32_t index = clock & mask;
    // The mask may reach past the table: with three voices and mask 3, index 3 gives an empty
    // view.
    return index < table.size() ? table[index] : std::string_view{};
}

} // namespace kavel
