/*
 * Turns the "add fx" statements of an object into effect specs and moves the particles those specs
 * describe. readAttachedEffectSpecs resolves the class a statement names, keeps circular effects
 * with a supported event and adds the first "create" class it can find as the trail.
 * OrbitParticleState then runs one spec: reset stacks the orbit particles on the object and may
 * start the trail, and advance ages the trail, emits from the orbit and places the orbit anew. The
 * state keeps no copy of the spec, so the caller must pass the same one on successive calls.
 */
#include "render/scene/attached_effects.h"

#include "content/property_readers.h"
#include "world/content_readings/classification.h"

#include <algorithm>
#include <cmath>

namespace kavel {
namespace {

// An effect is drawn once per particle each frame: the counts a class asks for are bounded.
constexpr float kMaxOrbitParticles = 256.0f;
// Bounds the trail when long lifetimes meet short repeat timeouts; advance stops adding particles
// at this size.
constexpr size_t kMaxTrailParticles = 4096;
constexpr double kTwoPi = 6.283185307179586;

// A missing node and a node without values both give an empty string, so callers need no separate
// check.
std::string firstValueOfLast(const TextNodeList& list, std::string_view name) {
    const TextNode* node = findLastNode(list, name);
    return node != nullptr && !node->values.empty() ? node->values.front() : std::string();
}

bool firstWordIs(const TextNode& node, std::string_view word) {
    return !node.words.empty() && namesEqualIgnoringCase(node.words.front(), word);
}

// Zero and negative numbers become 0; a plain cast would turn -1 into a huge sequence number.
uint32_t sequenceNumber(int32_t sequence) {
    return sequence > 0 ? static_cast<uint32_t>(sequence) : 0;
}

int32_t particleCount(float value) {
    // Written as a negation so that NaN also gives 0. The limit is applied before the cast, which
    // keeps the conversion in range: 2.9 gives 2 and 300 gives 256.
    if (!(value >= 1.0f)) {
        return 0;
    }
    return static_cast<int32_t>(std::min(value, kMaxOrbitParticles));
}

void ageTrail(std::vector<OrbitParticle>& trail, double ms, float lifeTime) {
    for (OrbitParticle& particle : trail) {
        particle.time += static_cast<float>(ms);
    }
    // A particle goes as soon as its age reaches lifeTime, so a lifetime of 0 clears the whole
    // trail.
    std::erase_if(trail, [lifeTime](const OrbitParticle& particle) { return particle.time >= lifeTime; });
}

} // namespace

std::vector<AttachedEffectSpec> readAttachedEffectSpecs(const SceneContent& content, const ContentObject& object) {
    std::vector<AttachedEffectSpec> specs;
    for (const TextNode& statement : textNodesOrEmpty(object.properties)) {
        if (!namesEqualIgnoringCase(statement.name, "add") || !firstWordIs(statement, "fx")) {
            continue;
        }
        const ContentClass* fxClass = findClass(content, firstValueOfLast(statement.children, "Name"));
        if (fxClass == nullptr) {
            continue;
        }
        const TextNodeList& classProperties = textNodesOrEmpty(fxClass->properties);
        const TextNode* block = findTypeNode(classProperties, "fx");
        // A missing "circular" property counts as false, so an effect has to ask for the orbit.
        if (block == nullptr || !readPropertyBool(block->children, "circular", false)) {
            continue;
        }
        const std::string event = firstValueOfLast(block->children, "check-event");
        uint8_t blink = 0;
        if (namesEqualIgnoringCase(event, "bonus-invulnerability")) {
            // Blinking needs both an on and an off time above 0. With either missing, blink stays
            // 0 and the event test below drops the statement.
            blink = readPropertyFloat(block->children, "on-timeout", 0.0f) > 0.0f &&
                            readPropertyFloat(block->children, "off-timeout", 0.0f) > 0.0f
                        ? 1
                        : 0;
        }
        if (!namesEqualIgnoringCase(event, "do-fx") && blink == 0) {
            continue;
        }
        AttachedEffectSpec effectEntry;
        effectEntry.fxName = fxClass->body.path;
        effectEntry.fxSequence = sequenceNumber(fxClass->body.sequence);
        // The altitude belongs to the class itself, while the orbit values come from its "fx"
        // block.
        effectEntry.altitude = readPropertyFloat(classProperties, "Altitude", 0.0f);
        effectEntry.count = particleCount(readPropertyFloat(block->children, "count", 1.0f));
        effectEntry.ray = readPropertyFloat(block->children, "ray", 0.0f);
        effectEntry.angularSpeed = readPropertyFloat(block->children, "angular-speed", 0.0f);
        effectEntry.phase = readPropertyFloat(block->children, "phase", 0.0f);
        effectEntry.verticalAmplitude = readPropertyFloat(block->children, "vertical-amplitude", 0.0f);
        effectEntry.verticalPulsation = readPropertyFloat(block->children, "vertical-pulsation", 0.0f);
        effectEntry.verticalPhase = readPropertyFloat(block->children, "vertical-phase", 0.0f);
        effectEntry.onlyWhenVisible = readPropertyBool(block->children, "only-when-visible", false) ? 1 : 0;
        effectEntry.blink = blink;
        // Takes the first "create" statement whose class exists, passing over those that do not
        // resolve. If none does, createdName stays empty and no trail is emitted.
        for (const TextNode& create : classProperties) {
            if (!namesEqualIgnoringCase(create.name, "create")) {
                continue;
            }
            const ContentClass* created = findClass(content, firstValueOfLast(create.children, "Name"));
            if (created == nullptr) {
                continue;
            }
            effectEntry.createdName = created->body.path;
            effectEntry.createdSequence = sequenceNumber(created->body.sequence);
            // The lifetime is a property of the created class; delay and repeat timeout belong to
            // the statement that creates it.
            effectEntry.lifeTime = readPropertyFloat(textNodesOrEmpty(created->properties), "Life-Time", 0.0f);
            effectEntry.delay = readPropertyFloat(create.children, "Delay", 0.0f);
            effectEntry.repeatTimeout = readPropertyFloat(create.children, "Repeat-timeout", 0.0f);
            break;
        }
        specs.push_back(std::move(effectEntry));
    }
    return specs;
}

void OrbitParticleState::reset(const AttachedEffectSpec& effectEntry, std::pair<float, float> position, float altitude) {
    // A negative count would become an enormous size after the cast.
    const size_t count = static_cast<size_t>(std::max(effectEntry.count, 0));
    orbit.assign(count, OrbitParticle{position.first, position.second, altitude + effectEntry.altitude, 0.0f});
    trail.clear();
    clock = 0.0;
    initialised = 1;
    emissionFinished = 0;
    nextEmission = effectEntry.delay;
    // Without a delay the first emission happens here, and nextEmission moves on so that advance
    // does not emit it a second time. A repeat timeout that is not positive makes it the only one.
    if (!(effectEntry.delay > 0.0f) && effectEntry.lifeTime > 0.0f && !effectEntry.createdName.empty()) {
        trail.assign(count, OrbitParticle{position.first, position.second, effectEntry.altitude, 0.0f});
        if (effectEntry.repeatTimeout > 0.0f) {
            nextEmission += effectEntry.repeatTimeout;
        } else {
            emissionFinished = 1;
        }
    }
}

void OrbitParticleState::advance(const AttachedEffectSpec& effectEntry, double ms, double effectClock,
                                 std::pair<float, float> position, float altitude, bool notFiring, float fade) {
    // The first call sets itself up; later changes to the spec's count or delay take effect only
    // after another reset.
    if (initialised == 0) {
        reset(effectEntry, position, altitude);
    }
    // Ageing comes before the emission, so particles added below start at age 0 and are not
    // charged with the time of this call.
    ageTrail(trail, ms, effectEntry.lifeTime);
    clock += ms;
    // Emission is held back only for onlyWhenVisible effects that are not firing and not fully
    // faded in.
    const bool shown = !(effectEntry.onlyWhenVisible != 0 && notFiring && fade < 1.0f);
    // At most one emission happens per call, and the schedule moves by the timeout rather than
    // from the current clock. With delay 100, timeout 50 and steps of 70 ms, emissions fall at
    // 140, 210 and 280 while nextEmission goes to 150, 200 and 250.
    if (emissionFinished == 0 && effectEntry.lifeTime > 0.0f && !effectEntry.createdName.empty() && clock >= nextEmission) {
        if (shown) {
            // The orbit still holds the positions of the previous call, because it is moved only
            // further down.
            for (const OrbitParticle& particle : orbit) {
                if (trail.size() >= kMaxTrailParticles) {
                    break;
                }
                trail.push_back({particle.x, particle.y, effectEntry.onlyWhenVisible != 0 ? altitude : particle.z, 0.0f});
            }
        }
        // The schedule moves on even when nothing was shown, so a single emission that comes due
        // while hidden is used up.
        if (effectEntry.repeatTimeout > 0.0f) {
            nextEmission += effectEntry.repeatTimeout;
        } else {
            emissionFinished = 1;
        }
    }
    const double count = static_cast<double>(orbit.size());
    for (size_t i = 0; i < orbit.size(); ++i) {
        OrbitParticle& particle = orbit[i];
        // Spreads the particles evenly over the circle: with four of them, particle 1 is a quarter
        // turn ahead of particle 0. An empty orbit skips the loop, so count is never 0 here.
        const double a = static_cast<double>(effectEntry.angularSpeed) * effectClock + static_cast<double>(effectEntry.phase) +
                         static_cast<double>(i) * kTwoPi / count;
        const double s = std::sin(a) * static_cast<double>(effectEntry.ray);
        const double c = std::cos(a) * static_cast<double>(effectEntry.ray);
        // The x factor is twice the y factor, which flattens the circle into an ellipse twice as
        // wide as high. With ray 100 and angle 0 the offset is about -89.4 in x and +44.7 in y.
        particle.x = static_cast<float>((s - c) * 0.8944271802902222 + static_cast<double>(position.first));
        particle.y = static_cast<float>((c + s) * 0.4472135901451111 + static_cast<double>(position.second));
        if (effectEntry.verticalAmplitude != 0.0f) {
            const double v = std::sin(static_cast<double>(effectEntry.verticalPulsation) * effectClock +
                                      static_cast<double>(effectEntry.verticalPhase)) *
                             static_cast<double>(effectEntry.verticalAmplitude);
            // The swing is cut to whole units towards zero before the altitude is added. Without
            // an amplitude, only onlyWhenVisible effects follow the altitude; others keep the z
            // that reset gave them.
            particle.z = static_cast<float>(std::trunc(v) + static_cast<double>(altitude));
        } else if (effectEntry.onlyWhenVisible != 0) {
            particle.z = altitude;
        }
        particle.time = static_cast<float>(clock);
    }
}

} // namespace kavel
