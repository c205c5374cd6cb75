/*
 * Fills an actor's generator entries from the "type" "generator" blocks of its object and decides
 * whether the actor starts visible. A first pass reads the settings from the object's properties;
 * a second goes over the object's own source statements and sets only the first wait. The two
 * passes are joined by block order, so the nth source block belongs to the nth entry.
 */
#include "content/property_readers.h"
#include "world/content_readings/classification.h"
#include "world/content_readings/content_numbers.h"
#include "world/game_world.h"

#include <string>

namespace kavel {

namespace {

// The check for words comes first because front() on an empty list is undefined.
bool isGeneratorBlock(const TextNode& node) {
    return !node.words.empty() && namesEqualIgnoringCase(node.name, "type") &&
           namesEqualIgnoringCase(node.words.front(), "generator");
}

} // namespace

void GameWorld::configureGenerator(ActorState& actor, const ContentObject& object) {
    actor.generatorEntries.clear();
    actor.generatorConfigured = true;
    for (const TextNode& node : textNodesOrEmpty(object.properties)) {
        if (!isGeneratorBlock(node)) {
            continue;
        }
        const TextNodeList& block = node.children;
        GeneratorEntry entry;
        const ContentClass* product =
            content != nullptr ? findClass(*content, propertyValueOr(block, "Product", std::string())) : nullptr;
        // Index 0 is also a real class index, so productFound is what tells an unknown product
        // from class 0.
        entry.productFound = product != nullptr;
        entry.product = product != nullptr ? product->index : 0;
        entry.maxBirths = truncateToInt32(readPropertyFloat(block, "Max-births", 0.0f));
        entry.birthCount = truncateToInt32(readPropertyFloat(block, "Birth-count", 0.0f));
        entry.birthDelayMs = readPropertyFloat(block, "Birth-delay", 0.0f);
        entry.birthDurationMs = readPropertyFloat(block, "Birth-duration", 0.0f);
        entry.stressable = readPropertyBool(block, "Stressable", false);
        entry.birthPhase = readPropertyBool(block, "Active", false);
        entry.stablePopulation = readPropertyBool(block, "Stable-population", false);
        actor.generatorEntries.push_back(entry);
    }

    // The first wait is the "Birth-delay" written on the object itself, not the class's.
    size_t block = 0;
    for (const TextNode& node : object.source.children) {
        if (!isGeneratorBlock(node)) {
            continue;
        }
        // Without its own "Birth-delay" the entry keeps the default timer, and source blocks
        // beyond the last entry are ignored.
        if (block < actor.generatorEntries.size() && findLastNode(node.children, "Birth-delay") != nullptr) {
            actor.generatorEntries[block].timerMs = readPropertyFloat(node.children, "Birth-delay", 0.0f);
        }
        // Blocks without a delay count too: if only the second source block has one, of 800, it
        // must reach entry 1, not entry 0.
        ++block;
    }

    // An actor without generators keeps its visibility. Otherwise one active entry is enough,
    // provided the actor is alive and has a positive size.
    if (!actor.generatorEntries.empty()) {
        bool birthing = false;
        for (const GeneratorEntry& entry : actor.generatorEntries) {
            birthing = birthing || entry.birthPhase;
        }
        actor.visible = actor.alive && actor.bodySize > 0.0f && birthing;
    }
}

} // namespace kavel
