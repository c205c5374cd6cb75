#pragma once

// The saving terminals of a level: the lists of their zone and plot actors, and the state of the
// zone the player is in with the save request it made.

#include "content/content_model.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kavel {

// A text in English and in French (Latin-1 bytes); the feed's language 2 selects the French one.
struct ZoneText {
    std::string_view english;
    std::string_view french;
};

inline constexpr double kZoneHoldMs = 5500.0; // time in a zone before the save request

// The price prompt: prefix, decimal price, suffix; above the object at (-200, -100), style 5.
inline constexpr ZoneText kSavePromptPrefix{"Save your game for ", "Sauvez votre partie pour "};
inline constexpr std::string_view kSavePromptSuffix = " $";
inline constexpr float kSavePromptOffsetX = -200.0f;
inline constexpr float kSavePromptOffsetY = -100.0f;
inline constexpr double kSavePromptDurationMs = 99999999.0;
inline constexpr int32_t kSavePromptKind = 6;
inline constexpr int32_t kSavePromptStyle = 5;

// The zone status message: at (-150, -50) from the object, style 7; at most one at a time.
inline constexpr float kZoneStatusOffsetX = -150.0f;
inline constexpr float kZoneStatusOffsetY = -50.0f;
inline constexpr int32_t kZoneStatusStyle = 7;

// Countdown: prefix, N, unit, then "s" unless N is 1.
inline constexpr ZoneText kZoneCountdownPrefix{"Saving in ", "Sauvegarde dans "};
inline constexpr ZoneText kZoneCountdownUnit{" second", " seconde"};
inline constexpr double kZoneCountdownMs = 500.0;
inline constexpr ZoneText kZoneLeftText{"No Saving.", "Pas de sauvegarde."};
inline constexpr double kZoneLeftMs = 1000.0;
// Not enough money: prefix, player name, middle, price, suffix.
inline constexpr ZoneText kZoneCashPrefix{"Not enough Cash ", "Pas assez d'Argent "};
inline constexpr ZoneText kZoneCashMiddle{" !\n You need ", " !\n Il faut "};
inline constexpr ZoneText kZoneCashSuffix{" $\n  to save this game ...", " $\n  pour sauver cette partie ..."};
inline constexpr double kZoneCashMs = 5000.0;
inline constexpr ZoneText kZoneSavedText{"Saving Completed.", "Sauvegarde Termin\xE9"
                                                              "e"};
inline constexpr double kZoneSavedMs = 3000.0;
// Failure: the prefix and the reason, in both languages. The reason is the system's words for a
// file that cannot be written, or kZoneSaveRefusedReason for a world the save refuses.
inline constexpr std::string_view kZoneSaveFailedPrefix = "Cannot save: ";
inline constexpr std::string_view kZoneSaveRefusedReason = "this game cannot be saved here";
inline constexpr double kZoneSaveFailedMs = 5000.0;

struct SavingZoneLists {
    std::vector<uint64_t> zoneActors; // sorted: objects that say "Saving-zone"
    std::vector<uint64_t> plotActors; // sorted: objects that say "Saving-plot"
    uint64_t actorCount = 0;          // the number of actors the lists were built for
    bool valid = false;

    // Keeps valid lists in step with one new or changed actor of `count`; any other change of the
    // count makes them invalid, so that the next refresh rebuilds them.
    void noteActor(uint64_t actor, const ContentObject& object, uint64_t count);
    // Rebuilds the lists from the first `count` objects unless they are valid for that count.
    void refresh(const SceneContent& content, uint64_t count);
    bool operator==(const SavingZoneLists&) const = default;
};

// A save waiting for the application's save poll; its price counts as reserved money.
struct SaveRequest {
    uint64_t zone = 0; // the saving plot
    int64_t price = 0;
    bool operator==(const SaveRequest&) const = default;
};

struct SavingZoneState {
    std::optional<uint64_t> currentZone; // the saving plot the player stands in
    double zoneHoldMs = 0.0;             // 0..5500
    bool zoneHandled = false;            // the countdown of this visit ran out
    std::optional<SaveRequest> saveRequest;
    bool operator==(const SavingZoneState&) const = default;
};

} // namespace kavel
