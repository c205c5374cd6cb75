#pragma once

// Keys and code parts an actor holds, each remembering the placed object it was picked up from.

#include "content/content_model.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kavel {

struct CarriedItem {
    ContentObject object; // copy of the placed object
    std::string levelPath;
    std::string className;
    float remainingTimeoutMs = 0.0f;
    float authoredTimeoutMs = 0.0f; // the class's "item" "Timeout"
    bool operator==(const CarriedItem&) const = default;
};

struct HeldClassEntry {
    int32_t id = 0; // never 0 for a made entry
    bool isCode = false;
    int32_t codePartId = 1;
    int32_t codePartCount = 1;
    std::string codeString;
    std::optional<CarriedItem> source;

    // The object's "type" "key" block is a code part of this entry: "Is-code", then equal id, part
    // id, part count and code string (exact bytes).
    bool matchesCodeObject(const ContentObject& object) const;
    bool operator==(const HeldClassEntry&) const = default;
};

} // namespace kavel
