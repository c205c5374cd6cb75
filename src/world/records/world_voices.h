#pragma once

// The fixed tables from which the world picks its spoken remarks, with the timing of each table.
// Voices are named by file; the audio layer finds them in the folder of the voice language.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kavel {

struct VoiceTiming {
    int32_t delayMs = 0;
    int32_t spacingMs = 1000;
    int32_t timeoutMs = 0;
};

inline constexpr std::array<std::string_view, 9> kWeaponVoices{
    "V-GUN.WAV", "V-GRENADE.WAV", "V-ROCKETS.WAV", "V-FLAME.WAV", "V-SAW.WAV",
    "V-HOMING.WAV", "V-LAZER.WAV", "V-PULSAR.WAV", "V-MINE.WAV"};
inline constexpr VoiceTiming kWeaponVoiceTiming{750, 500, 0};

inline constexpr std::array<std::string_view, 8> kPraiseVoices{
    "V-WELL-DONE.WAV", "V-YEEPEE.WAV", "V-COME-ON.WAV", "V-ARIBA.WAV",
    "V-LAUGH-1.WAV", "V-THE-BEST.WAV", "V-WANT-MORE.WAV", "V-HEY.WAV"};
inline constexpr uint32_t kPraiseVoiceMask = 7;
inline constexpr VoiceTiming kPraiseVoiceTiming{500, 1000, 5000};

inline constexpr std::array<std::string_view, 3> kHurtVoices{"V-OOH.WAV", "V-LOOSER.WAV", "V-SAD-MAN.WAV"};
inline constexpr uint32_t kHurtVoiceMask = 7;
inline constexpr VoiceTiming kHurtVoiceTiming{500, 2000, 5000};

inline constexpr std::array<std::string_view, 7> kTauntVoices{
    "V-YEAH.WAV", "V-HEY.WAV", "V-YO.WAV", "V-GIVE-ME.WAV", "V-THE-BEST.WAV", "V-WANT-MORE.WAV", "V-LAUGH-1.WAV"};
inline constexpr uint32_t kTauntVoiceMask = 15;
inline constexpr VoiceTiming kTauntVoiceTiming{1000, 1500, 0};

inline constexpr std::array<std::string_view, 6> kPickupVoices{
    "V-LAUGH-1.WAV", "V-YEEPEE.WAV", "V-YEAH.WAV", "V-HEY.WAV", "V-YO.WAV", "V-GIVE-ME.WAV"};
inline constexpr uint32_t kPickupVoiceMask = 15;
inline constexpr VoiceTiming kPickupVoiceTiming{0, 1000, 0};

inline constexpr std::array<std::string_view, 4> kLockVoices{
    "V-WARNING.WAV", "V-WATCH-OUT.WAV", "V-TAKE-CARE.WAV", "V-LOCKED.WAV"};
inline constexpr uint32_t kLockVoiceMask = 3;
inline constexpr VoiceTiming kLockVoiceTiming{0, 1000, 10000};

inline constexpr std::string_view kShieldLowVoice = "V-SHIELD-LOW.WAV";
inline constexpr std::string_view kNeedCashVoice = "V-NEED-CASH.WAV";
inline constexpr VoiceTiming kNeedCashVoiceTiming{0, 1000, 5000};

// The remark of a clock-indexed table: the clock in whole milliseconds, masked; empty when the
// masked value lies beyond the table (some occasions give no remark). A negative or non-finite clock
// counts as 0.
std::string_view voiceByClock(std::span<const std::string_view> table, double clockMs, uint32_t mask);

} // namespace kavel
