// Item timers: a complete code held by the player counts down, warns, and at expiry leaves the
// inventory, its objects going back onto the map when the code reactivates.

#include "world/records/item_messages.h"

#include "content/property_readers.h"
#include "world/content_readings/content_numbers.h"
#include "world/content_readings/vital_ceilings.h"
#include "world/game_world.h"
#include "world/gameplay/held_codes.h"
#include "world/setup/behaviour_configuration.h"

#include <algorithm>
#include <cmath>

namespace kavel {
namespace {

constexpr size_t kMaxContentObjects = 100000;
constexpr uint16_t kFreeGroundKind = 0xFF;

// Returns a reference in both cases: into the object, which must outlive it, or to one shared
// empty list when there is no "item" block.
const TextNodeList& itemBlockOf(const ContentObject& object) {
    static const TextNodeList kEmpty;
    const TextNode* item = findTypeNode(textNodesOrEmpty(object.properties), "item");
    return item == nullptr ? kEmpty : item->children;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

} // namespace

// Replaces %d by n and %% by a percent sign; anything else after a percent sign is copied as it
// stands, and so is a lone one at the end. The text is not used as a printf format, so a stray %s
// asks for no argument. "%d of 100%%" with 5 gives "5 of 100%".
std::string formatCountMessage(const std::string& format, int32_t n) {
    std::string text;
    text.reserve(format.size() + 8);
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == 'd') {
                text += std::to_string(n);
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

void pushItemMessage(GameWorld& world, const ContentObject& object, std::string text) {
    WorldMessage message;
    message.kind = kItemMessageKind;
    message.text = std::move(text);
    if (const TextNode* where = findLastNode(itemBlockOf(object), "Warn-message-position")) {
        const auto coordinate = [where](size_t i) {
            if (i >= where->values.size()) {
                return 0.0f;
            }
            const std::optional<float> value = parseLeadingFloat(where->values[i]);
            return value && std::isfinite(*value) ? *value : 0.0f;
        };
        message.x = coordinate(0);
        message.y = coordinate(1);
    }
    message.durationMs = kItemMessageMs;
    message.blinkMode = 7;
    message.colour = 0xFFFFFF;
    world.messages.push(std::move(message));
}

// Counts down the player's complete codes, using for each the one timer kept in the source of its
// part 1. The ids are gathered before any is handled, because expireCode removes entries from the
// list they come from. A step that is not finite is ignored, as it would spoil the remaining time
// for good.
void GameWorld::advanceItemTimers(float dtMs) {
    if (content == nullptr || player >= actors.size() || !std::isfinite(dtMs)) {
        return;
    }
    std::vector<int32_t> codes;
    {
        const std::vector<HeldClassEntry>& held = actors[player].heldClasses;
        for (size_t i = held.size(); i-- > 0;) {
            // A part 1 taken twice names its code once: its one timer counts down once a tick.
            if (held[i].isCode && held[i].codePartId == 1 &&
                std::find(codes.begin(), codes.end(), held[i].id) == codes.end()) {
                codes.push_back(held[i].id);
            }
        }
    }
    for (const int32_t id : codes) {
        std::vector<HeldClassEntry>& held = actors[player].heldClasses;
        // Code parts alone decide here, so a plain key of the same id does not start the
        // countdown; an incomplete code keeps its time unchanged.
        if (!holdsCompleteCodeParts(held, id)) {
            continue;
        }
        const auto first = std::find_if(held.begin(), held.end(), [id](const HeldClassEntry& entry) {
            return entry.isCode && entry.id == id && entry.codePartId == 1;
        });
        if (first == held.end() || !first->source ||
            findTypeNode(textNodesOrEmpty(first->source->object.properties), "item") == nullptr) {
            continue;
        }
        CarriedItem& source = *first->source;
        const TextNodeList& item = itemBlockOf(source.object);
        const std::string surpriseWord = lowerAscii(propertyValueOr(item, "Surprise-type", "none"));
        if (!surpriseWord.empty() && surpriseWord != "none") {
            continue;
        }
        const float before = source.remainingTimeoutMs;
        if (source.remainingTimeoutMs > 0.0f) {
            // Stops at exactly 0, which the expiry test below compares with.
            source.remainingTimeoutMs = std::max(0.0f, source.remainingTimeoutMs - dtMs);
        }
        const float timer = source.remainingTimeoutMs;
        // The held body carries the same time, so an item dropped early goes back with what is
        // left, and makeCarriedItem reads it from the actor.
        for (HeldItem& heldItem : heldItems) {
            if (heldItem.holder == player && heldItem.isSameObject(source)) {
                heldItem.actor.itemTimeoutMs = timer;
            }
        }

        // Once per whole second: a push on every tick of that second would flood the feed.
        const int32_t seconds = truncateToInt32(timer / 1000.0f);
        const int32_t every = truncateToInt32(readPropertyFloat(item, "Warn-timeout", 0.0f) / 1000.0f);
        // A warning interval under one second becomes 0 and turns warnings off, which also keeps
        // the remainder from dividing by zero. With an interval of 10000, a step from 31010 to
        // 30994 goes from second 31 to 30 and warns; the next one, to 30978, stays in 30 and does
        // not.
        if (seconds > 0 && every > 0 && seconds % every == 0 && seconds != truncateToInt32(before / 1000.0f)) {
            pushItemMessage(*this, source.object,
                            formatCountMessage(propertyValueOr(item, "Warn-message-format", std::string()), seconds));
        }

        // Without "Has-timeout" the code still counts down and warns but stays held. With it, a
        // code that starts at 0 expires on its first step.
        if (!readPropertyBool(item, "Has-timeout", false) || timer != 0.0f) {
            continue;
        }
        // The arguments are read before expireCode removes the entry that owns item and source;
        // neither may be used after this call.
        expireCode(id, readPropertyFloat(item, "Reactivate-after", 0.0f) > 0.0f,
                   readPropertyBool(item, "Random-Location", false));
    }
}

// Takes out all code entries of the id, leaving plain keys of that id, then settles them one by
// one: the held copies go, the placed object is looked up, and the code either stays off the map
// or comes back. The caller has already checked content and player.
void GameWorld::expireCode(int32_t id, bool reactivate, bool randomPlace) {
    std::vector<HeldClassEntry> expired;
    {
        std::vector<HeldClassEntry>& held = actors[player].heldClasses;
        for (size_t i = held.size(); i-- > 0;) {
            if (held[i].isCode && held[i].id == id) {
                expired.push_back(std::move(held[i]));
            }
        }
        // Relies on a moved-from entry still having its id and code flag.
        std::erase_if(held, [id](const HeldClassEntry& entry) { return entry.isCode && entry.id == id; });
    }
    for (const HeldClassEntry& entry : expired) {
        if (!entry.source) {
            continue;
        }
        const CarriedItem& source = *entry.source;
        std::optional<HeldItem> kept;
        for (size_t i = 0; i < heldItems.size();) {
            if (heldItems[i].holder != player || !heldItems[i].isSameObject(source)) {
                ++i;
                continue;
            }
            HeldItem removed = std::move(heldItems[i]);
            heldItems.erase(heldItems.begin() + static_cast<std::ptrdiff_t>(i));
            if (reactivate) {
                // Only the last one comes back; an earlier copy would leak its body.
                if (kept) {
                    releaseHeldItemBody(*kept);
                }
                kept = std::move(removed);
            } else {
                releaseHeldItemBody(removed);
            }
        }

        const size_t index = source.object.index;
        std::optional<size_t> found;
        if (sameLevelPath(source.levelPath, content->levelPath) && index < actors.size() &&
            index < content->objects.size() && !actors[index].alive &&
            entry.matchesCodeObject(content->objects[index])) {
            found = index;
        }
        if (!reactivate) {
            if (found) {
                actors[*found].itemTimerMs = -1.0f;
                actors[*found].energy = 0.0f;
                markActorDirty(*found);
            }
            continue;
        }

        // With a placed slot alone, that object returns. With a held copy alone, the copy goes
        // back as a map object, and its body is released if that fails. With neither, a new object
        // is built from the source.
        std::optional<size_t> slot = found;
        if (slot && kept) {
            // The held item and the placed object are one body: its handle stays with the object
            // that returns, which would otherwise come back alive without a live body.
            const ActorState& placed = actors[*slot];
            if (placed.generation == 0 || kept->actor.poolHandle != placed.poolHandle ||
                kept->actor.generation != placed.generation) {
                releaseHeldItemBody(*kept);
            }
        } else if (!slot && !kept) {
            slot = appendCodeObject(source);
        } else if (!slot) {
            slot = returnHeldItemToMap(*kept, source.object.position);
            if (!slot) {
                releaseHeldItemBody(*kept);
            }
        }
        if (slot) {
            placeReturnedCode(*slot, source, randomPlace);
        }
        if (entry.codePartId == 1) {
            pushItemMessage(*this, source.object, "Code #" + std::to_string(id) + " regenerated !");
        }
    }
}

std::optional<size_t> GameWorld::appendCodeObject(const CarriedItem& source) {
    const ContentClass* cls = findClass(*content, source.className);
    if (cls == nullptr) {
        addDiagnostic("Cannot return carried code: source class missing " + source.className);
        return std::nullopt;
    }
    if (content->objects.size() >= kMaxContentObjects || actors.size() != content->objects.size()) {
        return std::nullopt;
    }
    const size_t slot = content->objects.size();
    ContentObject object = source.object;
    object.index = static_cast<uint32_t>(slot);
    object.classIndex = static_cast<uint32_t>(cls - content->classes.data());
    object.owner.reset();
    // Added before the actor is built, so a failure must take it off again; otherwise the two
    // lists would differ in length and later appends would be refused.
    content->objects.push_back(std::move(object));
    ActorState actor;
    try {
        instantiateActor(actor, content->objects.back());
    } catch (const std::runtime_error&) {
        // A content fault skips the return, never the tick.
        content->objects.pop_back();
        return std::nullopt;
    }
    // The copy's list keeps the starting values of its own level's placement; this slot's ceilings
    // are its class's.
    holdVitalsWithin(actor, slotVitalCeilings(*this, content->objects.back(), slot, false));
    actors.push_back(std::move(actor));
    indexActor(slot);
    allocateActorHandle(slot);
    return slot;
}

// The pick-up position stands when no random place is wanted, no level is loaded or no cell is
// free.
void GameWorld::placeReturnedCode(size_t slot, const CarriedItem& source, bool randomPlace) {
    ContentObject& object = content->objects[slot];
    object.position = source.object.position;
    if (randomPlace && level != nullptr) {
        std::vector<size_t> free;
        // Negative sizes count as 0. That leaves no free cell, so the division by width below
        // never meets a zero.
        const size_t cellCount =
            std::min(level->cellEdgeMasks.size(), static_cast<size_t>(std::max(level->width, 0)) *
                                                      static_cast<size_t>(std::max(level->height, 0)));
        for (size_t k = 0; k < cellCount; ++k) {
            if (level->cellEdgeMasks[k] == kFreeGroundKind) {
                free.push_back(k);
            }
        }
        if (free.empty()) {
            addDiagnostic("Random code return has no exact 0xff cell; retained pickup position");
        } else {
            // A fixed reduction of the generator's 32-bit output, the same on every standard library.
            const auto draw = static_cast<uint32_t>(random());
            // Multiplying and keeping the high half maps the draw to 0 up to size - 1: with 10
            // free cells, a draw of 0x80000000 picks entry 5.
            const size_t k = free[static_cast<size_t>((uint64_t{free.size()} * draw) >> 32)];
            const auto width = static_cast<size_t>(level->width);
            // Cells run row by row, 64 wide and 32 high, and the object goes to the centre: cell
            // 25 in a level 10 wide is column 5, row 2, at 352, 80.
            object.position = {static_cast<float>((k % width) * 64 + 32), static_cast<float>((k / width) * 32 + 16)};
        }
    }
    ActorState& actor = actors[slot];
    actor.pickupDelayMs = 0.0f;
    // The full time of the class is set again; a leftover 0 would otherwise be read at the next
    // pick-up and leave the code no time.
    actor.itemTimeoutMs = source.authoredTimeoutMs;
    object.flags.invisible = false;
    if (actor.generation == 0) {
        // A body released while the code was carried: the object comes back as a live body.
        allocateActorHandle(slot);
    }
    // The placed object left everything at the pick-up: it comes back as a load sets it up.
    putBackOnMap(slot);
}

} // namespace kavel
