#pragma once

// The settings the tick reads from a class's property list (for its projectiles and generators),
// read once per loaded content: classes do not change in play.

#include "content/content_model.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kavel {

struct ClassSettings {
    float stressEnergy = 1.0f; // "Initial" of the "Energy" block
    bool ammoBlock = false;        // it has a "type" "ammo" block
    bool trackerBehaviour = false; // "tracker" among its behaviours
    // The "type" "tracker" block of a guided missile.
    bool tracker = false;
    float scanDelayMs = 20.0f; // "Scan-Delay"
    float sensorRange = 0.0f;
    float visionAngle = 360.0f;
    float turnTimeoutMs = 6.0f; // "Turn-timeout"
    bool canTurnOnPlace = false;
    float altitude = 0.0f;
    std::optional<float> thrustMax; // "Max" of the "Thrust" block, when it reads as a number
    bool overWater = false;
    bool alwaysActive = false;  // isAlwaysActiveClass of its properties
    bool alwaysAnimate = false; // "Graphic-update-needed"
};

ClassSettings readClassSettings(const ContentClass& cls);

// One entry per class of the content it was built from.
struct ClassSettingsTable {
    std::vector<ClassSettings> entries;
    const ContentClass* classesData = nullptr;
    size_t classCount = 0;

    bool builtFrom(const std::vector<ContentClass>& classes) const {
        return classesData == classes.data() && classCount == classes.size();
    }
    void build(const std::vector<ContentClass>& classes);
};

} // namespace kavel
