/*
 * Derives an object's kind and its hostility to the player from type words, behaviours and
 * property blocks, keeping no state of its own. The hostility test first requires a vehicle type
 * word, then follows names: a generator block leads to a product class, and a pursuit block leads
 * to a target class whose behaviours are checked. Type words are compared exactly, so callers pass
 * them in lower case, while words taken from behaviours and blocks are lowered here first.
 */
#include "world/content_readings/classification.h"

#include <algorithm>

namespace kavel {

namespace {

std::string lowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

bool firstWordIs(const TextNode& node, std::string_view lowerWord) {
    return !node.words.empty() && lowerAscii(node.words[0]) == lowerWord;
}

} // namespace

ActorKind actorKindOfTypeWord(std::string_view typeWord) {
    for (size_t i = 0; i < std::size(kActorKindTypeWords); ++i) {
        if (kActorKindTypeWords[i] == typeWord) {
            // The position in the word table is the offset from the first code: "jeep" is at index
            // 11, giving 16 + 11 = 27, ActorKind::Jeep. The table must therefore stay in enum
            // order without gaps.
            return static_cast<ActorKind>(kFirstTypedActorKind + static_cast<int32_t>(i));
        }
    }
    return typeWord == "player" ? ActorKind::PlayerVehicle : ActorKind::None;
}

const ContentClass* findClass(const SceneContent& content, std::string_view name) {
    for (const ContentClass& cls : content.classes) {
        if (namesEqualIgnoringCase(cls.name, name)) {
            return &cls;
        }
    }
    return nullptr;
}

std::string objectTypeWord(const ContentObject& object) {
    return readSubType(textNodesOrEmpty(object.properties), object.body.path);
}

std::string objectSubType(const ContentObject& object) {
    return objectTypeWord(object);
}

bool isVehicleTypeWord(std::string_view typeWord) {
    return std::find(std::begin(kVehicleTypeWords), std::end(kVehicleTypeWords), typeWord) !=
           std::end(kVehicleTypeWords);
}

bool isVehicleType(const ContentObject& object) {
    return isVehicleTypeWord(objectTypeWord(object));
}

bool behavioursInclude(const std::vector<std::string>& behaviours, std::string_view word) {
    return std::any_of(behaviours.begin(), behaviours.end(),
                       [&](const std::string& element) { return lowerAscii(element) == word; });
}

std::string joinedValuesOf(const TextNodeList& list, std::string_view name) {
    const TextNode* node = findLastNode(list, name);
    if (node == nullptr) {
        return {};
    }
    std::string joined;
    for (size_t i = 0; i < node->values.size(); ++i) {
        if (i != 0) {
            joined += ' ';
        }
        joined += node->values[i];
    }
    return joined;
}

bool targetsPlayer(const TextNodeList& properties, const std::vector<std::string>& behaviours,
                   const SceneContent& content) {
    if (behavioursInclude(behaviours, "player")) {
        return false;
    }
    // Seeker is tried first, and a seeker without a matching block or player target still falls
    // through to tracker. The behaviour and the block must both be present.
    for (const std::string_view pursuit : {std::string_view("seeker"), std::string_view("tracker")}) {
        if (!behavioursInclude(behaviours, pursuit)) {
            continue;
        }
        const auto block = std::find_if(properties.begin(), properties.end(), [&](const TextNode& node) {
            return namesEqualIgnoringCase(node.name, "type") && firstWordIs(node, pursuit);
        });
        if (block == properties.end()) {
            continue;
        }
        // A target name split into several values is joined again before the lookup, so "Big" and
        // "Tank" find the class "Big Tank".
        const ContentClass* target = findClass(content, joinedValuesOf(block->children, "Target"));
        if (target != nullptr && behavioursInclude(target->behaviours, "player")) {
            return true;
        }
    }
    return false;
}

bool huntsPlayer(const ContentObject& object, const SceneContent& content) {
    const std::string typeWord = objectTypeWord(object);
    if (!isVehicleTypeWord(typeWord)) {
        return false;
    }
    const TextNodeList& properties = textNodesOrEmpty(object.properties);
    // A static generator is judged by what it produces; its own seeker or tracker behaviours do
    // not count. One hostile product among its generator blocks is enough.
    if (typeWord != "staticgen") {
        return targetsPlayer(properties, object.behaviours, content);
    }
    for (const TextNode& node : properties) {
        if (!namesEqualIgnoringCase(node.name, "type") || !firstWordIs(node, "generator")) {
            continue;
        }
        const ContentClass* product = findClass(content, joinedValuesOf(node.children, "Product"));
        if (product != nullptr && targetsPlayer(textNodesOrEmpty(product->properties), product->behaviours, content)) {
            return true;
        }
    }
    return false;
}

} // namespace kavel
