// The destruction of an actor with its rewards, drops and explosions; the damage queue and the level
// end that lead to it.

#include "content/property_readers.h"
#include "world/content_readings/classification.h"
#include "world/content_readings/magnitude.h"
#include "world/game_world.h"
#include "world/math/whole_numbers.h"
#include "world/math/damage_arithmetic.h"
#include "world/records/state_ranges.h"
#include "world/setup/actor_instantiation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace kavel {

namespace {

// The array is indexed by the clock's remainder modulo 16 in dealDamage, so its length sets how
// often a cheer sounds: seven names cover slots 0 to 6 and the other nine stay silent. An added
// name makes cheers more frequent as well as more varied.
constexpr std::array<const char*, 7> kCheers = {
    "V-YEAH.WAV", "V-HEY.WAV", "V-YO.WAV", "V-GIVE-ME.WAV", "V-THE-BEST.WAV", "V-WANT-MORE.WAV", "V-LAUGH-1.WAV",
};
// The bonus message in payLastEnemyBonusWhenClear spells this amount out in both languages, so a
// new value has to be changed there too.
constexpr int64_t kLastEnemyBonus = 100000;
// An ASCII hyphen: the texts are Latin-1 and the HUD fonts have no wider dash.
constexpr const char* kPlayerDestroyedText = "Kavel destroyed - R to restart";

// A negative clock wraps to a huge unsigned number, but 2^64 is a multiple of 16, so the remainder
// dealDamage takes still lies in 0 to 15.
uint64_t wholeClockMs(double clockMs) {
    const int64_t whole = truncateToInt64(clockMs);
    return static_cast<uint64_t>(whole);
}

// The actor's figures pass through a temporary Vitals so that applyVitalsBonus settles both the
// balance and the earned total. Only those two are copied back; energy and shield stay as they
// were.
void giveMoney(ActorState& actor, int64_t money) {
    Vitals vitals{actor.energy, actor.energyMax, actor.shield, actor.shieldMin, actor.shieldMax, actor.money,
                  actor.moneyEarned};
    VitalsGain gain;
    gain.money = money;
    applyVitalsBonus(vitals, gain);
    actor.money = vitals.money;
    actor.moneyEarned = vitals.moneyEarned;
}

// The altitude a destroyed object explodes at: its current one when set, else its "Altitude".
float explosionAltitude(const ActorState& actor, const ContentObject& object) {
    if (actor.altitudeSet) {
        return actor.altitude;
    }
    return readPropertyFloat(textNodesOrEmpty(object.properties), "Altitude", 0.0f);
}

std::optional<size_t> ownerOf(const ContentObject& object) {
    if (object.owner) {
        return size_t{*object.owner};
    }
    return std::nullopt;
}

// A mine is the ammunition the player may still use while invisible: the game tells the player so
// ("only mines can be used while invisible"), and no other property names mines.
bool isMineClass(const ContentClass& cls) {
    const TextNode* ammo = findTypeNode(textNodesOrEmpty(cls.properties), "ammo");
    return ammo != nullptr && readPropertyBool(ammo->children, "Usable-when-invisible", false);
}

// The difficulty's share of a random mine drop's chance n in m: floor(n x ratio), at most m.
uint64_t mineChance(int n, int m, float ratio) {
    // With n 3, m 5 and a ratio of 0.5 the product 1.5 floors to 1, a chance of 1 in 5. A ratio of
    // 2 gives 6, which the clamp holds at 5, a certain drop.
    const double scaled = std::floor(static_cast<double>(n) * static_cast<double>(ratio));
    return static_cast<uint64_t>(std::clamp(scaled, 0.0, static_cast<double>(m)));
}

// Whether an enemy other than `leaving` is still on the map. It looks outward from `leaving`, so
// that a run of destructions (a blast, the level's end) finds a neighbour at once instead of
// counting the whole world for each body.
bool anotherEnemyRemains(const std::vector<ActorState>& actors, size_t leaving) {
    const auto live = [&actors](size_t i) { return actors[i].alive && actors[i].isEnemy; };
    // With five actors and leaving 2, the rounds test 1 and 3, then 0 and 4; at distance 3 neither
    // side exists and the answer is false. The leaving actor itself is never tested.
    for (size_t d = 1;; ++d) {
        const bool below = d <= leaving;
        const bool above = leaving + d < actors.size();
        if (!below && !above) {
            return false;
        }
        if ((below && live(leaving - d)) || (above && live(leaving + d))) {
            return true;
        }
    }
}

} // namespace

// Takes a living actor out of play, or only the top of a two-piece turret or tank, whose base
// fights on in the same slot. Bookkeeping comes first, then rewards, then either the rebuilt base
// or the drops, and the explosion after them. A dead actor returns at once, so a second call for
// the same body pays and drops nothing more. The killer matters only for the kill count.
void GameWorld::destroyActor(size_t a, std::optional<size_t> killer) {
    if (a >= actors.size() || !actors[a].alive || content == nullptr || a >= content->objects.size()) {
        return;
    }
    markActorDirty(a);
    // Read before the slot is reworked; both explosion calls receive this value rather than
    // whatever the slot holds by then.
    const uint32_t keptOwnerGeneration = actors[a].ownerGeneration;
    actors[a].killPending = false;

    const ContentObject& live = content->objects[a];
    const std::string subType = objectSubType(live);
    // The baseOnly test ends the chain: a base already standing alone is not split again and takes
    // the full destruction path.
    const bool twoPiece = (subType == "turret" || subType == "tank") &&
                          readPropertyBool(textNodesOrEmpty(live.properties), "Two-pieces", false) &&
                          !actors[a].baseOnly;
    if (twoPiece) {
        // The base stays on the map; its behaviour is set up again below.
        releaseMapAI(a);
    } else {
        actors[a].alive = false;
        actors[a].visible = false;
        ++actorsDestroyed;
        takeOffMap(a);
    }
    syncActorNavObstacle(a, std::nullopt, true);
    // A surviving base is still in play: its slot must not be handed out again.
    if (actors[a].recyclable && !twoPiece) {
        retiredSlots[static_cast<int32_t>(content->objects[a].classIndex)].insert(a);
    }
    if (!twoPiece && actors[a].bornOf && *actors[a].bornOf < actors.size() && actors[*actors[a].bornOf].alive) {
        // A stable population lets the generator give birth again.
        const uint32_t classIndex = content->objects[a].classIndex;
        // The loop has no break, so each matching entry of the generator loses one birth: a count
        // of 3 becomes 2, and a count of 0 stays there.
        for (GeneratorEntry& entry : actors[*actors[a].bornOf].generatorEntries) {
            if (entry.stablePopulation && entry.productFound && entry.product == classIndex && entry.birthCount > 0) {
                --entry.birthCount;
            }
        }
    }
    if (a == player) {
        actors[a].hitFlash = false;
        automapOpen = false;
        automapCostMs = 0.0;
        endSurprise();
    }
    // The killer must be the player's own index here; an attacker merely owned by the player does
    // not count. Skipping bare bases makes a two-piece vehicle one kill, scored when its top goes.
    if (killer && *killer == player && a != player && !actors[a].killed && !actors[a].baseOnly &&
        isVehicleType(content->objects[a])) {
        ++killCount;
    }

    // A copy, not a reference: spawnObject works on the object list while the drop loop below is
    // still walking these properties and using this position.
    const ContentObject object = content->objects[a];
    const TextNodeList& properties = textNodesOrEmpty(object.properties);
    const bool vehicle = isVehicleType(object);

    if (actors[a].isEnemy) {
        payLastEnemyBonusWhenClear(a);
    }

    const double rewardValue = static_cast<double>(readPropertyFloat(properties, "Reward", 0.0f));
    // The finite test has to precede the cast, since converting a NaN to an integer is undefined.
    // A reward of 250.75 pays 250, and a negative one is clamped to 0 and pays nothing.
    const int64_t reward =
        std::isfinite(rewardValue) ? static_cast<int64_t>(std::clamp(rewardValue, 0.0, 2147483647.0)) : 0;
    // The killer is not consulted: a vehicle taken down by another enemy or by the level's end
    // pays the player as well.
    if (a != player && !actors[a].onlyForPlayer && vehicle && reward > 0 && player < actors.size()) {
        giveMoney(actors[player], reward);
        WorldMessage paid;
        paid.kind = 2;
        paid.text = std::to_string(reward) + " $";
        paid.x = object.position.x;
        paid.y = object.position.y;
        // Over the default 2000 ms this makes about 143 steps of 14 ms, so the amount travels some
        // 214 world pixels. The name below starts 32 pixels further on and moves more slowly.
        paid.drift = -1.5f;
        paid.worldSpace = true;
        paid.typewriter = true;
        paid.font = 2;
        paid.colour = 0xF0FF10;
        messages.push(paid);
        WorldMessage name;
        name.kind = 3;
        const std::string className =
            object.classIndex < content->classes.size() ? content->classes[object.classIndex].name : std::string();
        // The object's own "Name" wins over the class name. With neither, the text is empty and
        // the feed drops the message.
        name.text = propertyValueOr(properties, "Name", className);
        name.x = object.position.x - 32.0f;
        name.y = object.position.y - 32.0f;
        name.drift = -1.0f;
        name.worldSpace = true;
        name.typewriter = true;
        name.font = 6;
        name.colour = 0xFFFFFF;
        messages.push(name);
    }

    if (twoPiece) {
        ActorState& base = actors[a];
        standAsBase(base);
        // These two values stand when the class has no "Energy" or "Shield" block. The base's
        // vitals are read from the class, not from the object, so it starts again with class
        // strength whatever damage the top took.
        base.energy = 1.0f;
        base.shield = 0.0f;
        if (object.classIndex < content->classes.size()) {
            const TextNodeList& classProps = textNodesOrEmpty(content->classes[object.classIndex].properties);
            if (const TextNode* energy = findLastNode(classProps, "Energy")) {
                base.energy = readPropertyFloat(energy->children, "Initial", 1.0f);
            }
            if (const TextNode* shield = findLastNode(classProps, "Shield")) {
                base.shield = readPropertyFloat(shield->children, "Initial", 0.0f);
            }
        }
        base.shieldRegenStep = 0.0f;
        base.shieldRegenStepSet = true;
        base.avoidOthers = false;
        base.animFiring = false;
        if (subType == "turret") {
            base.driveCommand = 0;
        }
        base.searchPath.clear();
        base.searchPathCursor = 0;
        base.searchGoal.reset();
        base.search.reset();

        // The object gets its own node list before the edit, so that other holders of a shared
        // list do not turn into bases too. Older "Only-base" entries go first, in whatever letter
        // case, which leaves exactly one, set to 1.
        TextNodeList& own = unshareTextNodes(content->objects[a].properties);
        own.eraseIf([](const TextNode& node) { return namesEqualIgnoringCase(node.name, "Only-base"); });
        TextNode onlyBase;
        onlyBase.kind = TextNode::kAssignment;
        onlyBase.name = "Only-base";
        onlyBase.values = {"1"};
        onlyBase.line = 1;
        own.push_back(std::move(onlyBase));
        // Has to follow the edit above, because it is handed the object that now carries
        // "Only-base".
        configureEnemyBehaviour(actors[a], content->objects[a], true);

        spawnExplosionFx(object, ownerOf(object), explosionAltitude(actors[a], object), true, keptOwnerGeneration);
        emitWorldEvent(6, a, std::string());
        // Leaves before the drop code: the object's "have" and "random" lists wait until the base
        // itself is destroyed.
        return;
    }

    if (a != player) {
        // One spiral serves both passes and the held items, so later drops carry on outward from
        // the earlier ones instead of landing on them.
        DropSpiral spiral;
        const int32_t baseX = truncatedPixel(object.position.x);
        const int32_t baseY = truncatedPixel(object.position.y);
        const bool demoPlaying = view && (view->flags2 & (kViewNarrowMargins | kViewDemoPlayback)) != 0;
        for (const char* pass : {"have", "random"}) {
            const bool have = pass[0] == 'h';
            spiral.left = -spiral.reach;
            // Statements are read from last to first, and "override-objects" ends the "have" pass.
            // With "have A", "override-objects", "have B" in that order only B is dropped. The
            // "random" pass takes no notice of the marker.
            for (auto it = properties.rbegin(); it != properties.rend(); ++it) {
                const TextNode& statement = *it;
                if (have && namesEqualIgnoringCase(statement.name, "override-objects")) {
                    break;
                }
                if (!namesEqualIgnoringCase(statement.name, pass) || statement.words.empty()) {
                    continue;
                }
                const std::string& word = statement.words.front();
                const ContentClass* cls = findClass(*content, word);
                if (cls == nullptr) {
                    addDiagnostic(std::string("unresolved ") + pass + ": " + word);
                    continue;
                }
                if (!have) {
                    // A random drop needs exactly three words, the class followed by n and m; any
                    // other count is reported and skipped.
                    const std::optional<int> parsedN =
                        statement.words.size() == 3 ? parseMagnitude(statement.words[1]) : std::nullopt;
                    const std::optional<int> parsedM =
                        statement.words.size() == 3 ? parseMagnitude(statement.words[2]) : std::nullopt;
                    if (!parsedN || !parsedM) {
                        addDiagnostic("invalid RANDOM: " + word);
                        continue;
                    }
                    // Skipped before the draw, so the random sequence does not advance for these
                    // statements either.
                    if (demoPlaying) {
                        continue;
                    }
                    const int n = *parsedN;
                    const int m = *parsedM;
                    const uint64_t chance = isMineClass(*cls) ? mineChance(n, m, difficulty.mineRandomCountRatio)
                                                              : static_cast<uint64_t>(n);
                    const uint64_t p = nativeRandoms[1].draw();
                    // Multiplying a 32-bit draw by m and keeping the high half gives 0 to m - 1,
                    // and the added 1 makes it 1 to m. A draw of 0x80000000 with m 4 gives 3, so
                    // the item drops for a chance of 3 or 4 but not for 2. A chance of 0 never
                    // drops.
                    if (((p * static_cast<uint64_t>(m)) >> 32) + 1 > chance) {
                        continue;
                    }
                }
                // Advanced only for an item that is really dropped, so failed rolls and unresolved
                // names leave no gaps in the spiral.
                spiral.advance();
                const auto classIndex = static_cast<uint32_t>(cls - content->classes.data());
                spawnObject(classIndex, ContentPosition{static_cast<float>(baseX + spiral.x),
                                                        static_cast<float>(baseY + spiral.y)});
            }
        }
        dropHeldItems(a, spiral);
    }

    spawnExplosionFx(object, ownerOf(object), explosionAltitude(actors[a], object), false, keptOwnerGeneration);
    emitWorldEvent(6, a, std::string());
    if (a == player) {
        statusText = kPlayerDestroyedText;
    }
    // Comes last because the explosion and the event above still refer to this slot.
    if (actors[a].itemTimerMs < 0.0f) {
        removeActor(a);
    }
}

// Queues one hit and, unless a queue run is already under way, works through the queue. Damage
// dealt by an explosion during that run is only appended and is handled later by the outer call,
// so chained blasts run in order of arrival and do not recurse.
void GameWorld::dealDamage(size_t target, float amount, std::optional<size_t> attacker, bool direct, bool announce) {
    damageQueue.push_back(DamageEvent{target, amount, attacker, direct, announce});
    if (applyingDamage) {
        return;
    }
    applyingDamage = true;
    // The size is read anew each round because hits may be appended meanwhile, and the event is
    // copied because that growth can move the vector's storage.
    for (size_t i = 0; i < damageQueue.size(); ++i) {
        const DamageEvent event = damageQueue[i];
        const uint64_t t = event.target;
        // Checked when the hit is applied, not when it was queued: an earlier event in the same
        // run may already have destroyed the target.
        if (t >= actors.size() || !actors[t].alive || actors[t].onlyForPlayer || actors[t].fxShown) {
            continue;
        }
        if (actors[t].playerDirectFireOnly && !ownerChainReachesPlayer(event.attacker)) {
            continue;
        }
        if (t == player) {
            const bool invisible = content != nullptr && t < content->objects.size() &&
                                   content->objects[t].flags.invisible.value_or(false);
            if (godMode || surprise.isActive(18) || invisible) {
                continue;
            }
        }
        // Set before the vitals are worked out, so an indestructible target flashes as well.
        if (event.direct && event.amount != 0.0f && std::isfinite(event.amount)) {
            actors[t].hitFlash = true;
        }
        // This reference is taken afresh for each event and is not used past the vitals, since the
        // destruction further down may change the actor list.
        ActorState& hit = actors[t];
        Vitals vitals{hit.energy, hit.energyMax, hit.shield, hit.shieldMin, hit.shieldMax, hit.money, hit.moneyEarned};
        const bool killed = applyDamageToVitals(vitals, event.amount, hit.indestructible);
        hit.energy = vitals.energy;
        hit.shield = vitals.shield;
        if (event.direct && t == player) {
            maybePlayHurtVoice(event.amount);
        }
        if (!killed) {
            continue;
        }
        if (event.direct) {
            if (actors[t].isEnemy && !actors[t].baseOnly && ownerChainReachesPlayer(event.attacker)) {
                // The first kill opens a window of 500 ms with a count of 1. Later kills inside it
                // raise the count but do not restart the window.
                if (fastKillWindowMs < 1.0) {
                    fastKillWindowMs = 500.0;
                    fastKillCount = 1;
                } else {
                    fastKillCount = state_ranges::countFastKill(fastKillCount);
                }
            }
            if (event.announce && event.attacker && *event.attacker == player && t != player) {
                // At a clock of 1234.9 ms the whole part 1234 leaves 2, which picks "V-YO.WAV"; at
                // 1240 the slot is 8 and nothing is said.
                const uint64_t slot = wholeClockMs(clockMs) % 16u;
                if (slot < kCheers.size()) {
                    playVoice(kCheers[slot], 1000, 1500, 0);
                }
            }
        }
        // The level end destroys most objects itself, and destroyActor then returns for a target
        // already dead. The call still matters for a final object the level end passes over, such
        // as one marked "Player-direct-fire-only".
        if (actors[t].finalObject) {
            startLevelEnd(t);
        }
        destroyActor(t, event.attacker);
    }
    damageQueue.clear();
    applyingDamage = false;
}

// The first final object to fall decides: later calls return at once, so the 4500 ms countdown is
// never restarted from here.
void GameWorld::startLevelEnd(size_t finalObject) {
    if (levelEnd) {
        return;
    }
    levelEnd = finalObject;
    levelEndCountdownMs = 4500.0;
    // Chosen before any is destroyed, so that the explosions this spawns are left to play.
    std::vector<uint64_t> doomed;
    for (uint64_t i = 0; i < actors.size(); ++i) {
        if (i == player || !actors[i].alive || actors[i].indestructible) {
            continue;
        }
        if (content != nullptr && i < content->objects.size() &&
            readPropertyBool(textNodesOrEmpty(content->objects[i].properties), "Player-direct-fire-only", false)) {
            continue;
        }
        doomed.push_back(i);
    }
    for (const uint64_t i : doomed) {
        // An earlier destruction in this loop may already have taken this one.
        if (actors[i].alive) {
            // Goes round the damage queue, so shields and damage rules do not apply, and with no
            // killer named nothing is added to the player's kill count.
            actors[i].energy = 0.0f;
            destroyActor(i, std::nullopt);
        }
    }
}

size_t GameWorld::countLiveEnemies() const {
    size_t count = 0;
    for (const ActorState& actor : actors) {
        if (actor.alive && actor.isEnemy) {
            ++count;
        }
    }
    return count;
}

// Expects the enemy being destroyed as `leaving` and pays only if no other is alive. The paid flag
// makes it a single payment, even if generators bring new enemies afterwards.
void GameWorld::payLastEnemyBonusWhenClear(size_t leaving) {
    if (lastEnemyBonusPaid || leaving >= actors.size() || player >= actors.size()) {
        return;
    }
    // A two-piece top still stands as an enemy while its destruction runs: only the others count.
    if (anotherEnemyRemains(actors, leaving)) {
        return;
    }
    lastEnemyBonusPaid = true;
    giveMoney(actors[player], kLastEnemyBonus);
    const bool french = messages.french();
    std::string text = french ? "Quel Professionnel " : "You are so professional ";
    text += playerName;
    text += french ? " !\nPlus aucun ennemis dans ce niveau !\n  Bonus pour Vrai Tueur : +100000 $"
                   : " !\nNo more enemy in this level !\n  Real Killer Bonus : +100000 $";
    messages.pushMessage(5, text, 70.0f, 138.0f, false, 0xFFFFFF);
    // pushMessage takes no duration and gives 2 s, so the new entry is picked up at the back of
    // the feed and stretched to 10 s. Comparing the text makes sure that it is the right one.
    if (!messages.entries.empty() && messages.entries.back().text == text) {
        messages.entries.back().durationMs = 10000.0;
        messages.entries.back().blinkMode = 7;
    }
}

int64_t GameWorld::enemiesToKillForSave() const {
    if (lastEnemyBonusPaid) {
        return 0;
    }
    // Until the bonus is paid the result is at least 1, even with no enemy alive; 0 is kept for
    // the state after payment.
    return std::clamp<int64_t>(static_cast<int64_t>(countLiveEnemies()), 1, state_ranges::kEnemiesRemaining);
}

} // namespace kavel
