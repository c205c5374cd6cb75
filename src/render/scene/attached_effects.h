#pragma once

// Circular effects carried by placed objects: sprites orbiting the object, with an optional trail
// of short-lived sprites, shown while an invisible enemy is revealed or a bonus blinks.

#include "content/content_model.h"
#include "content/gaf_playback.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kavel {

// What one "add fx" statement of an object asks for.
struct AttachedEffectSpec {
    std::string fxName;
    uint32_t fxSequence = 0;
    std::string createdName;
    uint32_t createdSequence = 0;
    int32_t count = 1;
    float ray = 0.0f;
    float angularSpeed = 0.0f; // radians per ms
    float phase = 0.0f;
    float verticalAmplitude = 0.0f;
    float verticalPulsation = 0.0f; // radians per ms
    float verticalPhase = 0.0f;
    uint8_t onlyWhenVisible = 0;
    uint8_t blink = 0;
    float altitude = 0.0f;
    float delay = 0.0f;         // ms before the first trail emission
    float repeatTimeout = 0.0f; // ms between emissions; not positive: one emission only
    float lifeTime = 0.0f;      // ms a trail particle lives
};

struct OrbitParticle {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float time = 0.0f; // ms: the state's clock for orbit particles, the age for trail particles
};

struct OrbitParticleState {
    std::vector<OrbitParticle> orbit;
    std::vector<OrbitParticle> trail;
    double clock = 0.0;
    double nextEmission = 0.0;
    uint8_t initialised = 0;
    uint8_t emissionFinished = 0;

    void reset(const AttachedEffectSpec& effectEntry, std::pair<float, float> position, float altitude);
    // effectClock places the orbit; ms ages the trail and runs the emission.
    void advance(const AttachedEffectSpec& effectEntry, double ms, double effectClock, std::pair<float, float> position,
                 float altitude, bool notFiring, float fade);
};

// One attached effect of an object.
struct OrbitEffect {
    uint64_t owner = 0;
    AttachedEffectSpec effectEntry;
    OrbitParticleState orbit;
    float frameCounter = 0.0f;   // reveal level 0..49
    float frameRemainder = 0.0f; // ms below 14 not yet turned into steps
    uint8_t visible = 0;
    AnimationCursorState fxCursor;
    uint8_t started = 0;
    std::pair<float, float> position{0.0f, 0.0f};
    float altitude = 0.0f;
};

// The object's circular "add fx" statements, in order; statements that ask for nothing drawable
// are left out.
std::vector<AttachedEffectSpec> readAttachedEffectSpecs(const SceneContent& content, const ContentObject& object);

} // namespace kavel
