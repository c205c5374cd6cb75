// Held items and code parts: the code-part match, carried items, the legacy recovery, returns to
// the map, the drop spiral and the restore at level start.

#include "world/gameplay/code_items.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace kavel {
namespace {

// Tests held items and code parts on a small hand-built level. Text-node helpers write class
// statements, and codeEntry builds the inventory side that is matched against them. ItemWorld
// places an actor for each object index; a test loads it, usually calls pickUp, and then returns,
// drops or restores the item. Two records have to agree throughout: the holder's heldClasses
// entries, whose optional source remembers a placement, and the world's heldItems, which carry a
// copy of the actor. The checks therefore compare the held copy, the map slot and the object list
// after each step.
TextNode keyBlock(const std::string& id, std::vector<TextNode> more = {}) {
    std::vector<TextNode> children{textAssign("Id", {id})};
    for (TextNode& node : more) {
        children.push_back(std::move(node));
    }
    return textBlock("type", {"key"}, std::move(children));
}

// The numbers are passed as text so that a case can write "7.9" and test how the match reads it.
// An empty code leaves out the Code-String statement altogether, so such a part has no code string
// rather than a blank one.
TextNode codePart(const std::string& id, const std::string& part, const std::string& count,
                  const std::string& code = "") {
    std::vector<TextNode> more{textAssign("Is-code", {"yes"}), textAssign("Code-part-id", {part}),
                               textAssign("Code-part-count", {count})};
    if (!code.empty()) {
        more.push_back(textAssign("Code-String", {code}));
    }
    return keyBlock(id, std::move(more));
}

// The match is given nothing but an object's properties, so these objects need neither a class nor
// a loaded world.
ContentObject objectWith(std::vector<TextNode> properties) {
    ContentObject object;
    object.properties = std::make_shared<TextNodeList>(std::move(properties));
    return object;
}

// The source stays unset, which is the state the legacy recovery looks for. Tests that need a
// carried part assign the source themselves.
HeldClassEntry codeEntry(int32_t id, int32_t part, int32_t count, std::string code = "") {
    HeldClassEntry entry;
    entry.id = id;
    entry.isCode = true;
    entry.codePartId = part;
    entry.codePartCount = count;
    entry.codeString = std::move(code);
    return entry;
}

TEST(CodeItems, MatchesCodeObject) {
    struct Case {
        const char* what;
        std::vector<TextNode> properties;
        bool matches;
    };
    // The reference entry is id 7, part 2 of 3, "Alpha". Each row from the third to the sixth
    // changes one value only, so a failure points to the comparison that went wrong. In the second
    // row 7.9 and 2.2 are cut to 7 and 2 and still match.
    const HeldClassEntry entry = codeEntry(7, 2, 3, "Alpha");
    const Case cases[] = {
        {"all equal", {codePart("7", "2", "3", "Alpha")}, true},
        {"numbers truncated", {codePart("7.9", "2.2", "3", "Alpha")}, true},
        {"code string case differs", {codePart("7", "2", "3", "alpha")}, false},
        {"other id", {codePart("8", "2", "3", "Alpha")}, false},
        {"other part", {codePart("7", "1", "3", "Alpha")}, false},
        {"other count", {codePart("7", "2", "4", "Alpha")}, false},
        {"a plain key", {keyBlock("7")}, false},
        {"no key block", {textAssign("Id", {"7"})}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entry.matchesCodeObject(objectWith(c.properties)), c.matches) << c.what;
    }
    // Absent part values count as 1 of 1.
    EXPECT_TRUE(codeEntry(5, 1, 1).matchesCodeObject(objectWith({keyBlock("5", {textAssign("Is-code", {"true"})})})));
}

TEST(CodeItems, WeaponFiresAmmo) {
    ContentClass ammo;
    ammo.name = "Gun-Ammo";
    // Key, type value and ammunition name all differ in case from the class data here, yet the
    // match holds. Code strings differ: there the case counts.
    EXPECT_TRUE(weaponFiresAmmo(ammo, textBlock("TYPE", {"Weapon"}, {textAssign("Ammo", {"gun-ammo"})})));
    EXPECT_FALSE(weaponFiresAmmo(ammo, textBlock("type", {"weapon"}, {textAssign("Ammo", {"rocket"})})));
    EXPECT_FALSE(weaponFiresAmmo(ammo, textBlock("type", {"ammo"}, {textAssign("Ammo", {"gun-ammo"})})));
    // A type block with no value at all must count as "not a weapon", so the check has to cope
    // with an empty value list.
    EXPECT_FALSE(weaponFiresAmmo(ammo, textBlock("type", {}, {textAssign("Ammo", {"gun-ammo"})})));
}

// A player, three code parts of code 7 (1 of 1 here, for simplicity each is its own class), carried
// when picked up, and a key.
struct ItemWorld : WorldFixture {
    ItemWorld() {
        // The 9000 ms in the "item" block is the timeout a carried part falls back on when its
        // actor has no timer of its own.
        set.addClass("ITEM", "Code-7").statements = {codePart("7", "1", "1"), textAssign("Carry", {"yes"}),
                                                     textBlock("type", {"item"}, {textAssign("Timeout", {"9000"})})};
        set.addClass("ITEM", "Red-Key").statements = {keyBlock("3")};
        set.addClass("THING", "Robot").statements = {textAssign("Bounding-box-size", {"10"})};
        // The player is added before the objects, so it takes index 0 and the objects get the
        // indices 1 to 5 noted beside them. The tests use these numbers directly, so a new object
        // belongs at the end.
        addPlayer(300.0f, 300.0f);
        set.addObject("Code-7", 200.0f, 200.0f); // 1
        set.addObject("Code-7", 240.0f, 200.0f); // 2
        set.addObject("Red-Key", 260.0f, 200.0f); // 3
        // The fractions matter to the drop test: they show which drops use the exact position and
        // which the truncated one.
        set.addObject("Robot", 500.7f, 400.2f);  // 4
        set.addObject("Red-Key", 280.0f, 200.0f); // 5
    }
    GameWorld& w() { return *world; }
    ActorState& me() { return world->actors[world->player]; }
    // The pick-up step: the actor leaves the map and is held.
    void pickUp(size_t actor) {
        world->actors[actor].alive = false;
        world->addHeldItem(actor, false);
    }
};

TEST(CodeItems, CarriedItemTakesTheActorTimerElseTheObjectTimeout) {
    ItemWorld f;
    f.loadOrFail();
    CarriedItem carried = f.w().makeCarriedItem(1);
    EXPECT_EQ(carried.object.index, 1u);
    EXPECT_EQ(carried.className, "Code-7");
    EXPECT_EQ(carried.levelPath, f.content.levelPath);
    EXPECT_EQ(carried.remainingTimeoutMs, 9000.0f);
    EXPECT_EQ(carried.authoredTimeoutMs, 9000.0f);
    // A timer on the actor wins over the class timeout, so a part that has already been counted
    // down does not start again at 9000 ms when it is carried.
    f.w().actors[1].itemTimeoutMs = 1234.0f;
    EXPECT_EQ(f.w().makeCarriedItem(1).remainingTimeoutMs, 1234.0f);
}

TEST(CodeItems, LegacyRecoveryNeedsOneUnclaimedDeadMatch) {
    ItemWorld f;
    f.loadOrFail();
    GameWorld& w = f.w();
    // With objects 1 and 2 both dead, both match code 7 part 1 of 1. The recovery can't tell which
    // one the entry came from, so it leaves the source empty, keeps the entry and reports it.
    w.actors[1].alive = false;
    w.actors[2].alive = false;
    f.me().heldClasses = {codeEntry(7, 1, 1)};
    w.recoverLegacyHeldCodes();
    EXPECT_FALSE(f.me().heldClasses[0].source);
    ASSERT_FALSE(w.diagnostics.empty());
    EXPECT_EQ(w.diagnostics.back(),
              "Legacy held code has no unique source identity; preserved untimed inventory entry");

    // Object 1 claimed by another entry's source leaves object 2 as the one match.
    HeldClassEntry claimed = codeEntry(7, 1, 1);
    claimed.source = w.makeCarriedItem(1);
    f.me().heldClasses = {claimed, codeEntry(7, 1, 1)};
    // A value other than -1 is set first, so the -1 checked below has to come from the recovery.
    w.actors[2].itemTimerMs = 500.0f;
    w.recoverLegacyHeldCodes();
    ASSERT_TRUE(f.me().heldClasses[1].source);
    EXPECT_EQ(f.me().heldClasses[1].source->object.index, 2u);
    EXPECT_EQ(w.actors[2].itemTimerMs, -1.0f);
    EXPECT_EQ(w.diagnostics.back(), "Legacy held code recovered from unique dead item; elapsed timeout "
                                    "unavailable, restarted authored timer");
}

TEST(CodeItems, LoadingTheLevelOfACarriedPartTakesItOffTheMap) {
    ItemWorld f;
    f.loadOrFail();
    GameWorld& w = f.w();
    HeldClassEntry entry = codeEntry(7, 1, 1);
    // The source names object 2 while its actor is still alive, as when a level is loaded whose
    // part the player already carries. The entry has a source, so nothing needs recovering; the
    // same call only has to clear the placement from the map.
    entry.source = w.makeCarriedItem(2);
    f.me().heldClasses = {entry};
    ASSERT_TRUE(w.actors[2].alive);
    w.recoverLegacyHeldCodes();
    EXPECT_FALSE(w.actors[2].alive);
    EXPECT_EQ(w.actors[2].itemTimerMs, -1.0f);
}

TEST(HeldItems, ReturnInTheSameLevelReusesTheSlot) {
    ItemWorld f;
    f.loadOrFail();
    GameWorld& w = f.w();
    f.pickUp(3);
    ASSERT_EQ(w.heldItems.size(), 1u);
    EXPECT_TRUE(w.actors[3].isHeld);
    EXPECT_EQ(w.heldItems[0].holder, w.player);
    EXPECT_EQ(w.heldItems[0].className, "Red-Key");
    const size_t objects = f.content.objects.size();
    // The low 32 bits of the serial are kept to show that a reused slot starts a new life: the
    // value must be exactly one higher after the return, even though index and object count stay
    // the same.
    const uint32_t reuse = static_cast<uint32_t>(w.actors[3].lifeSerial);

    const std::optional<size_t> slot = w.returnHeldItemToMap(w.heldItems[0], {320.0f, 330.0f});
    // The result is the slot the item lives in, here its own index 3. No object is appended when
    // the item's level is the loaded one.
    ASSERT_EQ(slot, std::optional<size_t>(3));
    EXPECT_EQ(f.content.objects.size(), objects);
    EXPECT_TRUE(w.actors[3].alive);
    EXPECT_FALSE(w.actors[3].isHeld);
    EXPECT_EQ(w.actors[3].itemTimerMs, -1.0f);
    EXPECT_EQ(f.content.objects[3].position.x, 320.0f);
    EXPECT_EQ(static_cast<uint32_t>(w.actors[3].lifeSerial), reuse + 1);
}

// A held copy is out of the active set; the set moves on while the item is carried, and the
// returned body must not claim a place that is no longer its own.
TEST(HeldItems, AReturnedItemKeepsItsSlotsOwnMembership) {
    ItemWorld f;
    f.loadOrFail();
    GameWorld& w = f.w();
    w.addToActiveSet(3);
    f.pickUp(3);
    ASSERT_FALSE(w.heldItems[0].actor.inActiveSet);
    // Actor 3 leaves the set and actor 4 joins it while the key is carried, so the place 3 once
    // had may now belong to 4.
    w.removeFromActiveSet(3);
    w.addToActiveSet(4);
    ASSERT_EQ(w.returnHeldItemToMap(w.heldItems[0], {320.0f, 330.0f}), std::optional<size_t>(3));
    // Tells whether the set entry at the actor's activeSlot really holds that actor. The bounds
    // test comes first because the slot number of an actor outside the set may lie past the end.
    const auto named = [&w](uint64_t id) {
        const ActorState& a = w.actors[id];
        return a.activeSlot < w.activeSet.size() && w.activeSet[a.activeSlot] == id;
    };
    // The flag and the set must agree both ways: a flag without a place is as wrong as a place
    // without a flag.
    for (const uint64_t id : {uint64_t{3}, uint64_t{4}}) {
        EXPECT_EQ(w.actors[id].inActiveSet, named(id)) << "actor " << id;
    }
    EXPECT_TRUE(w.actors[4].inActiveSet);
    // Woken again, the returned body joins the set once, and leaving it frees only its own place.
    w.addToActiveSet(3);
    EXPECT_TRUE(named(3));
    w.removeFromActiveSet(3);
    EXPECT_TRUE(named(4));
}

TEST(HeldItems, ReturnFromAnotherLevelAppendsWithoutOwnerOrActiveSet) {
    ItemWorld f;
    f.loadOrFail();
    GameWorld& w = f.w();
    // An owner is set on the original so that the missing owner on the appended object proves it
    // was dropped. An owner index has meaning only within its own level.
    f.content.objects[3].owner = 4;
    f.pickUp(3);
    HeldItem item = w.heldItems[0];
    // A level path other than the loaded one selects the append branch. Only the copy is changed;
    // the entry in heldItems keeps its path.
    item.levelPath = "CAVE/T1C1.3DG";
    // Forced on, so that the cleared flag on the new actor must come from the return itself. A
    // copied flag would claim a place in the active set that nobody gave it.
    item.actor.inActiveSet = true;
    const size_t objects = f.content.objects.size();
    const std::optional<size_t> slot = w.returnHeldItemToMap(item, {100.0f, 100.0f});
    ASSERT_EQ(slot, std::optional<size_t>(objects));
    ASSERT_EQ(f.content.objects.size(), objects + 1);
    EXPECT_EQ(w.actors.size(), objects + 1);
    // Objects and actors grow together, and an object's index field equals its position in the
    // list; code that appends must keep both true.
    EXPECT_EQ(f.content.objects[objects].index, objects);
    EXPECT_FALSE(f.content.objects[objects].owner);
    EXPECT_FALSE(w.actors[objects].inActiveSet);
    EXPECT_TRUE(w.actors[objects].alive);
    EXPECT_EQ(w.actors[objects].kind, w.actors[3].kind);

    // No class of this name exists in the loaded level, so there is nothing to build the object
    // from. The call returns no slot and leaves a diagnostic.
    item.className = "Blue-Key";
    EXPECT_FALSE(w.returnHeldItemToMap(item, {100.0f, 100.0f}));
    EXPECT_EQ(w.diagnostics.back(), "Cannot release held class in this map: Blue-Key");
}

TEST(HeldItems, ReturnFromAnotherLevelRespectsTheObjectLimit) {
    ItemWorld f;
    f.loadOrFail();
    GameWorld& w = f.w();
    f.pickUp(3);
    HeldItem item = w.heldItems[0];
    item.levelPath = "CAVE/T1C1.3DG";
    // Both lists are resized together to keep them parallel. With 100000 objects present the
    // append is refused and the count stays put.
    f.content.objects.resize(100000);
    w.actors.resize(100000);
    EXPECT_FALSE(w.returnHeldItemToMap(item, {100.0f, 100.0f}));
    EXPECT_EQ(f.content.objects.size(), 100000u);
}

TEST(HeldItems, DropsLandOnTheSpiral) {
    ItemWorld f;
    f.loadOrFail();
    GameWorld& w = f.w();
    // The pick-up order 3, 5, 1 decides the landing places, because the drop runs from the last
    // held item back to the first. Each item is handed to the robot after pick-up, since pickUp
    // gives it to the player.
    for (size_t key : {3u, 5u, 1u}) {
        f.pickUp(key);
        w.heldItems.back().holder = 4;
    }
    w.actors[4].heldClassIds = {3};
    DropSpiral spiral;
    w.dropHeldItems(4, spiral);
    EXPECT_TRUE(w.heldItems.empty());
    EXPECT_TRUE(w.actors[4].heldClassIds.empty());
    // The last held drops first, exactly at the holder; the others 32 pixels left and right of its
    // truncated position.
    EXPECT_EQ(f.content.objects[1].position.x, 500.7f);
    EXPECT_EQ(f.content.objects[1].position.y, 400.2f);
    // The holder's x of 500.7 is cut to 500, so the second drop lands at 500 - 32 = 468 and the
    // third at 500 + 32 = 532.
    EXPECT_EQ(f.content.objects[5].position.x, 468.0f);
    EXPECT_EQ(f.content.objects[5].position.y, 400.0f);
    EXPECT_EQ(f.content.objects[3].position.x, 532.0f);
    for (size_t key : {1u, 3u, 5u}) {
        EXPECT_TRUE(w.actors[key].alive);
    }

    // A new spiral must be advanced before its offset is read; the first step gives 0, 0. Steps
    // come in threes: centre, left, right. The side distance grows by 10 with each triple (32, 42,
    // 52, 62), while y runs through 0, -10, 10 and starts over.
    DropSpiral offsets;
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (int i = 0; i < 12; ++i) {
        offsets.advance();
        seen.emplace_back(offsets.x, offsets.y);
    }
    const std::vector<std::pair<int32_t, int32_t>> expected{{0, 0},   {-32, 0}, {32, 0},  {0, -10},
                                                            {-42, -10}, {42, -10}, {0, 10},  {-52, 10},
                                                            {52, 10}, {-62, 0}, {62, 0},  {0, -10}};
    EXPECT_EQ(seen, expected);
}

TEST(HeldItems, RestoreAddsNoDuplicateAndTakesItemsOffTheMap) {
    ItemWorld f;
    f.loadOrFail();
    GameWorld& w = f.w();
    HeldClassEntry entry = codeEntry(7, 1, 1);
    entry.source = w.makeCarriedItem(1);
    f.me().heldClasses = {entry};
    // Only the inventory entry knows of the part at this point, as heldItems is still empty. The
    // restore has to build the held item from the entry's source, and its copy is alive although
    // the map slot is not.
    w.actors[1].alive = false;
    w.restoreHeldItems(HeldItemsArrival::Restore);
    ASSERT_EQ(w.heldItems.size(), 1u);
    EXPECT_EQ(w.heldItems[0].object.index, 1u);
    EXPECT_TRUE(w.heldItems[0].actor.alive);
    EXPECT_TRUE(w.actors[1].isHeld);
    EXPECT_FALSE(w.actors[1].alive);

    // Entering the level, the placement is on the map: it leaves it. Restored, a live body at that
    // index is another body of this visit, and stays.
    for (const auto& [arrival, staysAlive] :
         {std::pair{HeldItemsArrival::LevelChange, false}, std::pair{HeldItemsArrival::Restore, true}}) {
        // Puts a live, unheld body back in slot 1 before each arrival. The held item from the
        // first restore is still there, so the size check also shows that repeated calls add
        // nothing.
        w.actors[1].alive = true;
        w.actors[1].isHeld = false;
        w.restoreHeldItems(arrival);
        EXPECT_EQ(w.heldItems.size(), 1u);
        EXPECT_EQ(w.actors[1].alive, staysAlive);
        EXPECT_EQ(w.actors[1].isHeld, !staysAlive);
    }
}

TEST(HeldItems, RefreshFlagsFollowsHandlesAndGenerations) {
    ItemWorld f;
    f.loadOrFail();
    GameWorld& w = f.w();
    f.pickUp(3);
    f.pickUp(5);
    // With a different generation the item no longer refers to the body now in slot 5, so the
    // refresh must clear that flag although the index still fits.
    w.heldItems[1].actor.generation += 1; // a stale copy
    w.refreshHeldFlags();
    EXPECT_TRUE(w.actors[3].isHeld);
    EXPECT_FALSE(w.actors[5].isHeld);
}

} // namespace
} // namespace kavel
