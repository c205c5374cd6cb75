#pragma once

// An actor's behaviour from its content words and parameter blocks, and the release of what the
// ordinary enemy AI holds in the navigation graph. The configuration itself and the release of an
// actor's AI are GameWorld members.

#include "ai/navigation/navigation_graph.h"
#include "content/content_model.h"
#include "world/content_readings/difficulty.h"
#include "world/records/actor_state.h"
#include "world/records/behaviour_config.h"
#include "world/records/enemy_ai_state.h"

#include <optional>
#include <string_view>

namespace kavel {

// The behaviour words of the object and the settings of their blocks.
BehaviourConfig parseBehaviourConfig(const ContentObject& object, const SceneContent& content);

// The first "type" statement of the object's properties whose first word is the word, both ASCII
// case-insensitive; null when none.
const TextNode* findBehaviourBlock(const ContentObject& object, std::string_view word);
// The first value of the block's last child of that key when it is a finite number over the whole
// text; the fallback otherwise, and for a null block.
float readBlockFloat(const TextNode* block, std::string_view key, float fallback);
// The first two values of the block's last child of that key, each read as a leading number; the
// fallback when there are fewer than two, either is negative or either is not finite.
ContentPosition readBlockPosition(const TextNode* block, std::string_view key, ContentPosition fallback);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Empties the route state.
void initEnemyRouteState(NativeEnemyRouteState& state);
// Takes the route's own probes out of the graph, last first: those of the planned route when one is
// held, else the reservation list.
void removeRouteReservations(NativeNavGraph& graph, const NativeEnemyRouteState& state);
// Takes the probes of every saved copy out of the graph and forgets the copies.
void dropSavedRoutes(NativeNavGraph& graph, NativeEnemyRouteState& state);
// Frees the reservations of the actor's AI block (when the graph is built), then the block.
void releaseEnemyAIBlock(std::optional<NativeNavGraph>& graph, ActorState& actor);

// The ordinary enemy AI's settings of the actor, from its behaviour, vehicle kind and content:
// disabled (and otherwise default) when the actor does not qualify. True when enabled. Touches
// neither the AI block nor the graph.
bool deriveEnemySettings(ActorState& actor, const ContentObject& object, const DifficultySettings& difficulty);
// The AI block as the settings ask: released (its reservations leave the graph) when they are
// disabled or the actor is gone, made afresh when missing, kept otherwise. A block made while
// restoring resumes the patrol the movement step kept.
void placeEnemyAIBlock(std::optional<NativeNavGraph>& graph, ActorState& actor, bool restoring);

} // namespace kavel
