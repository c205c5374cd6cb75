/*
 * Turns "create" statements into lists of timed entries, one kind held by actors and one by
 * projectiles. A statement becomes an entry only if it names a known class, passes that list's
 * launch test and has a finite offset; only a failed launch test notes a diagnostic. Actor entries
 * also record which property they came from, and resumeCreateStatements recovers that link by
 * configuring a scratch actor and comparing the two lists by position. A projectile can take over
 * the timing held by the actor that carries it, whose own list is then emptied. Nothing is spawned
 * here: the entries only hold class, place and timing.
 */
#include "world/setup/create_commands.h"

#include "content/property_readers.h"
#include "world/setup/class_physics.h"
#include "world/content_readings/classification.h"
#include "world/content_readings/content_numbers.h"
#include "world/game_world.h"
#include "world/records/state_ranges.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace kavel {

namespace {

// The parts of a "create" statement that both lists read.
struct CreateStatement {
    const ContentClass* created = nullptr;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
};

bool isCreateStatement(const TextNode& node) {
    return namesEqualIgnoringCase(node.name, "create");
}

// Null when no class matches the statement's "Name"; both list builders then drop the statement
// without a diagnostic.
const ContentClass* createdClass(const SceneContent& content, const TextNode& statement) {
    return findClass(content, propertyValueOr(statement.children, "Name", std::string()));
}

// Values 1 and 2 of the last "Offset", 0 when missing or unreadable; empty when one is not finite.
std::optional<std::pair<float, float>> readOffset(const TextNode& statement) {
    // The last "Offset" wins and each value falls back on its own: a lone 12 gives (12, 0), no
    // node gives (0, 0).
    const TextNode* offset = findLastNode(statement.children, "Offset");
    float values[2] = {0.0f, 0.0f};
    if (offset != nullptr) {
        for (size_t i = 0; i < 2 && i < offset->values.size(); ++i) {
            values[i] = parseLeadingFloat(offset->values[i]).value_or(0.0f);
        }
    }
    // A value that parses can still be infinite or NaN, and it would spread into sums such as the
    // trail start, so the callers drop the whole statement.
    if (!std::isfinite(values[0]) || !std::isfinite(values[1])) {
        return std::nullopt;
    }
    return std::make_pair(values[0], values[1]);
}

// "Distance" has to equal 0 exactly, so a negative one counts as a launch request too.
bool asksNoLaunch(const TextNodeList& children) {
    return !readPropertyBool(children, "Random-dir", false) && !readPropertyBool(children, "Set-speed", false) &&
           readPropertyFloat(children, "Distance", 0.0f) == 0.0f;
}

} // namespace

// The order of the tests matters: ammunition is refused even if it is also an explosion part, and
// an explosion part is accepted before the statement's launch modifiers are looked at.
bool isOrdinaryCreateSupported(const ContentClass& created, const TextNode& statement) {
    const TextNodeList& properties = textNodesOrEmpty(created.properties);
    if (findTypeNode(properties, "ammo") != nullptr) {
        return false;
    }
    if (isLaunchedExplosionPart(created)) {
        return true;
    }
    if (behavioursInclude(created.behaviours, "fixed")) {
        // "Speed-max" comes from the created class, while "Dir" and the launch modifiers come from
        // the statement.
        return readPropertyFloat(properties, "Speed-max", 0.0f) == 0.0f && asksNoLaunch(statement.children) &&
               propertyValueOr(statement.children, "Dir", std::string()).empty();
    }
    return false;
}

// Rebuilds the list from nothing, so calling it again does not double the entries. The actor
// counts as configured even without content, with an empty list. `resume` is for an actor that
// already has an age: it moves timings that have passed, where a plain call leaves each entry due
// at its "Delay".
void GameWorld::configureOrdinaryCreate(ActorState& actor, const ContentObject& object, bool resume) {
    actor.createEntries.clear();
    actor.createConfigured = true;
    if (content == nullptr) {
        return;
    }
    const TextNodeList& properties = textNodesOrEmpty(object.properties);
    // The index counts all properties, not only the create statements: if the first accepted one
    // is property 3, entry 0 stores statementIndex 3.
    for (size_t statementIndex = 0; statementIndex < properties.size(); ++statementIndex) {
        const TextNode& statement = properties[statementIndex];
        if (!isCreateStatement(statement)) {
            continue;
        }
        const ContentClass* created = createdClass(*content, statement);
        if (created == nullptr) {
            continue;
        }
        if (!isOrdinaryCreateSupported(*created, statement)) {
            const std::string creator =
                object.classIndex < content->classes.size() ? content->classes[object.classIndex].name : std::string();
            noteDiagnosticOnce(object.classIndex, "ordinary CREATE launch modifiers not implemented: " + creator);
            continue;
        }
        const std::optional<std::pair<float, float>> offset = readOffset(statement);
        if (!offset) {
            continue;
        }
        CreateEntry entry;
        entry.classIndex = created->index;
        entry.offsetX = offset->first;
        entry.offsetY = offset->second;
        // Both times drop their fraction, so a "Delay" of 250.9 is due at 250.
        entry.dueMs = std::trunc(readPropertyFloat(statement.children, "Delay", 0.0f));
        entry.repeatMs = std::trunc(readPropertyFloat(statement.children, "Repeat-timeout", 0.0f));
        entry.atCurrentPosition = readPropertyBool(statement.children, "At-current-position", false);
        entry.trailStep = readPropertyFloat(statement.children, "Trail-step", 0.0f);
        entry.statementIndex = static_cast<uint32_t>(statementIndex);
        // A due time already reached restarts from the current age, not from the original rhythm:
        // with "Delay" 500, "Repeat-timeout" 200 and age 1350, the next is due at 1550, not 1500.
        if (resume && actor.ageMs >= static_cast<double>(entry.dueMs)) {
            if (entry.repeatMs > 0.0f) {
                entry.dueMs = static_cast<float>(static_cast<double>(entry.repeatMs) + actor.ageMs);
            } else {
                // A spent one-shot is still added below, marked done, so entry positions do not
                // depend on the actor's age; resumeCreateStatements pairs entries by position.
                entry.done = true;
            }
        }
        actor.createEntries.push_back(entry);
    }
}

// Returns early when each entry already knows its statement, which also covers an empty list.
void resumeCreateStatements(GameWorld& world, ActorState& actor, const ContentObject& object) {
    if (std::none_of(actor.createEntries.begin(), actor.createEntries.end(),
                     [](const CreateEntry& e) { return e.statementIndex == kNoCreateStatement; })) {
        return;
    }
    // A stored entry does not keep its statement: a fresh configuration of the object gives it.
    ActorState scratch;
    // The age only shapes the scratch timings. Just the class and statement index are read back,
    // so the stored due times and done marks stay as they were.
    scratch.ageMs = actor.ageMs;
    world.configureOrdinaryCreate(scratch, object, true);
    for (size_t e = 0; e < actor.createEntries.size() && e < scratch.createEntries.size(); ++e) {
        CreateEntry& entry = actor.createEntries[e];
        // Position alone is not proof of a match. If the class at that position differs, the entry
        // keeps kNoCreateStatement.
        if (entry.statementIndex == kNoCreateStatement && scratch.createEntries[e].classIndex == entry.classIndex) {
            entry.statementIndex = scratch.createEntries[e].statementIndex;
        }
    }
}

// Builds the projectile's list from its class and its current age. With `adoptCarrier`, matching
// entries of the carrier then replace the due time and done mark worked out here; a statement
// without a match keeps its own.
void GameWorld::configureProjectileCreate(Projectile& projectile, bool adoptCarrier) {
    projectile.createEntries.clear();
    if (content == nullptr || projectile.classIndex >= content->classes.size()) {
        return;
    }
    ActorState* carrier = nullptr;
    if (adoptCarrier && projectile.carrier && *projectile.carrier < actors.size()) {
        carrier = &actors[*projectile.carrier];
    }
    // Marks carrier entries already taken, so two identical statements adopt two different timings
    // instead of sharing the first.
    std::vector<bool> used(carrier != nullptr ? carrier->createEntries.size() : 0, false);

    for (const TextNode& statement : textNodesOrEmpty(content->classes[projectile.classIndex].properties)) {
        if (!isCreateStatement(statement)) {
            continue;
        }
        const ContentClass* created = createdClass(*content, statement);
        if (created == nullptr) {
            continue;
        }
        // Narrower than the ordinary list: a launched explosion part is refused here unless it is
        // also "fixed".
        if (!behavioursInclude(created->behaviours, "fixed") || !asksNoLaunch(statement.children)) {
            noteDiagnosticOnce(projectile.classIndex,
                               "projectile CREATE launch modifiers not implemented: " + created->name);
            continue;
        }
        const std::optional<std::pair<float, float>> offset = readOffset(statement);
        if (!offset) {
            continue;
        }
        ProjectileCreateEntry entry;
        entry.classIndex = created->index;
        entry.offsetX = offset->first;
        entry.offsetY = offset->second;
        const float delay = readPropertyFloat(statement.children, "Delay", 0.0f);
        const float repeat = readPropertyFloat(statement.children, "Repeat-timeout", 0.0f);
        // A negative or NaN delay fails the comparison and becomes 0.
        entry.dueMs = delay > 0.0f ? delay : 0.0f;
        entry.repeatMs = state_ranges::clampCreateRepeat(repeat);
        entry.atCurrentPosition = readPropertyBool(statement.children, "At-current-position", false);
        // A step of 0 or below lays no trail.
        entry.trailStep = state_ranges::clampTrailStep(readPropertyFloat(statement.children, "Trail-step", 0.0f));
        // Only a projectile of age 0 records its trail start here, as later its position is no
        // longer the launch point. The sum is truncated, not its parts: offset 3.5 and x 10.75
        // give 14, not 13.
        if (entry.trailStep > 0.0f && entry.atCurrentPosition && projectile.ageMs == 0.0f) {
            entry.trailX = std::trunc(entry.offsetX + projectile.x);
            entry.trailY = std::trunc(entry.offsetY + projectile.y);
            entry.trailSet = true;
        }
        // Strictly greater, so a new projectile with no delay (age 0, due 0) keeps its entry
        // pending instead of having it marked done.
        if (projectile.ageMs > entry.dueMs) {
            if (entry.repeatMs > 0.0f) {
                entry.dueMs = entry.repeatMs + projectile.ageMs;
            } else {
                entry.done = true;
            }
        }
        if (carrier != nullptr) {
            for (size_t i = 0; i < carrier->createEntries.size(); ++i) {
                const CreateEntry& held = carrier->createEntries[i];
                // Carrier entries have no link to this statement, so class, offset, repeat and
                // position mode identify them. The first unused match wins.
                if (!used[i] && held.classIndex == entry.classIndex && held.offsetX == entry.offsetX &&
                    held.offsetY == entry.offsetY && held.repeatMs == entry.repeatMs &&
                    held.atCurrentPosition == entry.atCurrentPosition) {
                    entry.dueMs = held.dueMs;
                    entry.done = held.done;
                    used[i] = true;
                    break;
                }
            }
        }
        projectile.createEntries.push_back(entry);
    }
    // The timing now lives on the projectile.
    if (carrier != nullptr) {
        carrier->createEntries.clear();
    }
}

} // namespace kavel
