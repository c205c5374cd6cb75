/*
 * Turns class text and positions into plain values without keeping state between calls. The kind
 * comes from the object's type word or, failing that, its properties; the always-active flag comes
 * from one walk through a property list; the navigation box is pure arithmetic.
 */
#include "world/content_readings/actor_class_rules.h"

#include <string_view>

namespace kavel {

namespace {

// The order is part of the meaning: the position is added to kFirstTypedActorKind, so "item" gives
// that code plus 2, and it has to agree with the start of kActorKindTypeWords.
constexpr std::string_view kFallbackKindWords[] = {"ammo", "fx", "item", "lift", "gate"};
constexpr double kNavScale = 35.7770881652832; // 16 × √5

// Judges the first value only, ignoring case and one trailing ";", so "Yes;" reads true. On
// failure out is left as it was.
bool readBoolWord(std::span<const std::string> values, bool& out) {
    if (values.empty()) {
        return false;
    }
    std::string value = values.front();
    for (char& c : value) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (!value.empty() && value.back() == ';') {
        value.pop_back();
    }
    if (value == "true" || value == "yes" || value == "1") {
        out = true;
        return true;
    }
    if (value == "false" || value == "no" || value == "0") {
        out = false;
        return true;
    }
    return false;
}

} // namespace

ActorKind classCategory(const ContentObject& object, bool isPlayer) {
    const std::string typeWord = objectTypeWord(object);
    for (size_t i = 0; i < std::size(kActorKindTypeWords); ++i) {
        if (kActorKindTypeWords[i] == typeWord) {
            return static_cast<ActorKind>(kFirstTypedActorKind + static_cast<int32_t>(i));
        }
    }
    if (typeWord == "player" || isPlayer) {
        return ActorKind::PlayerVehicle;
    }
    if (!typeWord.empty()) {
        return ActorKind::None;
    }
    const TextNodeList& properties = textNodesOrEmpty(object.properties);
    // The table's order decides, not the list's: with both an "fx" and an "item" block present,
    // "fx" wins wherever they stand.
    for (size_t i = 0; i < std::size(kFallbackKindWords); ++i) {
        if (findTypeNode(properties, kFallbackKindWords[i]) != nullptr) {
            return static_cast<ActorKind>(kFirstTypedActorKind + static_cast<int32_t>(i));
        }
    }
    return ActorKind::None;
}

bool isAlwaysActiveClass(const TextNodeList& list) {
    bool result = false;
    for (const TextNode& node : list) {
        if (namesEqualIgnoringCase(node.name, "managed")) {
            // An unrecognised word reads false.
            bool value = false;
            if (!readBoolWord(node.values, value)) {
                value = false;
            }
            // Assigned rather than combined, so a later "managed" "no" cancels an earlier timeout,
            // while a timeout after it sets true again.
            result = value;
            continue;
        }
        if (!namesEqualIgnoringCase(node.name, "type") || node.words.empty() ||
            !namesEqualIgnoringCase(node.words.front(), "item")) {
            continue;
        }
        for (const TextNode& child : node.children) {
            if (!namesEqualIgnoringCase(child.name, "timeout")) {
                continue;
            }
            float timeout = 0.0f;
            if (!child.values.empty()) {
                // The reader takes a list, so the child is wrapped alone; this reads its own value
                // even when the block has several timeouts.
                const TextNodeList single{child};
                timeout = readPropertyFloat(single, child.name, 0.0f);
            }
            if (timeout != 0.0f) {
                result = true;
            }
        }
    }
    return result;
}

NavBox navSpaceBox(float x, float y, float size) {
    const double dx = static_cast<double>(x);
    const double dy = static_cast<double>(y);
    const double u = (dy * 0.03125 + dx * 0.015625) * kNavScale;
    const double v = (dy * 0.03125 - dx * 0.015625) * kNavScale;
    // The half size is rounded to float before it is used in double; dropping that step could
    // shift the box edges by a last digit.
    const double h = static_cast<double>(static_cast<float>(static_cast<double>(size) * 0.7071067690849304));
    return NavBox{static_cast<float>(u),     static_cast<float>(v),     static_cast<float>(u - h),
                  static_cast<float>(v - h), static_cast<float>(u + h), static_cast<float>(v + h)};
}

} // namespace kavel
