#pragma once

// What an object is, from its content: kind codes, type words, vehicle types, the enemy test and
// the lookup of a class by name.

#include "content/content_model.h"
#include "content/property_readers.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

// The kind code stored on each actor. Codes 1 to 15 are not used.
enum class ActorKind : int32_t {
    None = 0,
    Ammo = 16,
    Fx = 17,
    Item = 18,
    Lift = 19,
    Gate = 20,
    Thing = 21,
    Cop = 22,
    StaticGen = 23,
    PlayerVehicle = 24,
    Walker = 25,
    Burner = 26,
    Jeep = 27,
    Roller = 28,
    Heli = 29,
    Turret = 30,
    Spider = 31,
    Tank = 32,
};

// The type words of codes 16 to 32, in code order.
inline constexpr std::string_view kActorKindTypeWords[] = {"ammo",   "fx",        "item",   "lift",   "gate",   "thing",
                                                           "cop",    "staticgen", "kavel",  "walker", "burner", "jeep",
                                                           "roller", "heli",      "turret", "spider", "tank"};
inline constexpr int32_t kFirstTypedActorKind = 16;

inline constexpr std::string_view kVehicleTypeWords[] = {"cop",    "staticgen", "kavel",  "walker", "burner", "jeep",
                                                         "roller", "heli",      "turret", "spider", "tank"};

// The kind of a lower-case type word: its code from the table, 24 for "player", otherwise None.
ActorKind actorKindOfTypeWord(std::string_view typeWord);

// First class whose name equals name ignoring ASCII case, or null.
const ContentClass* findClass(const SceneContent& content, std::string_view name);
// Lower-case "Sub-type", else the folder of the body GAF file, else "".
std::string objectTypeWord(const ContentObject& object);
std::string objectSubType(const ContentObject& object);
bool isVehicleTypeWord(std::string_view typeWord);
bool isVehicleType(const ContentObject& object);
// word is lower case.
bool behavioursInclude(const std::vector<std::string>& behaviours, std::string_view word);
// Values of the last statement of that name joined with single blanks, or "".
std::string joinedValuesOf(const TextNodeList& list, std::string_view name);
// Whether a Seeker or Tracker behaviour aims, through its "type" block's "Target", at a class
// carrying the Player behaviour. Whatever is itself the player never targets the player.
bool targetsPlayer(const TextNodeList& properties, const std::vector<std::string>& behaviours,
                   const SceneContent& content);
// The enemy flag of an actor: a vehicle that targets the player, or a static generator with a
// product that does.
bool huntsPlayer(const ContentObject& object, const SceneContent& content);

} // namespace kavel
