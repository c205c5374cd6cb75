#pragma once

// Every user preference with its defaults. The shell holds one instance; the options file of
// this folder stores it. Header-only so that the shell and persistence need not include each other.

#include "persist/control_action.h"

#include <array>
#include <cstdint>
#include <string>

namespace kavel {

struct GameOptions {
    int32_t width = 1280;
    int32_t height = 960;
    int32_t windowMode = 0; // 0 windowed, 1 fullscreen, 2 borderless fullscreen, 3 borderless window
    bool vsync = true;
    int32_t frameCap = 60; // 0 = no cap
    int32_t gamma = 50;
    int32_t spriteFiltering = 0; // 0 nearest, 1 bilinear, 2 trilinear
    bool fxaa = false;
    bool bloom = false;
    bool sharpen = false;
    bool smaa = false;
    bool fpsCounter = false;
    bool crtBright = false;
    bool crtRetro = false;
    bool crt = false;
    bool vignette = true;
    int32_t hudLanguage = 1; // 1 English, 2 French
    int32_t hudAspect = 0;
    bool shadows = true;
    bool reactorFx = true;
    bool groundDetails = true;
    bool effects = true;
    bool voices = true;
    bool music = true;
    bool menuSounds = true;
    float effectsVolume = 1.0f;
    float voicesVolume = 1.0f;
    float musicVolume = 1.0f;
    int32_t bits = 32;
    int32_t rate = 48000;
    int32_t channels = 2;
    int32_t voiceType = 0; // 0 as chosen at start-up, 1 English, 2 French
    bool balancedMix = true;
    bool sceneAudio = true;
    bool resampling = true;
    float ambience = 0.5f;
    float ducking = 0.5f;
    float fxMix = 0.7f;
    std::string playerName = "Player";
    std::string saveProfile;
    // The save profile when it is set, else the player's name: it picks the folder of the history,
    // the retry session and the catalog, and a rename keeps the saves where they were.
    const std::string& activeSaveProfile() const { return saveProfile.empty() ? playerName : saveProfile; }
    int32_t difficulty = 1;
    // SDL scancode per ControlAction; 0 = unbound.
    std::array<int32_t, kControlActionCount> keys = {26, 22, 4, 7, 44, 8, 20, 16, 12, 19, 60, 78};
    // SDL game-controller button per ControlAction; -1 = unbound.
    std::array<int32_t, kControlActionCount> buttons = {11, 12, 13, 14, 0, 10, 9, 4, 3, 2, -1, -1};
    int32_t mouseFire = 1; // SDL mouse button, 0 = none
    int32_t mouseThrust = 3;
    int32_t moveSensitivity = 100;
    int32_t aimSensitivity = 100;
    bool crosshair = true;
    int32_t aimAssist = 0;
    int32_t deadzone = 22; // percent

    friend bool operator==(const GameOptions&, const GameOptions&) = default;
};

} // namespace kavel
