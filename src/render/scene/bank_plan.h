#pragma once

// Which GAF banks a level needs and which of their sequences, so that a bank is decoded whole only
// where the game may play any of its sequences; and the classes whose banks serve as effects.

#include "content/content_model.h"
#include "content/fnv1a.h"
#include "content/gaf.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace kavel {

inline constexpr uint32_t kDirectionBlockLength = 24;

struct BankUse {
    bool wholeBank = false;
    std::set<int32_t> sequences;       // 1-based single sequences to decode
    std::set<int32_t> directionStarts; // first sequences of 24-sequence direction blocks
};

// Keyed by normalised bank path; keys compare byte-wise.
using BankPlan = std::map<std::string, BankUse>;

inline const char* const kTimeWarpBankPath = "common/data/object/fx/time-warp.gaf";

void planClassBanks(BankPlan& plan, const ContentClass& cls, bool playerObject);
void planObjectBanks(BankPlan& plan, const ContentObject& object, bool playerObject);
// Every class, every placed object (the player's whole), then sequence 1 of the time warp.
BankPlan collectBankRequests(const SceneContent& content);
// One flag per sequence of the headers: which ones a decode keeps.
std::vector<bool> bankKeepMask(const BankUse& use, const GafAnimation& headers);

// The classes whose banks are decoded after loading: the placed ones, weapons, items and ammunition,
// the named effects, and every class named inside their property trees. One flag per class.
std::vector<bool> collectEffectClasses(const SceneContent& content);

struct ClassNameHash {
    size_t operator()(const std::string& name) const { return static_cast<size_t>(fnv1a64(kFnv1a64Offset, name)); }
};
// Lower-case class name to class index; the first class of a name keeps it.
using ClassNameMap = std::unordered_map<std::string, uint32_t, ClassNameHash>;
ClassNameMap buildClassNameMap(const SceneContent& content);

// The marked classes as flags and as the order they were marked in.
struct ClassMarker {
    std::vector<bool> marked;
    std::vector<uint32_t> order;
};

// Sets the flag and appends the index; an index beyond the flags or already marked is ignored.
void markClassUsed(ClassMarker& marker, uint32_t index);
// Every value, then every word, of every statement (depth first) that names a class marks it.
void collectReferencedClasses(const ClassNameMap& names, ClassMarker& marker, const TextNodeList& nodes);

} // namespace kavel
