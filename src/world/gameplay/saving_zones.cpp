// Saving zones: the price prompts, the countdown of a player standing in a zone, the save request
// it makes and the report of the save.

#include "content/property_readers.h"
#include "world/content_readings/content_numbers.h"
#include "world/game_world.h"
#include "world/gameplay/saving_zones.h"
#include "world/math/iso_geometry.h"
#include "world/records/saving_zone.h"
#include "world/records/world_voices.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavel {
namespace {

// The price of a terminal: −"Reward" when that is negative, else 0; 2^62 - 1 as a double rounds
// to 2^62, which still fits.
int64_t terminalPrice(const ContentObject& object) {
    const float reward = readPropertyFloat(textNodesOrEmpty(object.properties), "Reward", 0.0f);
    // The negated test also sends a reward that is not a number to a price of 0.
    if (!(reward < 0.0f)) {
        return 0;
    }
    // A "Reward" of -500 gives 500. The cap comes before the cast because converting a double
    // beyond the int64_t range is undefined.
    return static_cast<int64_t>(std::min(-static_cast<double>(reward), 4611686018427387904.0));
}

std::string_view pick(const MessageFeed& feed, const ZoneText& text) {
    return feed.french() ? text.french : text.english;
}

// Returned as 64 bits so that the difference of two 32-bit cells cannot overflow.
int64_t mapCell(float coordinate, float cellSize) { return truncateToInt32(static_cast<double>(coordinate / cellSize)); }

// The saving plot whose zone holds the living, visible player: the first alive zone in reach (the
// two body sizes, plus `margin`) with an alive plot at exactly its position. With `only` set, the
// zones of that plot alone count.
std::optional<uint64_t> plotInReach(const GameWorld& w, double margin, std::optional<uint64_t> only) {
    // Actors and objects share their indices but may differ in number, so only indices below both
    // sizes are used.
    const size_t objectCount = std::min(w.actors.size(), w.content->objects.size());
    if (w.player >= objectCount || !w.actors[w.player].alive ||
        w.content->objects[w.player].flags.invisible.value_or(false)) {
        return std::nullopt;
    }
    const ContentPosition at = w.playerPosition();
    const float playerSize = w.actors[w.player].bodySize;
    for (uint64_t zone : w.savingZoneLists.zoneActors) {
        if (zone >= objectCount || !w.actors[zone].alive) {
            continue;
        }
        const ContentPosition z = w.content->objects[zone].position;
        const double reach = static_cast<double>(playerSize) + w.actors[zone].bodySize + margin;
        // Squares are compared, which spares a root: body sizes 20 and 40 without margin give a
        // reach of 60 and a limit of 3600. A distance that is not a number fails the test and
        // counts as out of reach.
        if (!(isoLengthSquared(static_cast<double>(at.x) - z.x, static_cast<double>(at.y) - z.y) <= reach * reach)) {
            continue;
        }
        for (uint64_t plot : w.savingZoneLists.plotActors) {
            // A zone and its plot are linked by nothing but their position, so the two coordinates
            // must match exactly; moving one without the other breaks the pair.
            if (plot < objectCount && w.actors[plot].alive && w.content->objects[plot].position.x == z.x &&
                w.content->objects[plot].position.y == z.y) {
                if (!only || *only == plot) {
                    return plot;
                }
                // A zone belongs to its first alive plot alone. If that is not the wanted one, the
                // search goes on with the next zone, not with another plot of this one.
                break;
            }
        }
    }
    return std::nullopt;
}

// The plot of the zone the player is in. A player already in a zone stays in it until clear of it
// by one more body size: a vehicle that turns or slides along the rim does not leave and re-enter,
// which would start a new countdown and a new charge each time.
std::optional<uint64_t> currentPlot(const GameWorld& w) {
    if (w.savingZone.currentZone && w.player < w.actors.size()) {
        // With a player size of 20 and a zone size of 40, the player enters at a distance of 60
        // but leaves only beyond 80. A negative size must not shrink the reach, hence the lower
        // bound of 0.
        const double margin = std::max(0.0f, w.actors[w.player].bodySize);
        // Tried before the general search, so an overlapping zone cannot take over while the
        // player still holds this one.
        if (const std::optional<uint64_t> stay = plotInReach(w, margin, w.savingZone.currentZone)) {
            return stay;
        }
    }
    return plotInReach(w, 0.0, std::nullopt);
}

} // namespace

int64_t GameWorld::availableMoney() const {
    if (player >= actors.size()) {
        return 0;
    }
    const int64_t money = actors[player].money;
    // The price of a pending save is charged only when the save succeeds, so until then it is held
    // back here: 1000 with a request of 300 leaves 700 to spend.
    const int64_t reserved = savingZone.saveRequest ? savingZone.saveRequest->price : 0;
    // Subtracting could pass the lowest int64_t, which is undefined, so the result stops there.
    if (reserved > 0 && money < std::numeric_limits<int64_t>::min() + reserved) {
        return std::numeric_limits<int64_t>::min();
    }
    return money - reserved;
}

// Updates the price prompts first, then the zone the player stands in. A stay goes from entry
// through the countdown to a single outcome, either a save request or the message about missing
// cash. finishZoneSave must answer the request before zones are followed again.
void GameWorld::advanceSavingZones(float dtMs) {
    if (content == nullptr || !std::isfinite(dtMs)) {
        return;
    }
    const ContentPosition at = playerPosition();
    const size_t objectCount = std::min(actors.size(), content->objects.size());

    for (size_t i = 0; i < messages.savePrompts.size(); ++i) {
        SavePrompt& prompt = messages.savePrompts[i];
        // Only the first prompt of a zone object is advanced; later ones for the same object keep
        // their state.
        const bool duplicate = std::any_of(messages.savePrompts.begin(), messages.savePrompts.begin() + static_cast<std::ptrdiff_t>(i),
                                           [&prompt](const SavePrompt& p) { return p.zoneObject == prompt.zoneObject; });
        if (duplicate) {
            continue;
        }
        bool visible = false;
        if (prompt.zoneObject < objectCount) {
            const ContentPosition zone = content->objects[prompt.zoneObject].position;
            // Near means at most 2 columns of 64 and 3 rows of 32 away, counted in whole cells and
            // not by distance.
            const bool near = std::llabs(mapCell(at.x, 64.0f) - mapCell(zone.x, 64.0f)) <= 2 &&
                              std::llabs(mapCell(at.y, 32.0f) - mapCell(zone.y, 32.0f)) <= 3;
            visible = near && actors[prompt.zoneObject].alive;
        }
        prompt.visible = visible;
        // A prompt out of view keeps its elapsed time and blink phase, and goes on from there when
        // it is near again.
        if (visible && dtMs > 0.0f) {
            prompt.message.elapsedMs += dtMs;
            if (dtMs > prompt.blinkTimerMs) {
                prompt.blinkHidden = !prompt.blinkHidden;
                prompt.blinkTimerMs = 1000.0;
            } else {
                prompt.blinkTimerMs -= dtMs;
            }
        }
    }
    // While a save is pending the zone state is frozen, so moving away neither cancels the request
    // nor starts another.
    if (savingZone.saveRequest) {
        return;
    }
    // currentPlot reads these lists, so they must be current before it runs.
    savingZoneLists.refresh(*content, actors.size());
    const std::optional<uint64_t> found = currentPlot(*this);

    const auto plotPosition = [this](uint64_t plot) {
        return plot < content->objects.size() ? content->objects[plot].position : ContentPosition{};
    };
    if (found != savingZone.currentZone) {
        // The notice of leaving appears only when the countdown was cut short; after a request or
        // a refusal the player leaves without it.
        if (savingZone.currentZone && !savingZone.zoneHandled) {
            const ContentPosition old = plotPosition(*savingZone.currentZone);
            messages.showZoneStatus(std::string(pick(messages, kZoneLeftText)), old.x, old.y, kZoneLeftMs);
        }
        savingZone.currentZone = found;
        savingZone.zoneHoldMs = 0.0;
        savingZone.zoneHandled = false;
        if (found) {
            statusText.clear();
        }
        // The step that changes the zone adds no time, so the countdown begins with the next call.
        return;
    }
    // Once handled, a stay does nothing more until the zone changes; this prevents a second charge
    // for standing still.
    if (!found || savingZone.zoneHandled) {
        return;
    }
    const ContentPosition plot = plotPosition(*found);
    savingZone.zoneHoldMs = std::min(savingZone.zoneHoldMs + static_cast<double>(dtMs), kZoneHoldMs);
    if (savingZone.zoneHoldMs < kZoneHoldMs) {
        // The rest is cut to whole seconds: a hold of 1500 ms leaves 4.5 and shows 4, and a hold
        // of 4500 ms shows 1, the one value written without the plural "s".
        const auto seconds = static_cast<int32_t>((6000.0 - savingZone.zoneHoldMs) / 1000.0);
        std::string text(pick(messages, kZoneCountdownPrefix));
        text += std::to_string(seconds);
        text += pick(messages, kZoneCountdownUnit);
        if (seconds != 1) {
            text += 's';
        }
        messages.showZoneStatus(std::move(text), plot.x, plot.y, kZoneCountdownMs);
        return;
    }
    // Set before the price is checked, so a refused player does not hear the voice again on each
    // tick.
    savingZone.zoneHandled = true;
    const int64_t price = terminalPrice(content->objects[*found]);
    if (player < actors.size() && actors[player].money >= price) {
        // No money is taken here; the price is fixed in the request, and finishZoneSave deducts
        // that same amount.
        savingZone.saveRequest = SaveRequest{*found, price};
        return;
    }
    playVoice(std::string(kNeedCashVoice), kNeedCashVoiceTiming.delayMs, kNeedCashVoiceTiming.spacingMs,
              kNeedCashVoiceTiming.timeoutMs);
    std::string text(pick(messages, kZoneCashPrefix));
    text += playerName;
    text += pick(messages, kZoneCashMiddle);
    text += std::to_string(price);
    text += pick(messages, kZoneCashSuffix);
    messages.showZoneStatus(std::move(text), plot.x, plot.y, kZoneCashMs);
}

void settleSavingZoneAfterLoad(GameWorld& world) {
    SavingZoneState& state = world.savingZone;
    // A request left from before the load would hold back money and stop the zone steps, so it is
    // dropped first.
    state.saveRequest.reset();
    if (world.content != nullptr) {
        world.savingZoneLists.refresh(*world.content, world.actors.size());
        // The value already in currentZone is still read here, and gives that zone the wider
        // margin for staying.
        state.currentZone = currentPlot(world);
    } else {
        state.currentZone.reset();
    }
    // Standing in a zone, the player already has the save this game was loaded from.
    state.zoneHandled = state.currentZone.has_value();
    state.zoneHoldMs = state.zoneHandled ? kZoneHoldMs : 0.0;
}

void GameWorld::finishZoneSave(bool ok, const std::string& error) {
    // Without a request there is nothing to settle, so a repeated report cannot charge twice.
    if (!savingZone.saveRequest) {
        return;
    }
    const SaveRequest request = *savingZone.saveRequest;
    // If the plot's object no longer exists, the report is shown at the default position.
    ContentPosition plot;
    if (content != nullptr && request.zone < content->objects.size()) {
        plot = content->objects[request.zone].position;
    }
    if (ok) {
        if (player < actors.size()) {
            int64_t& money = actors[player].money;
            // Stops at the lowest int64_t instead of overflowing.
            money = money < std::numeric_limits<int64_t>::min() + request.price ? std::numeric_limits<int64_t>::min()
                                                                                : money - request.price;
            if (request.price > 0) {
                emitWorldEvent(11, player, std::string());
            }
        }
        messages.showZoneStatus(std::string(pick(messages, kZoneSavedText)), plot.x, plot.y, kZoneSavedMs);
    } else {
        std::string text(kZoneSaveFailedPrefix);
        text += error;
        messages.showZoneStatus(text, plot.x, plot.y, kZoneSaveFailedMs);
        // The text is moved only now, after the status message has used it.
        addDiagnostic(std::move(text));
    }
    // Cleared on failure too, which lets zones be followed again. zoneHandled stays set, so a new
    // try needs the player to leave and come back.
    savingZone.saveRequest.reset();
}

} // namespace kavel
