#include "persist/options_file.h"

#include <cmath>

namespace kavel {
namespace {

bool inRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

bool unitRange(float value, float low) {
    return std::isfinite(value) && value >= low && value <= 1.0f;
}

bool printableAscii(const std::string& text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126) {
            return false;
        }
    }
    return true;
}

bool reject(std::string& error, const char* message) {
    error = message;
    return false;
}

} // namespace

bool validateOptions(const GameOptions& o, std::string& error) {
    if (o.fxaa && o.smaa) {
        return reject(error, "FXAA and SMAA cannot both be enabled");
    }
    if (!inRange(o.width, 400, 16384) || !inRange(o.height, 300, 16384)) {
        return reject(error, "Invalid video dimensions");
    }
    if (!inRange(o.windowMode, 0, 3)) {
        return reject(error, "Invalid display mode");
    }
    if (o.frameCap != 0 && o.frameCap != 30 && o.frameCap != 60) {
        return reject(error, "Frame cap must be 0, 30 or 60");
    }
    if (!inRange(o.gamma, 0, 100)) {
        return reject(error, "Brightness must be 0..100");
    }
    if (!inRange(o.spriteFiltering, 0, 2)) {
        return reject(error, "Sprite filtering must be 0..2");
    }
    if (o.hudLanguage != 1 && o.hudLanguage != 2) {
        return reject(error, "Invalid HUD language");
    }
    if (!inRange(o.hudAspect, 0, 11)) {
        return reject(error, "Invalid HUD aspect ratio");
    }
    for (float volume : {o.effectsVolume, o.voicesVolume, o.musicVolume, o.ambience, o.ducking}) {
        if (!unitRange(volume, 0.0f)) {
            return reject(error, "Audio volume must be 0..1");
        }
    }
    if (!unitRange(o.fxMix, 0.25f)) {
        return reject(error, "FX mix level must be0.25..1");
    }
    if (!inRange(o.voiceType, 0, 2)) {
        return reject(error, "Invalid voice type");
    }
    if (o.bits != 8 && o.bits != 16 && o.bits != 32) {
        return reject(error, "Unsupported audio quality");
    }
    if (o.rate != 11025 && o.rate != 22050 && o.rate != 48000) {
        return reject(error, "Unsupported audio frequency");
    }
    if (o.channels != 1 && o.channels != 2) {
        return reject(error, "Unsupported audio channels");
    }
    if (o.playerName.empty() || o.playerName.size() > 32) {
        return reject(error, "Player name must contain 1..32 characters");
    }
    if (!printableAscii(o.playerName)) {
        return reject(error, "Player name must use printable ASCII");
    }
    if (trimOptionText(o.playerName).empty()) {
        return reject(error, "Player name cannot be blank");
    }
    if (o.saveProfile.size() > 32 || !printableAscii(o.saveProfile)) {
        return reject(error, "Invalid save profile");
    }
    if (!inRange(o.difficulty, 0, 3)) {
        return reject(error, "Difficulty must be 0..3");
    }
    // Range first, then repetition, action by action: the first problem in action order is named.
    for (size_t a = 0; a < kControlActionCount; ++a) {
        const int32_t key = o.keys[a];
        if (!inRange(key, 0, 511) || key == 41) {
            return reject(error, "Invalid or reserved keyboard scancode");
        }
        for (size_t b = 0; key != 0 && b < a; ++b) {
            if (o.keys[b] == key) {
                return reject(error, "Duplicate keyboard binding");
            }
        }
    }
    for (size_t a = 0; a < kControlActionCount; ++a) {
        const int32_t button = o.buttons[a];
        if (!inRange(button, -1, 20) || button == 1 || button == 6) {
            return reject(error, "Invalid or reserved controller button");
        }
        for (size_t b = 0; button >= 0 && b < a; ++b) {
            if (o.buttons[b] == button) {
                return reject(error, "Duplicate controller binding");
            }
        }
    }
    if (!inRange(o.mouseFire, 0, 5) || !inRange(o.mouseThrust, 0, 5)) {
        return reject(error, "Invalid mouse button");
    }
    if (o.mouseFire != 0 && o.mouseFire == o.mouseThrust) {
        return reject(error, "Duplicate mouse binding");
    }
    if (!inRange(o.moveSensitivity, 10, 100) || !inRange(o.aimSensitivity, 10, 100)) {
        return reject(error, "Joystick sensitivity must be 10..100");
    }
    if (!inRange(o.aimAssist, 0, 4)) {
        return reject(error, "Aim assist must be 0..4");
    }
    if (!inRange(o.deadzone, 0, 50)) {
        return reject(error, "Joystick deadzone must be 0..50");
    }
    error.clear();
    return true;
}

} // namespace kavel
