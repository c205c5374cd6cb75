#pragma once

// A loaded world whose player carries the given guns, for the tests of firing and of flight; and the
// loop that steps every projectile the way the tick does, landing each step's damage and kills.

#include "../interactions/world_fixture.h"

#include "world/math/iso_geometry.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace kavel {

// One step of every projectile as the tick steps it, each followed by its damage and kills; a shot
// that ended is released once (`released` remembers which).
inline void stepProjectiles(GameWorld& world, float dt, std::set<size_t>& released) {
    for (size_t i = 0; i < world.projectiles.size(); ++i) {
        world.advanceProjectile(i, dt, true);
        std::vector<DamageEvent> damage;
        damage.swap(world.stepDamage);
        for (const DamageEvent& hit : damage) {
            world.applyQueuedDamage(hit.target, hit.amount);
        }
        world.processQueuedKills();
        std::vector<uint64_t> victims;
        victims.swap(world.killList);
        for (const uint64_t victim : victims) {
            world.destroyActor(victim, world.player);
        }
        Projectile& p = world.projectiles[i];
        if (!p.live && released.insert(i).second) {
            world.clearProjectileGuidance(p);
            world.releaseProjectile(p);
        }
    }
}

// A body bank of `count` looping sequences of one blank picture, for bodies that animate forever.
inline std::vector<uint8_t> loopingBank(uint32_t count = 1) {
    GafAnimation bank;
    bank.images.push_back(gafImageFromPixels(1, 1, {0}));
    for (uint32_t s = 0; s < count; ++s) {
        GafSequence sequence;
        sequence.flags = kGafSequenceLoop;
        sequence.steps = {gafStep(0, 2, 0), gafStep(0, 2, 0)};
        bank.sequences.push_back(sequence);
    }
    const ByteVector bytes = writeGaf(bank);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline TextNode kv(std::string name, std::string value) { return textAssign(std::move(name), {std::move(value)}); }

struct Gun {
    std::string name;
    std::string ammo;
    std::vector<TextNode> settings;
};

// The player at (300, 300) carries the guns in order with `count` units of each ammunition.
struct FireFixture : WorldFixture {
    explicit FireFixture(const std::vector<Gun>& guns, int count = 3, std::vector<TextNode> heroExtra = {}) {
        std::vector<std::string> ammoNames;
        for (const Gun& gun : guns) {
            std::vector<TextNode> settings = {kv("Ammo", gun.ammo)};
            settings.insert(settings.end(), gun.settings.begin(), gun.settings.end());
            set.addClass("WEAPON", gun.name).statements = {textBlock("type", {"weapon"}, settings)};
            if (std::find(ammoNames.begin(), ammoNames.end(), gun.ammo) == ammoNames.end()) {
                ammoNames.push_back(gun.ammo);
            }
        }
        std::vector<TextNode>& hero = set.commonClassFiles["THING"].classes.front().statements;
        hero = std::move(heroExtra);
        for (const Gun& gun : guns) {
            hero.push_back(textBlock("add", {"weapon"}, {kv("Name", gun.name)}));
        }
        for (const std::string& ammo : ammoNames) {
            hero.push_back(textBlock("add", {"ammo"},
                                     {kv("Name", ammo), kv("Count", std::to_string(count)), kv("Max", "99")}));
        }
        addPlayer();
    }

    // An ammunition class without body graphics: no carrier.
    ContentClassSpec& ammo(const std::string& name, std::vector<TextNode> block = {}, std::vector<TextNode> more = {}) {
        ContentClassSpec& cls = set.addClass("AMMO", name);
        cls.statements = {textBlock("type", {"ammo"}, std::move(block)), kv("Speed-max", "20")};
        cls.statements.insert(cls.statements.end(), more.begin(), more.end());
        return cls;
    }

    void ready() {
        loadOrFail();
        level.hasTerrainMetadata = true; // open ground everywhere
    }

    GameWorld& w() { return *world; }
    ActorState& hero() { return world->actors[world->player]; }
    int32_t stock(size_t i = 0) { return hero().ammoStocks.at(i).count; }
    void fire(bool trigger = true, bool forced = false) {
        world->fireWeapon(world->player, trigger, forced, std::nullopt, std::nullopt, 0);
    }
    std::vector<int32_t> eventKinds() const {
        std::vector<int32_t> kinds;
        for (const WorldEvent& e : world->events) {
            if (e.kind <= 4) {
                kinds.push_back(e.kind);
            }
        }
        return kinds;
    }
    // The lateral offset of a shot from the muzzle, along the facing's side axis.
    float lateral(const Projectile& p) {
        const Vec2 unit = directionVelocity(static_cast<int32_t>(hero().facingDirection()), 1.0f);
        const float dx = p.x - 300.0f;
        const float dy = p.y - 300.0f;
        return (dx * unit.x + dy * unit.y) / (unit.x * unit.x + unit.y * unit.y);
    }

    std::set<size_t> released;

    void flyStep(float dt) { stepProjectiles(*world, dt, released); }
};

} // namespace kavel
