/*
 * Fills a SceneRenderer with decoded banks, orbit slots and per-object display values. load stores
 * the reader and the bank plan, runs sync, then decodes the time warp and orbit banks;
 * loadEffectBanks later adds to the same map through the reader that load stored. Both reach the
 * data through decodeBank, which consults the plan to decide how much of a bank to decode. Banks
 * are shared by normalized path, so users of one path get one decoded copy.
 */
#include "content/property_readers.h"
#include "render/scene/scene_banks.h"
#include "render/scene/scene_renderer.h"
#include "world/infrastructure/actor_pool.h"
#include "world/interactions/surprises.h"

#include <cstdlib>
#include <set>
#include <string_view>

namespace kavel {
namespace {

constexpr std::string_view kTimeWarpError = "cannot decode Time Warp effect";

// Slots 0 to 8 map to three families: slot 5 gives "Invulnerability-FX-5", slot 6 starts the last
// family at "Touch-And-Destroy-FX-1" and slot 8 ends it at 3.
std::string orbitSlotClassName(size_t slot) {
    if (slot == 0) {
        return "No-Inertia-Control-FX-1";
    }
    if (slot <= 5) {
        return "Invulnerability-FX-" + std::to_string(slot);
    }
    return "Touch-And-Destroy-FX-" + std::to_string(slot - 5);
}

} // namespace

// The pointer stays good while other banks are added, because map entries do not move; erasing the
// entry ends it. A failed decode inserts nothing, so the next call for that path reads it again.
SceneBank* findOrDecodeBank(SceneRenderer& scene, const std::string& path) {
    const std::string key = normalizeResourcePath(path);
    const auto found = scene.banks.find(key);
    if (found != scene.banks.end()) {
        return &found->second;
    }
    SceneBank bank;
    if (!scene.decodeBank(path, bank.animation)) {
        return nullptr;
    }
    bank.textures.assign(bank.animation.images.size(), 0);
    return &scene.banks.emplace(key, std::move(bank)).first->second;
}

// Matches by address, not by content: a copy of a bank's animation finds nothing. The result
// points at the map's own key and lives as long as that entry.
const std::string* bankKeyOf(const SceneRenderer& scene, const GafAnimation* animation) {
    for (const auto& [key, bank] : scene.banks) {
        if (&bank.animation == animation) {
            return &key;
        }
    }
    return nullptr;
}

// The valid flag makes the first call read even when the list equals the default source. Every
// value is reset before reading, so a property absent from the new list falls back to its default
// instead of keeping the old list's value.
const ObjectDisplayCache& ObjectDisplayCache::refresh(const SharedTextNodes& properties) {
    if (valid && source == properties) {
        return *this;
    }
    source = properties;
    valid = true;
    altitude = 0.0f;
    altitudeChecked = 0.0f;
    thrustMax = 0.0f;
    useDeltaPacking = false;
    const TextNodeList& list = textNodesOrEmpty(properties);
    if (const TextNode* node = findLastNode(list, "Altitude"); node != nullptr && !node->values.empty()) {
        altitude = std::strtof(node->values.front().c_str(), nullptr);
    }
    altitudeChecked = readPropertyFloat(list, "Altitude", 0.0f);
    if (const TextNode* thrust = findLastNode(list, "Thrust")) {
        thrustMax = readPropertyFloat(thrust->children, "Max", 0.0f);
    }
    useDeltaPacking = readPropertyBool(list, "Use-delta-packing", false);
    return *this;
}

// The reference points into objectDisplay, so a later call with a higher index can grow the vector
// and invalidate it. Index 7 with three entries grows it to eight.
const ObjectDisplayCache& SceneRenderer::renderInfoForObject(const ContentObject& object) {
    if (objectDisplay.size() <= object.index) {
        objectDisplay.resize(static_cast<size_t>(object.index) + 1);
    }
    return objectDisplay[object.index].refresh(object.properties);
}

// The plan is looked up by normalized path, while the reader gets the path as written. A bank the
// plan does not list is decoded whole; one listed without wholeBank keeps just the sequences its
// mask selects.
bool SceneRenderer::decodeBank(const std::string& path, GafAnimation& out) {
    std::vector<uint8_t> bytes;
    if (!resourceReader || !resourceReader(path, bytes)) {
        return false;
    }
    const auto use = bankPlan.find(normalizeResourcePath(path));
    if (use == bankPlan.end() || use->second.wholeBank) {
        return decodeGaf(bytes, out, kGafModeAll);
    }
    const BankUse& request = use->second;
    return decodeGaf(bytes, out, kGafModeSelectedSequences,
                     [&request](const GafAnimation& headers) { return bankKeepMask(request, headers); });
}

bool SceneRenderer::load(const SceneContent& content, ContentFileReader reader, std::string& error) {
    if (!banks.empty()) {
        error = "scene renderer must be cleared before reload";
        return false;
    }
    // Both must be set before any decoding: decodeBank fails without a reader, and without the
    // plan it would decode every bank whole.
    resourceReader = std::move(reader);
    bankPlan = collectBankRequests(content);
    if (!sync(content, error)) {
        return false;
    }
    if (content.playerObject) {
        // If the key is already present, the entry is kept as it is and the test for a first step
        // is skipped.
        const auto [entry, inserted] = banks.try_emplace(kTimeWarpBankPath);
        if (inserted) {
            SceneBank& bank = entry->second;
            // A failed bank stays as an empty entry: the renderer must be cleared before it loads again.
            if (!decodeBank(kTimeWarpBankPath, bank.animation) || bank.animation.sequences.empty() ||
                bank.animation.sequences.front().steps.empty()) {
                error = kTimeWarpError;
                return false;
            }
            bank.textures.assign(bank.animation.images.size(), 0);
        }
    }
    for (size_t slot = 0; slot < kOrbitSlotCount; ++slot) {
        // Reset before the search, so a slot whose class is absent ends with an empty path and a
        // default oscillation.
        orbitBanks[slot] = {std::string(), 0};
        orbitOscillation[slot] = VerticalOscillation{};
        const std::string name = orbitSlotClassName(slot);
        const ContentClass* found = nullptr;
        for (const ContentClass& cls : content.classes) {
            if (cls.name.size() == name.size() && namesEqualIgnoringCase(cls.name, name)) {
                found = &cls;
                break;
            }
        }
        if (found == nullptr) {
            continue;
        }
        // A negative sequence is stored as 0, so -3 does not wrap to a huge unsigned index.
        orbitBanks[slot] = {found->body.path, found->body.sequence > 0 ? static_cast<uint32_t>(found->body.sequence) : 0};
        orbitOscillation[slot] = readVerticalOscillation(*found);
        // A class without a picture has no bank to decode.
        if (found->body.path.empty()) {
            continue;
        }
        if (findOrDecodeBank(*this, found->body.path) == nullptr) {
            error = "cannot decode orbit effect: " + found->body.path;
            return false;
        }
    }
    return true;
}

void SceneRenderer::loadEffectBanks(const SceneContent& content) {
    const std::vector<bool> flags = collectEffectClasses(content);
    // Remembers failed paths as well, so a bad bank shared by several classes is read once per
    // call; a later call tries it again.
    std::set<std::string> tried;
    for (size_t i = 0; i < flags.size(); ++i) {
        if (!flags[i]) {
            continue;
        }
        const ContentClass& cls = content.classes[i];
        for (const GafSequenceRef* ref : {&cls.body, &cls.shadow}) {
            if (ref->sequence == 0 || ref->path.empty()) {
                continue;
            }
            std::string key = normalizeResourcePath(ref->path);
            if (banks.contains(key) || !tried.insert(key).second) {
                continue;
            }
            SceneBank bank;
            if (decodeBank(ref->path, bank.animation)) {
                bank.textures.assign(bank.animation.images.size(), 0);
                banks.emplace(std::move(key), std::move(bank));
            }
        }
    }
}

} // namespace kavel
