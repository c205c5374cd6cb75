// The weapon panel, the hurt voice, the lift and gate prompts and the two ammunition sets.

#include "world/gameplay/weapon_panel.h"

#include "actor_fixture.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

// A world with a player and a door, plus one weapon class and one ammunition class. The ammunition
// has a damage value in both of its blocks, so the panel test can tell which block is shown.
struct PanelWorld : ActorFixture {
    PanelWorld() {
        set.addClass("THING", "Hero");
        set.addClass("WEAPON", "Blaster-mk2");
        set.addClass("AMMO", "gun-ammo").statements = {
            textBlock("type", {"ammo"}, {textAssign("Damage", {"40"}), textAssign("Damage-zone", {"0"})}),
            textBlock("type", {"Explosion"}, {textAssign("Damage", {"60.9"}), textAssign("Damage-zone", {"80"})})};
        set.addClass("THING", "Door");
        set.addObject("Hero", 300.0f, 300.0f, "player"); // 0
        set.addObject("Door", 500.7f, 400.2f);           // 1
        load(0);
        // Actors are added in object order, so that an actor's index equals its object's index: 0
        // is the player, 1 the door.
        for (size_t i = 0; i < content.objects.size(); ++i) {
            world.actors.push_back(build(i));
        }
        me().alive = true;
        me().energy = 100.0f;
    }
    ActorState& me() { return world.actors[0]; }

    void arm(uint64_t slotIndex, std::string ammo) {
        WeaponSlot slot;
        slot.weaponClass = "BLASTER-mk2"; // found ignoring case, shown in upper case
        slot.ammoName = std::move(ammo);
        slot.params.delayMs = 250;
        slot.fireRange = 300.9f;
        // Every slot up to slotIndex gets the same weapon, which makes the chosen slot valid and
        // the last one.
        me().weapons.assign(slotIndex + 1, slot);
        me().currentWeapon = slotIndex;
    }

    std::vector<std::string> lines() const {
        std::vector<std::string> texts;
        for (const WorldMessage& m : world.messages.entries) {
            texts.push_back(m.text);
        }
        return texts;
    }
    // Events of other kinds are left out, so the tests state only which voices were played and in
    // what order.
    std::vector<std::string> voices() const {
        std::vector<std::string> names;
        for (const WorldEvent& e : world.events) {
            if (e.kind == kWorldEventVoice) {
                names.push_back(e.text);
            }
        }
        return names;
    }
};

TEST(WeaponPanel, ShowsWeaponAndAmmunitionLinesWithTheVoice) {
    PanelWorld f;
    f.arm(0, "gun-ammo");
    f.world.announceCurrentWeapon();
    // Fractions are cut off, not rounded: 300.9 shows as 300 and 60.9 as 60. The damage and its
    // area come from the Explosion block, not from the 40 and 0 of the ammo block.
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"WEAPON      BLASTER-MK2", "FIRE-RANGE  300", "FIRE-DELAY  250",
                                                   "AMMO        GUN-AMMO", "DAMAGE      60", "DAMAGE-AREA 80"}));
    EXPECT_EQ(f.voices(), std::vector<std::string>{"V-GUN.WAV"});
    const WorldMessage& first = f.world.messages.entries.front();
    EXPECT_EQ(first.kind, 7);
    EXPECT_EQ(first.x, 400.0f);
    EXPECT_EQ(first.y, 140.0f);
    EXPECT_EQ(first.durationMs, 4000.0);
    // The six lines are 12 apart: 140 + 5 × 12 = 200.
    EXPECT_EQ(f.world.messages.entries.back().y, 200.0f);
}

TEST(WeaponPanel, FrenchLabelsAndMissingAmmunitionAndLateSlots) {
    PanelWorld f;
    f.world.messages.language = 2;
    // An unknown ammunition class drops its three lines, while the weapon's own lines still
    // appear.
    f.arm(9, "no-such-ammo");
    f.world.announceCurrentWeapon();
    EXPECT_EQ(f.lines(), (std::vector<std::string>{"ARME        BLASTER-MK2", "PORTEE DE TIR  300", "DELAI DE TIR  250"}));
    EXPECT_TRUE(f.voices().empty()); // slot 9 has no voice

    // The player here has no weapon slots at all, and the call must cope with that by showing and
    // playing nothing.
    PanelWorld unarmed;
    unarmed.world.announceCurrentWeapon();
    EXPECT_TRUE(unarmed.lines().empty());
    EXPECT_TRUE(unarmed.voices().empty());
}

TEST(HurtVoice, HeavyHitsGroanOnThreeClockValuesInEight) {
    struct Case {
        float damage;
        double clockMs;
        const char* voice; // "" for none
    };
    // A hit needs at least 300 damage, so 299.9 stays silent. The clock is cut to whole
    // milliseconds and taken modulo 8: 0, 1 and 2 choose a voice, the rest are silent. 1.7 counts
    // as 1, 10 as 2, and 8 as 0 again.
    const Case cases[] = {
        {299.9f, 0.0, ""},         {300.0f, 0.0, "V-OOH.WAV"}, {300.0f, 1.7, "V-LOOSER.WAV"},
        {300.0f, 10.0, "V-SAD-MAN.WAV"}, {300.0f, 3.0, ""},   {1000.0f, 7.0, ""},
        {300.0f, 8.0, "V-OOH.WAV"},
    };
    for (const Case& c : cases) {
        // Each case gets its own world because the events of earlier cases would otherwise still
        // be in the list.
        PanelWorld f;
        f.world.clockMs = c.clockMs;
        f.world.maybePlayHurtVoice(c.damage);
        const std::vector<std::string> expected = *c.voice ? std::vector<std::string>{c.voice} : std::vector<std::string>{};
        EXPECT_EQ(f.voices(), expected) << c.damage << " at " << c.clockMs;
    }
    PanelWorld god;
    god.world.godMode = true;
    god.world.maybePlayHurtVoice(500.0f);
    EXPECT_TRUE(god.voices().empty());
}

TEST(LiftPrompts, RequirementTextsAndVoices) {
    struct Case {
        bool lift;
        bool needsCode;
        int language;
        const char* text;
        const char* voice;
    };
    // Only gates speak; lifts show their text in silence. The text for a lift's code leaves out
    // the number, while the other texts name it.
    const Case cases[] = {
        {false, false, 1, "Gate needs key #7 !", "V-NEED-KEY.WAV"},
        {false, true, 1, "Gate needs full code #7 !", "V-NEED-CODE.WAV"},
        {true, false, 1, "Lift needs key #7 !", ""},
        {true, true, 1, "Lift needs full code !", ""},
        {true, true, 2, "L'ascenseur requiert le code complet !", ""},
        {false, true, 2, "La porte requiert le code #7 complet !", "V-NEED-CODE.WAV"},
    };
    for (const Case& c : cases) {
        PanelWorld f;
        f.world.messages.language = c.language;
        ActorState& door = f.world.actors[1];
        door.visible = true;
        if (c.lift) {
            door.lift = LiftProperties{};
            door.liftState.keyId = 7;
            // Bit 256 of the flags asks for a code in place of a key. Lifts and gates use the same
            // bit, each in its own state.
            door.liftState.flags = c.needsCode ? 256u : 0u;
        } else {
            door.gate = GateProperties{};
            door.gateState.keyId = 7;
            door.gateState.flags = c.needsCode ? 256u : 0u;
        }
        f.world.showLiftRequirement(1);
        ASSERT_EQ(f.lines().size(), 1u) << c.text;
        EXPECT_EQ(f.lines()[0], c.text);
        const WorldMessage& m = f.world.messages.entries[0];
        EXPECT_EQ(m.kind, 9);
        EXPECT_EQ(m.x, 300.0f); // trunc(500.7) - 200
        // The door's Y is cut to a whole number and raised by 32: 400.2 becomes 400, then 368.
        EXPECT_EQ(m.y, 368.0f);
        EXPECT_TRUE(m.worldSpace);
        const std::vector<std::string> voice = *c.voice ? std::vector<std::string>{c.voice} : std::vector<std::string>{};
        EXPECT_EQ(f.voices(), voice) << c.text;
    }
}

TEST(LiftPrompts, AHeldKeyCallsTheLiftAndSilencesTheGate) {
    PanelWorld f;
    // The held id equals the door's keyId, which meets the requirement. A lift then answers that
    // it is coming, while a gate below shows no text.
    f.me().heldClassIds.insert(7);
    ActorState& door = f.world.actors[1];
    door.visible = true;
    door.lift = LiftProperties{};
    door.liftState.keyId = 7;
    f.world.showLiftRequirement(1);
    ASSERT_EQ(f.lines(), std::vector<std::string>{"Wait, lift will come."});
    // This text is placed 150 left of the door, 500 - 150, where the requirement texts use 200.
    EXPECT_EQ(f.world.messages.entries[0].x, 350.0f);

    PanelWorld gate;
    gate.me().heldClassIds.insert(7);
    gate.world.actors[1].visible = true;
    gate.world.actors[1].gate = GateProperties{};
    gate.world.actors[1].gateState.keyId = 7;
    gate.world.showLiftRequirement(1);
    EXPECT_TRUE(gate.lines().empty());

    // A hidden player or a door out of play sees nothing.
    PanelWorld hidden;
    // The flag is set on the content object after the actors were built, so the prompt has to read
    // it at the time of the call. The door is visible and has a lift, which leaves the hidden
    // player as the only reason for silence.
    hidden.content.objects[0].flags.invisible = true;
    hidden.world.actors[1].visible = true;
    hidden.world.actors[1].lift = LiftProperties{};
    hidden.world.showLiftRequirement(1);
    EXPECT_TRUE(hidden.lines().empty());
}

// Each name is tried against both checks, because no class may belong to both sets.
TEST(AmmoSets, PulsarAndCloseRangeNamesIgnoreCase) {
    ContentClass cls;
    for (const char* name : {"Pulsar-Ammo", "turret-pulsar-ammo", "HELICOPTER-PULSAR-AMMO"}) {
        cls.name = name;
        EXPECT_TRUE(isPulsarAmmoClass(cls)) << name;
        EXPECT_FALSE(isCloseRangeAmmoClass(cls)) << name;
    }
    for (const char* name : {"Saw-Ammo-KV", "flame-ammo", "saw-ammo-empty"}) {
        cls.name = name;
        EXPECT_TRUE(isCloseRangeAmmoClass(cls)) << name;
        EXPECT_FALSE(isPulsarAmmoClass(cls)) << name;
    }
    // The whole name has to match; beginning with a known name is not enough.
    cls.name = "pulsar-ammo-2";
    EXPECT_FALSE(isPulsarAmmoClass(cls));
}

} // namespace
} // namespace kavel
