#include "world/content_readings/vital_ceilings.h"

#include "content/content_model.h"
#include "content/property_readers.h"
#include "world/content_readings/classification.h"
#include "world/content_readings/property_lookups.h"
#include "world/game_world.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace kavel {

float startingVital(const TextNodeList& properties, std::string_view name, float fromClass) {
    const TextNode* node = findLastNode(properties, name);
    if (node == nullptr) {
        return fromClass;
    }
    if (node->kind == TextNode::kAssignment) {
        return readPropertyFloat(properties, name, fromClass);
    }
    return node->kind == TextNode::kBlock ? readPropertyFloat(node->children, "Initial", fromClass) : fromClass;
}

namespace {

// Gains stop at the class's maxima; only a placement's starting value goes above them.
VitalCeilings ceilingsOf(const TextNodeList& classProperties, const TextNodeList& placement) {
    const TextNodeList& energyBlock = findBlockChildren(classProperties, "Energy");
    const TextNodeList& shieldBlock = findBlockChildren(classProperties, "Shield");
    const float energy = readPropertyFloat(energyBlock, "Initial", 1.0f);
    const float shield = readPropertyFloat(shieldBlock, "Initial", 0.0f);
    VitalCeilings ceilings;
    ceilings.energy = std::max({energy, readPropertyFloat(energyBlock, "Max", energy),
                                startingVital(placement, "Energy", energy)});
    ceilings.shield = std::max({shield, readPropertyFloat(shieldBlock, "Max", shield),
                                startingVital(placement, "Shield", shield)});
    return ceilings;
}

VitalCeilings higher(const VitalCeilings& a, const VitalCeilings& b) {
    return {std::max(a.energy, b.energy), std::max(a.shield, b.shield)};
}

} // namespace

VitalCeilings slotVitalCeilings(const GameWorld& world, const ContentObject& object, uint64_t slot, bool isPlayer) {
    const SceneContent& content = *world.content;
    const TextNodeList& classProperties = object.classIndex < content.classes.size()
                                              ? textNodesOrEmpty(content.classes[object.classIndex].properties)
                                              : textNodesOrEmpty(nullptr);
    // A slot beyond the loaded objects holds a spawn, which takes its class's list, or a body come
    // back from another level, which keeps no placement of this level.
    const TextNodeList& placement = slot < world.loadedObjectProperties.size()
                                        ? textNodesOrEmpty(world.loadedObjectProperties[slot])
                                        : classProperties;
    VitalCeilings ceilings = ceilingsOf(classProperties, placement);
    if (isPlayer) {
        ceilings.energy = std::max(ceilings.energy, world.difficulty.playerNrjMax);
        ceilings.shield = std::max(ceilings.shield, world.difficulty.playerShieldMax);
    }
    return ceilings;
}

VitalCeilings carriedVitalCeilings(const GameWorld& world, const HeldItem& item) {
    const ContentClass* cls = world.content != nullptr ? findClass(*world.content, item.className) : nullptr;
    if (cls == nullptr) {
        // It cannot come back to the map here; wherever it does, that slot's ceilings hold it.
        constexpr float kNone = std::numeric_limits<float>::infinity();
        return {kNone, kNone};
    }
    // Its own list holds the statements of the class it was picked up as, with that placement's
    // joined in, unless the placement's own replaced them.
    const TextNodeList& own = textNodesOrEmpty(item.object.properties);
    return higher(ceilingsOf(textNodesOrEmpty(cls->properties), own), ceilingsOf(own, own));
}

bool vitalsWithin(const ActorState& actor, const VitalCeilings& ceilings) {
    return actor.energy <= ceilings.energy && actor.energyMax <= ceilings.energy && actor.shield <= ceilings.shield &&
           actor.shieldMax <= ceilings.shield;
}

void holdVitalsWithin(ActorState& actor, const VitalCeilings& ceilings) {
    actor.energy = std::min(actor.energy, ceilings.energy);
    actor.energyMax = std::min(actor.energyMax, ceilings.energy);
    actor.shield = std::min(actor.shield, ceilings.shield);
    actor.shieldMax = std::min(actor.shieldMax, ceilings.shield);
}

} // namespace kavel
