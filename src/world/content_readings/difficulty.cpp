/*
 * Reads difficulty sections from the class files into a table with one entry per level, then hands
 * out the requested one. A level statement selects the entry that the following key statements
 * write to, through a list pairing key names with member pointers. Sections of the other levels
 * are validated too, so an error in one of them fails the whole call. The output is assigned only
 * after everything has parsed.
 */
#include "world/content_readings/difficulty.h"

#include "content/property_readers.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace kavel {

namespace {

struct DifficultyKey {
    std::string_view name;
    float DifficultySettings::*field;
    // Whether an authored 0 is accepted; where it is not, the value must be strictly positive.
    bool zeroAllowed;
};

constexpr DifficultyKey kDifficultyKeys[] = {
    {"player-shield-max", &DifficultySettings::playerShieldMax, false},
    {"player-nrj-max", &DifficultySettings::playerNrjMax, false},
    {"nmy-scan-delay-ratio", &DifficultySettings::nmyScanDelayRatio, false},
    {"nmy-scan-range-ratio", &DifficultySettings::nmyScanRangeRatio, false},
    {"nmy-shield-up-step-ratio", &DifficultySettings::nmyShieldUpStepRatio, false},
    {"player-shield-up-step-ratio", &DifficultySettings::playerShieldUpStepRatio, false},
    {"mine-random-count-ratio", &DifficultySettings::mineRandomCountRatio, true},
    {"nmy-fire-delay-ratio", &DifficultySettings::nmyFireDelayRatio, false},
    {"shield-up-item-value-ratio", &DifficultySettings::shieldUpItemValueRatio, false},
    {"nrj-up-item-value-ratio", &DifficultySettings::nrjUpItemValueRatio, false},
};

bool parseWholeInt(const std::string& text, int64_t& value) {
    const char* last = text.data() + text.size();
    // from_chars skips no blanks and accepts no leading plus sign. Comparing the end pointer
    // rejects trailing text, so "2x" fails although 2 was read.
    const auto result = std::from_chars(text.data(), last, value, 10);
    return !text.empty() && result.ec == std::errc() && result.ptr == last;
}

bool parseWholeFloat(const std::string& text, float& value) {
    const char* last = text.data() + text.size();
    const auto result = std::from_chars(text.data(), last, value, std::chars_format::general);
    // The finite test is needed because from_chars also accepts words for infinity and
    // not-a-number.
    return !text.empty() && result.ec == std::errc() && result.ptr == last && std::isfinite(value);
}

} // namespace

bool parseDifficultyTable(const SceneContent& content, uint32_t level, DifficultySettings& out, std::string& error) {
    if (level > kMaxDifficultyLevel) {
        error = "Invalid difficulty level";
        return false;
    }
    // Entries start with the default settings, so keys a section omits keep them.
    std::array<DifficultySettings, kMaxDifficultyLevel + 1> table{};
    bool anySeen = false;
    for (const ContentDocument& document : content.classDocuments) {
        // A section never continues into the next file.
        DifficultySettings* section = nullptr;
        for (const TextNode& node : document.nodes) {
            if (namesEqualIgnoringCase(node.name, "difficulty-level")) {
                if (node.values.empty()) {
                    error = "Missing difficulty level";
                    return false;
                }
                int64_t authored = 0;
                if (!parseWholeInt(node.values[0], authored) || authored < 0 || authored > kMaxDifficultyLevel) {
                    error = "Invalid authored difficulty level";
                    return false;
                }
                // A repeated level returns to the same entry: later statements override earlier
                // ones key by key, across files as well.
                section = &table[static_cast<size_t>(authored)];
                anySeen = true;
                continue;
            }
            // Statements ahead of the file's first level statement belong to no section and are
            // passed over, even if they bear a key's name.
            if (section == nullptr) {
                continue;
            }
            for (const DifficultyKey& key : kDifficultyKeys) {
                if (!namesEqualIgnoringCase(node.name, key.name)) {
                    continue;
                }
                if (node.values.empty()) {
                    error = "Missing difficulty value: " + node.name;
                    return false;
                }
                float value = 0.0f;
                if (!parseWholeFloat(node.values[0], value) || value < 0.0f || value > kMaxDifficultyValue ||
                    (value == 0.0f && !key.zeroAllowed)) {
                    error = "Invalid difficulty value: " + node.name;
                    return false;
                }
                section->*key.field = value;
                break;
            }
        }
    }
    DifficultySettings result = anySeen ? table[level] : DifficultySettings{};
    // The level is set here because the defaults carry level 1: asking for level 3 when no section
    // sets it gives default values with level 3.
    result.level = static_cast<int32_t>(level);
    out = result;
    error.clear();
    return true;
}

} // namespace kavel
