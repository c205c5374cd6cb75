/*
 * Works out which sequences of which GAF banks have to be decoded, and which classes serve as
 * effects. collectBankRequests merges the body and shadow references of classes and placed objects
 * into one plan keyed by bank path, and bankKeepMask turns one entry of it into flags once the
 * bank's sequence count is known. Separately, collectEffectClasses starts from placed, typed and
 * named classes and follows the class names in their properties until no new class turns up.
 * ClassMarker drives that search, as both its result and its work list.
 */
#include "render/scene/bank_plan.h"

#include "content/content_values.h"
#include "content/property_readers.h"
#include "world/infrastructure/actor_pool.h"

#include <array>
#include <string_view>

namespace kavel {
namespace {

// Type words whose banks hold only the sequences they name.
bool namesOnlyItsSequences(const std::string& typeWord) {
    return typeWord == "fx" || typeWord == "item" || typeWord == "ammo" || typeWord == "thing";
}

void planReferences(BankPlan& plan, const TextNodeList& properties, const GafSequenceRef& body,
                    const GafSequenceRef& shadow, bool playerObject) {
    // A bank is taken whole unless the object is not the player's and its type is one of the four
    // above.
    bool whole = true;
    if (!playerObject && namesOnlyItsSequences(readSubType(properties, body.path))) {
        // Gates and lifts play sequences nobody names: their whole bank.
        whole = findTypeNode(properties, "gate") != nullptr || findTypeNode(properties, "lift") != nullptr;
    }
    for (const GafSequenceRef* ref : {&body, &shadow}) {
        // Sequence 0 names no picture: it asks for nothing, and above all not for a shared bank whole.
        if (ref->path.empty() || ref->sequence == 0) {
            continue;
        }
        // Normalising the path lets different spellings of one bank share an entry.
        BankUse& use = plan[normalizeResourcePath(ref->path)];
        // Once a reference wants the whole bank it stays whole, whatever order the references come
        // in.
        use.wholeBank = use.wholeBank || whole;
        use.sequences.insert(ref->sequence);
        // A reference is entered both as a single sequence and as a possible block start;
        // bankKeepMask decides whether a block fits.
        use.directionStarts.insert(ref->sequence);
    }
}

// Property text is mostly not a class name, so a failed lookup is normal and ignored. The text is
// lowered because the map's keys are.
void markByName(const ClassNameMap& names, ClassMarker& marker, const std::string& text) {
    const auto found = names.find(lowerCopy(text));
    if (found != names.end()) {
        markClassUsed(marker, found->second);
    }
}

// Looks at all "type" statements, since a tree may hold several, but compares only the first word
// of each.
bool hasTypeStatement(const TextNodeList& properties, std::string_view word) {
    for (const TextNode& node : properties) {
        if (namesEqualIgnoringCase(node.name, "type") && !node.words.empty() &&
            namesEqualIgnoringCase(node.words.front(), word)) {
            return true;
        }
    }
    return false;
}

// Starting points for the search in addition to what the level's own statements name. Names the
// content does not define are skipped by markByName.
constexpr std::array<std::string_view, 17> kNamedEffectClasses = {
    "Water-Splash",           "Bullet-Ground-Impact",   "Explosion",
    "Shock-Wave",             "Flipper-Bong-Up-Left",   "Flipper-Bong-Up-Right",
    "Flipper-Bong-Down-Left", "Flipper-Bong-Down-Right", "No-Inertia-Control-FX-1",
    "Invulnerability-FX-1",   "Invulnerability-FX-2",   "Invulnerability-FX-3",
    "Invulnerability-FX-4",   "Invulnerability-FX-5",   "Touch-And-Destroy-FX-1",
    "Touch-And-Destroy-FX-2", "Touch-And-Destroy-FX-3",
};

} // namespace

void planClassBanks(BankPlan& plan, const ContentClass& cls, bool playerObject) {
    planReferences(plan, textNodesOrEmpty(cls.properties), cls.body, cls.shadow, playerObject);
}

void planObjectBanks(BankPlan& plan, const ContentObject& object, bool playerObject) {
    planReferences(plan, textNodesOrEmpty(object.properties), object.body, object.shadow, playerObject);
}

BankPlan collectBankRequests(const SceneContent& content) {
    BankPlan plan;
    for (const ContentClass& cls : content.classes) {
        planClassBanks(plan, cls, false);
    }
    for (const ContentObject& object : content.objects) {
        planObjectBanks(plan, object, content.playerObject && *content.playerObject == object.index);
    }
    // Adds a single sequence without a direction block, and leaves wholeBank as any earlier
    // reference set it. The constant is used as the key unchanged, so it must be in normalised
    // form to meet those references.
    plan[kTimeWarpBankPath].sequences.insert(1);
    return plan;
}

std::vector<bool> bankKeepMask(const BankUse& use, const GafAnimation& headers) {
    const size_t count = headers.sequences.size();
    // With wholeBank set all flags start true and the loops below change nothing.
    std::vector<bool> keep(count, use.wholeBank);
    for (const int32_t s : use.sequences) {
        // Sequences are 1-based and the flags 0-based; numbers outside the bank are ignored.
        if (s >= 1 && static_cast<size_t>(s) <= count) {
            keep[static_cast<size_t>(s) - 1] = true;
        }
    }
    for (const int32_t s : use.directionStarts) {
        // A block counts only if all 24 sequences exist. In a bank of 30, start 5 ends at 28 and
        // keeps flags 4 to 27; start 8 would end at 31, so only sequence 8 itself is kept by the
        // loop above.
        if (s >= 1 && static_cast<size_t>(s) + kDirectionBlockLength - 1 <= count) {
            for (size_t i = 0; i < kDirectionBlockLength; ++i) {
                keep[static_cast<size_t>(s) - 1 + i] = true;
            }
        }
    }
    return keep;
}

ClassNameMap buildClassNameMap(const SceneContent& content) {
    ClassNameMap names;
    names.reserve(content.classes.size());
    for (size_t i = 0; i < content.classes.size(); ++i) {
        // emplace leaves an existing key alone, which is what lets the first class of a name win.
        names.emplace(lowerCopy(content.classes[i].name), static_cast<uint32_t>(i));
    }
    return names;
}

void markClassUsed(ClassMarker& marker, uint32_t index) {
    // An index enters order at most once, so the walk in collectEffectClasses ends even when
    // classes name each other in a circle.
    if (index >= marker.marked.size() || marker.marked[index]) {
        return;
    }
    marker.marked[index] = true;
    marker.order.push_back(index);
}

void collectReferencedClasses(const ClassNameMap& names, ClassMarker& marker, const TextNodeList& nodes) {
    // A statement's own name is not looked up, only its values, words and children.
    for (const TextNode& node : nodes) {
        for (const std::string& value : node.values) {
            markByName(names, marker, value);
        }
        for (const std::string& word : node.words) {
            markByName(names, marker, word);
        }
        collectReferencedClasses(names, marker, node.children);
    }
}

std::vector<bool> collectEffectClasses(const SceneContent& content) {
    const ClassNameMap names = buildClassNameMap(content);
    ClassMarker marker;
    // The flags must be sized before anything is marked, because markClassUsed ignores indices
    // beyond them.
    marker.marked.assign(content.classes.size(), false);
    for (const ContentObject& object : content.objects) {
        // An object whose index matches no class still has its own properties searched.
        if (object.classIndex < content.classes.size()) {
            markClassUsed(marker, object.classIndex);
        }
        collectReferencedClasses(names, marker, textNodesOrEmpty(object.properties));
    }
    for (size_t i = 0; i < content.classes.size(); ++i) {
        const TextNodeList& properties = textNodesOrEmpty(content.classes[i].properties);
        if (hasTypeStatement(properties, "weapon") || hasTypeStatement(properties, "item") ||
            hasTypeStatement(properties, "ammo")) {
            markClassUsed(marker, static_cast<uint32_t>(i));
        }
    }
    for (const std::string_view name : kNamedEffectClasses) {
        markByName(names, marker, std::string(name));
    }
    // The list grows while it is walked: a class named by a marked class is scanned in turn.
    for (size_t i = 0; i < marker.order.size(); ++i) {
        const uint32_t index = marker.order[i];
        collectReferencedClasses(names, marker, textNodesOrEmpty(content.classes[index].properties));
    }
    return marker.marked;
}

} // namespace kavel
