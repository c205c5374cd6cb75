/*
 * Builds what the generated sample levels are made of: the sprite banks, the object classes, the
 * placements in each level and a recorded demo drive. Small helpers turn settings into text nodes,
 * which addCommonClasses gathers into class files and sampleLevelContent completes with the
 * objects and paths of one level. Places come from fractions of the map size or from offsets, and
 * pass through the TerrainPlan so that they land on open ground. Banks, classes, weapons, ammo and
 * effects refer to each other by plain strings, so a name or path changed in one place must be
 * changed wherever it is used.
 */
#include "sample_world/levels_content.h"

#include "sample_world/levels_graphics.h"
#include "sample_world/sample_world.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace kavel {

namespace {

// Puts exactly one value after the name. A value with a space, such as "Patrol Seeker", is still
// one string here; a setting with two values, such as "Sample-channel-range", calls textAssign
// directly.
TextNode set(std::string name, std::string value) {
    return textAssign(std::move(name), {std::move(value)});
}

TextNode block(std::string name, std::vector<TextNode> children) {
    return textBlock(std::move(name), {}, std::move(children));
}

// The word after "type" selects which settings the block holds. typeBlock("weapon") describes a
// weapon class itself, while addBlock("weapon") hands an actor a weapon class by name.
TextNode typeBlock(std::string word, std::vector<TextNode> children) {
    return textBlock("type", {std::move(word)}, std::move(children));
}

TextNode addBlock(std::string word, std::vector<TextNode> children) {
    return textBlock("add", {std::move(word)}, std::move(children));
}

// The minimum is fixed at 0, which suits energy and shield. Thrust has a negative minimum for
// reversing, so the classes write that block out in full.
TextNode vital(const char* name, const char* initial, const char* max) {
    return block(name, {set("Initial", initial), set("Min", "0"), set("Max", max)});
}

// Only always-active classes join the active set at load and spawn; the tick steps nothing else.
TextNode managed() {
    return set("managed", "yes");
}

// The steps by which an AI vehicle's thrust rises and falls; without them it never moves.
std::vector<TextNode> thrustSteps() {
    return {set("Acceleration-step", "1"), set("Decceleration-step", "0.5")};
}

// The bank path is relative to a DATA folder and must match a path listed in commonBanks or
// effectBanks. With an empty shadow no shadow statements are written, and shadowSequence is
// ignored. Statements are appended, not replaced, so a second call on the same class would leave
// two "gaf-name" lines.
void graphics(ContentClassSpec& cls, const std::string& body, int sequence, const std::string& shadow = {},
              int shadowSequence = 1) {
    cls.statements.push_back(set("gaf-name", body));
    cls.statements.push_back(set("gaf-index", std::to_string(sequence)));
    if (!shadow.empty()) {
        cls.statements.push_back(set("shadow-gaf", shadow));
        cls.statements.push_back(set("shadow-index", std::to_string(shadowSequence)));
    }
}

void statements(ContentClassSpec& cls, std::vector<TextNode> more) {
    cls.statements.insert(cls.statements.end(), more.begin(), more.end());
}

// What a destroyed object leaves behind: the effect class to show and the blast it deals.
TextNode explosion(const char* effect, const char* damage, const char* zone) {
    return typeBlock("explosion", {set("Boom-fx", effect), set("Damage", damage), set("Damage-zone", zone)});
}

VehicleLook look(VehicleShape shape, Rgb hull, Rgb trim, uint32_t size = 32, bool sounds = false) {
    return {shape, hull, trim, size, sounds};
}

// Holds the recipe for a bank rather than its bytes: nothing is drawn until addSampleObjectBanks
// calls make. The path leaves out the scenery folder, so one list can be written under COMMON and
// another with the same paths under UNDERGROUND.
struct BankFile {
    std::string path; // under <folder>/DATA/
    std::function<ByteVector()> make;
};

// Both variants list the same five paths and differ only in the colour of the splash.
std::vector<BankFile> effectBanks(bool underground) {
    // Underground splashes are murky green.
    const Rgb splash = underground ? Rgb{90, 140, 90} : Rgb{160, 200, 255};
    return {
        {"OBJECT/FX/EXPLOSION.GAF",
         [] {
             return effectBank(EffectShape::Fireball, {255, 250, 180}, {200, 40, 10}, 64, 10, true);
         }},
        {"OBJECT/FX/SMALL-EXPLOSION.GAF",
         [] {
             return effectBank(EffectShape::Fireball, {255, 230, 120}, {220, 70, 10}, 32, 6, true);
         }},
        {"OBJECT/FX/SHOCK-WAVE.GAF",
         [] {
             return effectBank(EffectShape::Ring, {255, 255, 255}, {255, 140, 40}, 64, 8, false);
         }},
        {"OBJECT/FX/WATER-SPLASH.GAF",
         [splash] {
             // The colour is captured by value because this function runs after effectBanks has
             // returned and its local variable is gone.
             return effectBank(EffectShape::Splash, {240, 250, 255}, splash, 32, 6, false);
         }},
        {"OBJECT/FX/IMPACT.GAF",
         [] {
             return effectBank(EffectShape::Puff, {220, 210, 190}, {110, 100, 90}, 16, 4, false);
         }},
    };
}

std::vector<BankFile> commonBanks() {
    // Each look is captured by both the body bank and the shadow bank of its vehicle, so a change
    // of shape or size here reaches the two together.
    const VehicleLook player = look(VehicleShape::Hovercraft, {40, 110, 230}, {250, 250, 250}, 48, true);
    const VehicleLook tank = look(VehicleShape::Tank, {90, 110, 60}, {60, 70, 40}, 40, true);
    const VehicleLook drone = look(VehicleShape::Drone, {170, 170, 180}, {230, 80, 60});
    const VehicleLook scout = look(VehicleShape::Drone, {60, 170, 120}, {240, 220, 60}, 28);
    // A red top with its barrel over a grey base.
    const VehicleLook turret = look(VehicleShape::Turret, {200, 60, 50}, {120, 120, 130}, 40, true);
    const VehicleLook spider = look(VehicleShape::Spider, {120, 40, 140}, {60, 20, 70}, 40);
    const VehicleLook burner = look(VehicleShape::Burner, {220, 110, 30}, {90, 40, 10}, 40, true);
    const VehicleLook generator = look(VehicleShape::Generator, {70, 90, 110}, {40, 50, 60}, 48);
    std::vector<BankFile> banks = {
        {"OBJECT/KAVEL/KAVEL.GAF", [player] { return vehicleBank(player); }},
        {"OBJECT/KAVEL/KAVEL-SHADOW.GAF", [player] { return vehicleShadowBank(player); }},
        {"OBJECT/TANK/TANK.GAF", [tank] { return vehicleBank(tank); }},
        {"OBJECT/TANK/TANK-SHADOW.GAF", [tank] { return vehicleShadowBank(tank); }},
        {"OBJECT/ROLLER/DRONE.GAF", [drone] { return vehicleBank(drone); }},
        {"OBJECT/ROLLER/DRONE-SHADOW.GAF", [drone] { return vehicleShadowBank(drone); }},
        {"OBJECT/SCOUT/SCOUT.GAF", [scout] { return vehicleBank(scout); }},
        {"OBJECT/SCOUT/SCOUT-SHADOW.GAF", [scout] { return vehicleShadowBank(scout); }},
        {"OBJECT/TURRET/TURRET.GAF", [turret] { return vehicleBank(turret); }},
        {"OBJECT/TURRET/TURRET-SHADOW.GAF", [turret] { return vehicleShadowBank(turret); }},
        {"OBJECT/SPIDER/SPIDER.GAF", [spider] { return vehicleBank(spider); }},
        {"OBJECT/SPIDER/SPIDER-SHADOW.GAF", [spider] { return vehicleShadowBank(spider); }},
        {"OBJECT/BURNER/BURNER.GAF", [burner] { return vehicleBank(burner); }},
        {"OBJECT/BURNER/BURNER-SHADOW.GAF", [burner] { return vehicleShadowBank(burner); }},
        {"OBJECT/STATICGEN/GENERATOR.GAF", [generator] { return vehicleBank(generator); }},
        {"OBJECT/STATICGEN/GENERATOR-SHADOW.GAF", [generator] { return vehicleShadowBank(generator); }},
        {"OBJECT/AMMO/SHELL.GAF",
         [] {
             return projectileBank({255, 200, 60});
         }},
        {"OBJECT/AMMO/LASER.GAF",
         [] {
             return projectileBank({80, 255, 120});
         }},
        {"OBJECT/AMMO/TANK-SHELL.GAF",
         [] {
             return projectileBank({255, 90, 40});
         }},
        {"OBJECT/AMMO/FLAME.GAF",
         [] {
             return projectileBank({255, 150, 20});
         }},
        {"OBJECT/ITEM/ITEMS.GAF", [] { return itemBank(); }},
        {"OBJECT/GATE/GATE.GAF",
         [] {
             return doorBank({200, 40, 40}, false);
         }},
        {"OBJECT/GATE/CODE-GATE.GAF",
         [] {
             return doorBank({40, 200, 210}, false);
         }},
        {"OBJECT/LIFT/LIFT.GAF",
         [] {
             return doorBank({90, 90, 110}, true);
         }},
        {"OBJECT/PROPS/PROPS.GAF", [] { return propBank(); }},
        {"OBJECT/THING/BARREL.GAF", [] { return propBank(); }},
    };
    // The common folder gets the plain variant of the effects. The list is a temporary that lives
    // until the loop ends, so its entries can be moved out instead of copied.
    for (BankFile& bank : effectBanks(false)) {
        banks.push_back(std::move(bank));
    }
    return banks;
}

// The table is flat: eleven statements for each of the four levels, 44 in all, with no nesting.
// Only the order ties a setting to its level, so "difficulty-level" must come first in each group.
std::vector<TextNode> difficultyTable() {
    std::vector<TextNode> table;
    // Level 0 is the gentlest, 3 the hardest.
    const char* shield[] = {"150", "100", "80", "60"};
    // Column 1 is the neutral level: both maxima are 100 and every ratio is 1. The other columns
    // are scaled around it, with delays falling and ranges rising as the level gets harder.
    const char* energy[] = {"150", "100", "80", "60"};
    const char* scanDelay[] = {"2", "1", "0.8", "0.6"};
    const char* scanRange[] = {"0.6", "1", "1.2", "1.4"};
    const char* enemyShield[] = {"0.5", "1", "1.5", "2"};
    const char* playerShield[] = {"2", "1", "0.8", "0.5"};
    const char* mines[] = {"0", "1", "1.5", "2"};
    const char* fireDelay[] = {"2", "1", "0.8", "0.6"};
    const char* itemValue[] = {"1.5", "1", "0.8", "0.6"};
    // The bound is the length of every array above. A fifth level needs a fifth entry in each of
    // them, or the loop would read past their ends.
    for (int level = 0; level < 4; ++level) {
        table.push_back(set("difficulty-level", std::to_string(level)));
        table.push_back(set("player-shield-max", shield[level]));
        table.push_back(set("player-nrj-max", energy[level]));
        table.push_back(set("nmy-scan-delay-ratio", scanDelay[level]));
        table.push_back(set("nmy-scan-range-ratio", scanRange[level]));
        table.push_back(set("nmy-shield-up-step-ratio", enemyShield[level]));
        table.push_back(set("player-shield-up-step-ratio", playerShield[level]));
        table.push_back(set("mine-random-count-ratio", mines[level]));
        table.push_back(set("nmy-fire-delay-ratio", fireDelay[level]));
        // Shield packs and energy packs share one ratio per level. A pack worth 30 has a ratio of
        // 1.5 on level 0 and 0.6 on level 3.
        table.push_back(set("shield-up-item-value-ratio", itemValue[level]));
        table.push_back(set("nrj-up-item-value-ratio", itemValue[level]));
    }
    return table;
}

// Uses a throwaway builder only to collect classes in the usual way, then hands back its FX file.
// The underground file is complete in itself: it repeats the five common effects and adds one
// more.
ContentClassFileSpec effectClasses(bool underground) {
    ContentSetBuilder scratch;
    auto fx = [&scratch](const char* name, const char* bank, const char* lifeTime) {
        ContentClassSpec& cls = scratch.addClass("FX", name);
        graphics(cls, bank, 1);
        // The life times follow the banks: each is about 56 times the fifth argument given to
        // effectBank. Explosion has 10 and lasts 560, Shock-Wave has 8 and lasts 450, the impact
        // has 4 and lasts 230.
        statements(cls, {managed(), typeBlock("fx", {}), set("Life-Time", lifeTime)});
        return &cls;
    };
    fx("Explosion", "OBJECT/FX/EXPLOSION.GAF", "560");
    fx("Small-Explosion", "OBJECT/FX/SMALL-EXPLOSION.GAF", "340");
    fx("Shock-Wave", "OBJECT/FX/SHOCK-WAVE.GAF", "450");
    fx("Water-Splash", "OBJECT/FX/WATER-SPLASH.GAF", "340");
    fx("Bullet-Ground-Impact", "OBJECT/FX/IMPACT.GAF", "230");
    if (underground) {
        // Dripping water in the tunnels, only in this scenery.
        fx("Drip", "OBJECT/FX/WATER-SPLASH.GAF", "340");
    }
    // Returned as a copy, since the builder is local. The key must be the category passed to
    // addClass above; another key would create and return an empty file.
    return scratch.commonClassFiles["FX"];
}

// Fills the builder with the classes that every level shares. Each reference returned by addClass
// is finished with before the next class is added, so nothing here depends on references staying
// valid while the class lists grow.
void addCommonClasses(ContentSetBuilder& b) {
    // The difficulty settings belong to no class, so they go into the header of their file.
    // Indexing with a new key creates the file.
    b.commonClassFiles["DIFFICULTY"].header = difficultyTable();

    // The smallest maxima in difficultyTable are the 60 of level 3, so 50 energy and 40 shield
    // leave room for a pack at every level. Each of the two weapons has its own stock: Cannon
    // fires Shell and Laser fires Laser-Bolt, and the ammo blocks must use those same names.
    ContentClassSpec& kavel = b.addClass("THING", "Kavel");
    // The shadow is the first sequence of the shadow bank; the second is the canopy drawn over the body.
    graphics(kavel, "OBJECT/KAVEL/KAVEL.GAF", 25, "OBJECT/KAVEL/KAVEL-SHADOW.GAF", 1);
    // The player starts below every difficulty's maxima, so that the first packs are taken.
    statements(kavel, {managed(), set("behaviour", "Player"), vital("Energy", "50", "100"), vital("Shield", "40", "100"),
                       block("Thrust", {set("Initial", "0"), set("Min", "-10"), set("Max", "45")}),
                       block("Weight", {set("Initial", "15")}), set("Speed-max", "45"), set("Turn-timeout", "18"),
                       set("Acceleration-step", "1"), set("Decceleration-step", "0.5"), set("Grip", "1"),
                       set("Friction-factor", "0.972"), set("Bounding-box-size", "24"), set("Shield-up-step", "0.05"),
                       addBlock("weapon", {set("Name", "Cannon")}), addBlock("weapon", {set("Name", "Laser")}),
                       addBlock("ammo", {set("Name", "Shell"), set("Count", "120"), set("Max", "300")}),
                       addBlock("ammo", {set("Name", "Laser-Bolt"), set("Count", "60"), set("Max", "200")})});

    // `minDistance` is where the AI stops to shoot: within its weapon's "Fire-Range".
    auto enemy = [&b](const char* category, const char* name, const std::string& body, const std::string& shadow,
                      const char* behaviour, const char* minDistance, const char* weapon,
                      const char* ammo) -> ContentClassSpec& {
        // Adds what the armed, player-seeking vehicles have in common. Energy, shield, thrust,
        // weight and speed differ between them and are left to the caller.
        ContentClassSpec& cls = b.addClass(category, name);
        graphics(cls, body, 1, shadow, 1);
        // The AI reads its detection settings from the seeker block, not from the class.
        statements(cls, {managed(), set("behaviour", behaviour),
                         typeBlock("seeker", {set("Target", "Kavel"), set("Scan-Delay", "300"),
                                              set("Sensor-Range", "700"), set("Vision-Angle", "360"),
                                              set("Min-distance", minDistance)}),
                         explosion("Explosion", "25", "60")});
        statements(cls, thrustSteps());
        // A null weapon leaves out both blocks, and the ammo name is then not looked at. Otherwise
        // that name must be the "Ammo" of the weapon class, as Tank-Shell is for Tank-Cannon, or
        // the weapon would have no stock to draw on.
        if (weapon != nullptr) {
            statements(cls, {addBlock("weapon", {set("Name", weapon)}),
                             addBlock("ammo", {set("Name", ammo), set("Count", "1000"), set("Max", "1000")})});
        }
        // The declared return type makes this the builder's own class and not a copy, so the
        // statements a caller adds to the result end up in the level.
        return cls;
    };
    // The tank stops at 300, well inside the 450 that its cannon reaches.
    statements(enemy("THING", "Tank", "OBJECT/TANK/TANK.GAF", "OBJECT/TANK/TANK-SHADOW.GAF", "Patrol Seeker", "300",
                     "Tank-Cannon", "Tank-Shell"),
               {vital("Energy", "60", "60"), vital("Shield", "20", "20"),
                block("Thrust", {set("Initial", "0"), set("Min", "-6"), set("Max", "20")}),
                block("Weight", {set("Initial", "30")}), set("Speed-max", "20"), set("Turn-timeout", "60"),
                set("Can-turn-on-place", "yes"), set("Bounding-box-size", "28"), set("Shield-up-step", "0.02"),
                set("Reward", "150")});
    // The generator's product: a roller that drifts about without an AI of its own.
    ContentClassSpec& drone = b.addClass("THING", "Drone");
    // Written out without the enemy helper, which would add a seeker block and make the class hunt
    // the player.
    graphics(drone, "OBJECT/ROLLER/DRONE.GAF", 1, "OBJECT/ROLLER/DRONE-SHADOW.GAF", 1);
    statements(drone, thrustSteps());
    statements(drone,
               {managed(), set("behaviour", "Random"), typeBlock("random", {set("Range", "300"), set("Delay", "2500")}),
                vital("Energy", "20", "20"), block("Thrust", {set("Initial", "0"), set("Min", "-8"), set("Max", "15")}),
                block("Weight", {set("Initial", "8")}), set("Speed-max", "15"), set("Turn-timeout", "40"),
                set("Can-turn-on-place", "yes"), set("Bounding-box-size", "18"),
                explosion("Small-Explosion", "5", "30")});
    // A wanderer that seeks the player. Its own type word keeps it out of the vehicle tables, so
    // the behaviour drive moves it rather than the ordinary enemy AI.
    ContentClassSpec& scout = b.addClass("THING", "Scout");
    // Also written out by hand, because the enemy helper fixes the scan delay and uses the large
    // explosion. The scout scans every 400 instead of 300, carries no weapon and has no shield
    // block.
    graphics(scout, "OBJECT/SCOUT/SCOUT.GAF", 1, "OBJECT/SCOUT/SCOUT-SHADOW.GAF", 1);
    statements(scout, {set("Sub-type", "drone"), managed(), set("behaviour", "Random Seeker"),
                       typeBlock("seeker", {set("Target", "Kavel"), set("Scan-Delay", "400"),
                                            set("Sensor-Range", "600"), set("Vision-Angle", "360"),
                                            set("Min-distance", "150")}),
                       typeBlock("random", {set("Range", "400"), set("Delay", "2000")}), vital("Energy", "25", "25"),
                       block("Thrust", {set("Initial", "0"), set("Min", "-8"), set("Max", "18")}),
                       block("Weight", {set("Initial", "6")}), set("Speed-max", "18"), set("Turn-timeout", "30"),
                       set("Can-turn-on-place", "yes"), set("Bounding-box-size", "18"),
                       explosion("Small-Explosion", "5", "30"), set("Reward", "50")});
    statements(scout, thrustSteps());
    // The burner halts at 250, close to the 300 that its flames reach, so there is little room to
    // raise this distance.
    statements(enemy("THING", "Burner", "OBJECT/BURNER/BURNER.GAF", "OBJECT/BURNER/BURNER-SHADOW.GAF", "Random Seeker", "250",
                     "Flamer", "Flame"),
               {vital("Energy", "80", "80"), vital("Shield", "30", "30"),
                block("Thrust", {set("Initial", "0"), set("Min", "-6"), set("Max", "18")}),
                block("Weight", {set("Initial", "25")}), set("Speed-max", "18"), set("Turn-timeout", "50"),
                set("Can-turn-on-place", "yes"), typeBlock("random", {set("Range", "200"), set("Delay", "3000")}),
                set("Bounding-box-size", "28"),
                set("Reward", "200")});
    ContentClassSpec& generator = b.addClass("THING", "Generator");
    graphics(generator, "OBJECT/STATICGEN/GENERATOR.GAF", 1, "OBJECT/STATICGEN/GENERATOR-SHADOW.GAF", 1);
    // "Product" finds its class by name, so Drone must stay in this set under that name. The
    // generator has no thrust or speed settings of its own.
    statements(generator,
               {managed(), vital("Energy", "150", "150"), set("Bounding-box-size", "40"), explosion("Explosion", "30", "80"),
                typeBlock("generator", {set("Product", "Drone"), set("Max-births", "4"), set("Birth-count", "1"),
                                        set("Birth-delay", "6000"), set("Birth-duration", "600"), set("Active", "yes"),
                                        set("Stressable", "no"), set("Stable-population", "2")})});

    // Assigns the whole file, so an FX class added to this builder earlier would be lost. Effects
    // belong in effectClasses.
    b.commonClassFiles["FX"] = effectClasses(false);

    auto ammo = [&b](const char* name, const char* bank, const char* damage, const char* speed, const char* life) {
        ContentClassSpec& cls = b.addClass("AMMO", name);
        // One number sets both the top speed and the initial thrust, so a shot starts at its full
        // value and needs no acceleration steps.
        graphics(cls, bank, 1);
        // The hit itself deals the damage; the small blast at the end is only seen. Ground hits
        // find "Bullet-Ground-Impact" and "Water-Splash" by name.
        statements(cls, {managed(), typeBlock("ammo", {set("Damage", damage)}), explosion("Small-Explosion", "0", "0"),
                         set("Speed-max", speed), block("Thrust", {set("Initial", speed)}), set("Life-time", life),
                         set("Bounding-box-size", "4")});
    };
    // A shot covers about 0.097 x speed navigation units per 14 ms: each life time carries it a
    // little beyond the "Fire-Range" of the weapon that fires it.
    ammo("Shell", "OBJECT/AMMO/SHELL.GAF", "12", "60", "1500");
    // Worked through with the rule above, a Shell makes 5.82 units per 14 ms and so about 624 in
    // 1500 ms, for a range of 600. A Laser-Bolt gets about 717 for 700, a Tank-Shell 468 for 450
    // and a Flame 312 for 300. A new speed, life time or range has to keep this small surplus, or
    // shots end before the distance at which they are fired.
    ammo("Laser-Bolt", "OBJECT/AMMO/LASER.GAF", "6", "90", "1150");
    ammo("Tank-Shell", "OBJECT/AMMO/TANK-SHELL.GAF", "10", "45", "1500");
    ammo("Flame", "OBJECT/AMMO/FLAME.GAF", "3", "30", "1500");

    // Sound names are files of COMMON/DATA/SOUND/.
    // The mixer channels a weapon's sounds may take are the class's own settings, not the block's.
    auto weapon = [&b](const char* name, const char* ammoName, const char* delay, const char* range,
                       std::vector<TextNode> sounds, std::vector<TextNode> channels = {}) {
        // The sounds are joined to the other settings before the type block is built, so they end
        // up inside it. The channels are appended to the class afterwards and stay outside.
        ContentClassSpec& cls = b.addClass("WEAPON", name);
        std::vector<TextNode> settings = {set("Ammo", ammoName), set("Delay", delay), set("Fire-Range", range),
                                          set("Visible-gun-fire", "yes"), set("No-ammo-sound", "weapon-empty.wav")};
        settings.insert(settings.end(), sounds.begin(), sounds.end());
        statements(cls, {typeBlock("weapon", std::move(settings))});
        statements(cls, std::move(channels));
    };
    weapon("Cannon", "Shell", "250", "600", {set("Fire-sound", "cannon-fire.wav")});
    weapon("Laser", "Laser-Bolt", "120", "700", {set("Fire-sound", "laser-fire.wav")});
    // The two channel numbers are two separate values of one statement, which is why this line
    // uses textAssign and not set.
    weapon("Tank-Cannon", "Tank-Shell", "900", "450", {set("Fire-sound", "cannon-fire.wav")},
           {textAssign("Sample-channel-range", {"9", "12"}), set("Sample-channel-priority", "100")});
    // The only weapon here whose fire sound loops, and so the only one with a sound of its own for
    // the start and the end of firing.
    weapon("Flamer", "Flame", "80", "300",
           {set("Fire-start-sound", "flame-start.wav"), set("Fire-sound", "flame-loop.wav"),
            set("Fire-sound-loop", "yes"), set("Fire-end-sound", "flame-end.wav")});

    auto item = [&b](const char* category, const char* name, ItemIcon icon, std::vector<TextNode> itemSettings,
                     std::vector<TextNode> more = {}) {
        // Settings in itemSettings go inside the item block, and those in `more` go on the class
        // beside it. Keys use the second list, because "Carry" and the key block are not part of
        // the item block.
        ContentClassSpec& cls = b.addClass(category, name);
        // The sequence comes from the icon through itemSequence, so this file holds no bank
        // numbers of its own for items.
        graphics(cls, "OBJECT/ITEM/ITEMS.GAF", static_cast<int>(itemSequence(icon)));
        itemSettings.push_back(set("Only-for-player", "yes"));
        statements(cls, {typeBlock("item", std::move(itemSettings)), set("Bounding-box-size", "16")});
        statements(cls, std::move(more));
    };
    item("RESOURCE", "Energy-Pack", ItemIcon::Energy, {set("Add-NRJ", "30")});
    item("RESOURCE", "Shield-Pack", ItemIcon::Shield, {set("Add-Shield", "40")});
    item("RESOURCE", "Money-Bag", ItemIcon::Money, {set("Add-Money", "1000")});
    item("ITEM", "Shell-Box", ItemIcon::Ammo, {set("Add-Ammo", "40"), set("Ammo-Type", "Shell")});
    // Id 1 is what ties this key to Red-Gate. Even with no item settings given, the item block is
    // written, since the helper adds "Only-for-player" to it.
    item("ITEM", "Red-Key", ItemIcon::Key, {},
         {set("Carry", "yes"), typeBlock("key", {set("Id", "1"), set("Is-code", "no")})});
    // Both halves carry Id 7, the Id of Code-Gate, and the same code string. They differ only in
    // name, icon and part number, and "Code-part-count" must equal the number of passes of this
    // loop.
    for (int part = 1; part <= 2; ++part) {
        item("ITEM", part == 1 ? "Code-Part-1" : "Code-Part-2", part == 1 ? ItemIcon::CodeLeft : ItemIcon::CodeRight,
             {},
             {set("Carry", "yes"),
              typeBlock("key", {set("Id", "7"), set("Is-code", "yes"), set("Code-part-id", std::to_string(part)),
                                set("Code-part-count", "2"), set("Code-String", "4271")})});
    }
    item("ITEM", "Surprise-Box", ItemIcon::Surprise, {set("Surprise-type", "random")});

    // Shares Id 1 with Red-Key. A different Id on either side would leave the gate without its
    // key.
    ContentClassSpec& gate = b.addClass("OBJECT", "Red-Gate");
    graphics(gate, "OBJECT/GATE/GATE.GAF", 1);
    statements(gate,
               {managed(), typeBlock("gate", {set("Active", "yes"), set("Id", "1"), set("Delay", "3000"), set("Sensor", "yes")}),
                set("Bounding-box-size", "48"), set("Indestructible", "yes")});
    // Differs from Red-Gate by its Id, 7 like the two code parts, and by asking for a code.
    ContentClassSpec& codeGate = b.addClass("OBJECT", "Code-Gate");
    graphics(codeGate, "OBJECT/GATE/CODE-GATE.GAF", 1);
    statements(codeGate, {managed(), typeBlock("gate", {set("Active", "yes"), set("Id", "7"), set("Needs-Code", "yes"),
                                             set("Delay", "3000"), set("Sensor", "yes")}),
                          set("Bounding-box-size", "48"), set("Indestructible", "yes")});
    // The class says nothing about where the lift leads. sampleLevelContent adds a second lift
    // block to the placed object with the destination, which differs from level to level.
    ContentClassSpec& lift = b.addClass("OBJECT", "Lift");
    graphics(lift, "OBJECT/LIFT/LIFT.GAF", 1);
    // An unlocked lift: the gates hold the key scenarios. The use count is read from the block.
    statements(lift, {managed(),
                      typeBlock("lift", {set("Active", "yes"), set("Present", "yes"), set("Delay", "2000"),
                                         set("Usage-Count", "10")}),
                      set("Kill-Count", "-500"), set("Bounding-box-size", "48"), set("Indestructible", "yes")});
    // The zone is an invisible area of 64 and so has no graphics call. It needs a Saving-Plot at
    // the same position, which sampleLevelContent takes care of.
    ContentClassSpec& zone = b.addClass("OBJECT", "Saving-Zone");
    // The price is the plot's: the countdown takes it from the plot standing in the zone.
    // A terminal is a pair at one position: neither may be pushed (weight 0 makes a body immovable).
    statements(zone, {set("Saving-zone", "yes"), set("Bounding-box-size", "64"), set("invisible", "yes"),
                      set("Indestructible", "yes"), block("Weight", {set("Initial", "0")})});
    ContentClassSpec& plot = b.addClass("OBJECT", "Saving-Plot");
    graphics(plot, "OBJECT/PROPS/PROPS.GAF", 1);
    // The plot is the pad drawn on the floor: the vehicle drives onto it to save, so it has no body
    // to run into, nothing can push it, and it lies in the ground, beneath whatever stands on it.
    statements(plot, {set("Saving-plot", "yes"), set("in-ground", "yes"), set("Reward", "-300"),
                      set("Bounding-box-size", "0"), set("Indestructible", "yes"),
                      block("Weight", {set("Initial", "0")})});
    // Shows the same sequence as Beacon-Light, so the two look alike. This one has energy and a
    // bounding box and is not marked indestructible, so it can be shot.
    ContentClassSpec& finalBeacon = b.addClass("OBJECT", "Final-Beacon");
    graphics(finalBeacon, "OBJECT/PROPS/PROPS.GAF", 2);
    statements(finalBeacon, {set("Final-object", "yes"), vital("Energy", "50", "50"), set("Bounding-box-size", "24")});

    ContentClassSpec& turret = b.addClass("SPECIFIC", "Turret");
    // The shadow bank also holds the muzzle flash, by heading, in its firing sequence.
    graphics(turret, "OBJECT/TURRET/TURRET.GAF", 1, "OBJECT/TURRET/TURRET-SHADOW.GAF", 1);
    // A weight of 0 and the lack of thrust settings keep the turret in place; it only turns. It
    // holds its target at up to 400, inside the 450 of the Tank-Cannon it shares with the tank.
    statements(turret, {managed(), set("behaviour", "Fixed Seeker"),
                        typeBlock("seeker", {set("Target", "Kavel"), set("Sensor-Range", "600"),
                                             set("Min-distance", "400")}),
                        explosion("Explosion", "25", "60"), set("Two-pieces", "yes"), set("Turn-timeout", "80"),
                        set("Can-turn-on-place", "yes"),
                        set("Turret-turn-timeout", "60"), vital("Energy", "70", "70"), vital("Shield", "20", "20"),
                        block("Weight", {set("Initial", "0")}), set("Bounding-box-size", "32"),
                        addBlock("weapon", {set("Name", "Tank-Cannon")}),
                        addBlock("ammo", {set("Name", "Tank-Shell"), set("Count", "1000"), set("Max", "1000")})});
    ContentClassSpec& spider = b.addClass("SPECIFIC", "Spider");
    graphics(spider, "OBJECT/SPIDER/SPIDER.GAF", 1, "OBJECT/SPIDER/SPIDER-SHADOW.GAF", 1);
    // Spiders patrol their path: a random wander means nothing to them.
    statements(spider, thrustSteps());
    // The spider carries the player's Laser class with a far larger stock, 1000 bolts against 60,
    // so a change to that weapon alters both sides.
    statements(spider,
               {managed(), set("behaviour", "Patrol Seeker"),
                typeBlock("seeker", {set("Target", "Kavel"), set("Sensor-Range", "500"), set("Min-distance", "400")}),
                explosion("Explosion", "15", "40"), set("Can-turn-on-place", "yes"), vital("Energy", "40", "40"), block("Thrust", {set("Initial", "0"), set("Min", "-5"), set("Max", "12")}),
                block("Weight", {set("Initial", "10")}), set("Speed-max", "12"), set("Bounding-box-size", "24"),
                addBlock("weapon", {set("Name", "Laser")}),
                addBlock("ammo", {set("Name", "Laser-Bolt"), set("Count", "1000"), set("Max", "1000")})});

    ContentClassSpec& barrel = b.addClass("DECOR", "Barrel");
    // BARREL.GAF is made by the same propBank call as PROPS.GAF. The barrel is its third sequence,
    // while the saving plot uses the first and the beacons the second.
    graphics(barrel, "OBJECT/THING/BARREL.GAF", 3);
    statements(barrel, {vital("Energy", "10", "10"), set("Bounding-box-size", "16"),
                        block("Weight", {set("Initial", "5")}), explosion("Shock-Wave", "20", "90")});
    ContentClassSpec& beacon = b.addClass("COMMON-DECOR", "Beacon-Light");
    graphics(beacon, "OBJECT/PROPS/PROPS.GAF", 2);
    // With a bounding box of 0 the light is scenery without a body, unlike Final-Beacon.
    statements(beacon, {set("is-detail", "yes"), set("Bounding-box-size", "0")});
}

ContentPosition at(SampleSpot spot) {
    return {spot.x, spot.y};
}

// A closed four-point walk whose legs follow the view's diagonals, world steps of (2k, k) and
// (2k, -k): the only headings a spider walks along. Every corner and the ground between them is
// open floor. Looked for around `near`; empty when no such walk fits.
std::vector<SampleSpot> diagonalLoop(const TerrainPlan& plan, SampleSpot near) {
    // The horizontal length of a leg; its height is half of that, so k is 96. From a corner at
    // (1000, 1000) the walk goes to (1192, 1096), (1384, 1000), (1192, 904) and back, so the
    // starting corner is the left tip of the diamond and not its centre.
    constexpr float kLeg = 192.0f;
    // Tests 13 points on a leg, both ends included. On a leg of 192 x 96 they lie 16 apart across
    // and 8 down, a quarter of a map cell.
    auto legOpen = [&plan](SampleSpot from, SampleSpot to) {
        constexpr int kSamples = 12;
        for (int i = 0; i <= kSamples; ++i) {
            // The cast comes before the division on purpose: with whole numbers every t below the
            // last would be 0 and only the ends would be tested.
            const float t = static_cast<float>(i) / kSamples;
            if (!plan.isOpen(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t)) {
                return false;
            }
        }
        return true;
    };
    // Searches square rings that grow outwards, so a walk near the wanted spot wins over a distant
    // one. Ring 0 is the spot itself, and ring 12 reaches 768 across and 384 down.
    for (int ring = 0; ring <= 12; ++ring) {
        for (int dy = -ring; dy <= ring; ++dy) {
            for (int dx = -ring; dx <= ring; ++dx) {
                // Keeps only the rim of the square, because smaller rings have already tried the
                // inside. Ring 2 tests 16 of its 25 positions.
                if (std::max(std::abs(dx), std::abs(dy)) != ring) {
                    continue;
                }
                // One ring step is one map cell, 64 x 32, the same scale sampleLevelContent uses
                // for the size of the map.
                const SampleSpot a{near.x + 64.0f * static_cast<float>(dx), near.y + 32.0f * static_cast<float>(dy)};
                const SampleSpot b{a.x + kLeg, a.y + kLeg / 2};
                const SampleSpot c{b.x + kLeg, a.y};
                const SampleSpot d{a.x + kLeg, a.y - kLeg / 2};
                // The fourth leg, back to the start, is tested as well because the path is used as
                // a closed loop.
                if (legOpen(a, b) && legOpen(b, c) && legOpen(c, d) && legOpen(d, a)) {
                    return {a, b, c, d};
                }
            }
        }
    }
    // An empty result is the sign of failure that the caller has to test before it uses the first
    // corner.
    return {};
}

} // namespace

// Writes the files that the "gaf-name" and "shadow-gaf" statements refer to. Underground effects
// go under their own folder with the same relative paths, so they stand beside the common ones
// instead of replacing them.
void addSampleObjectBanks(SampleWorld& world) {
    for (const BankFile& bank : commonBanks()) {
        world.add("COMMON/DATA/" + bank.path, bank.make());
    }
    for (const BankFile& bank : effectBanks(true)) {
        world.add("UNDERGROUND/DATA/" + bank.path, bank.make());
    }
}

// Puts one level together: the shared classes first, then the objects and paths. `plan` must be
// the terrain of `sheet`, because wanted places are computed from the sheet's size and then looked
// up in the plan. `next` is used only for the lift's destination.
ContentSetBuilder sampleLevelContent(const SampleLevelSpec& sheet, const SampleLevelSpec& next,
                                     const TerrainPlan& plan) {
    ContentSetBuilder b;
    b.levelPath = sheet.mapPath();
    b.levelName = sheet.title;
    b.levelId = sheet.id;
    addCommonClasses(b);
    if (sheet.folder == "UNDERGROUND") {
        // The effects file of this level is the underground set, with its own Drip class and the
        // murky splash bank behind the same class names.
        b.levelClassFiles["FX"] = effectClasses(true);
    }

    // A cell is 64 wide and 32 high, so a map of 36 x 36 cells measures 2304 x 1152.
    const float pw = 64.0f * static_cast<float>(sheet.width);
    const float ph = 32.0f * static_cast<float>(sheet.height);
    // Places are given as fractions of the map, so one layout serves maps of every size. On a 36 x
    // 36 map, (0.25, 0.5) asks for open ground near (576, 576).
    auto spot = [&](float fx, float fy) { return plan.openSpotNear(pw * fx, ph * fy); };
    auto place = [&](const char* cls, SampleSpot where) -> ContentObjectSpec& {
        return b.addObject(cls, where.x, where.y);
    };

    // Kept in a variable because the row of pick-ups below is laid out from the same point.
    const SampleSpot start = samplePlayerStart(sheet, plan);
    place("Kavel", start);

    // The tank patrols a loop in the middle and leaves it when it sees the player.
    const std::vector<SampleSpot> loop = {spot(0.45f, 0.25f), spot(0.6f, 0.25f), spot(0.6f, 0.42f), spot(0.45f, 0.42f)};
    std::vector<ContentPosition> points;
    for (const SampleSpot& p : loop) {
        points.push_back(at(p));
    }
    // The number must equal the "path-id" in the patrol block below. The tank is placed on the
    // first corner, which is point 0, so it begins on its own path.
    b.addPath(1, points);
    place("Tank", loop[0]).statements.push_back(
        typeBlock("patrol", {set("path-id", "1"), set("point-id", "0"), set("Closed", "1")}));
    place("Drone", spot(0.6f, 0.6f));
    place("Turret", spot(0.82f, 0.55f));
    if (sheet.folder == "HITEK" || sheet.folder == "CPU") {
        const std::vector<SampleSpot> walk = diagonalLoop(plan, spot(0.35f, 0.6f));
        // When no diagonal walk fits, the spider is still placed, but without a patrol block, and
        // path 2 is not added.
        if (walk.empty()) {
            place("Spider", spot(0.35f, 0.6f));
        } else {
            std::vector<ContentPosition> corners;
            for (const SampleSpot& p : walk) {
                corners.push_back(at(p));
            }
            // The corners keep the order in which diagonalLoop returned them; any other order
            // would give legs off the view's diagonals. The spider starts on corner 0, and
            // "Closed" takes it back there along the fourth leg.
            b.addPath(2, corners);
            place("Spider", walk[0])
                .statements.push_back(
                    typeBlock("patrol", {set("path-id", "2"), set("point-id", "0"), set("Closed", "1")}));
        }
    }
    if (sheet.folder == "HITEK" || sheet.mapPath() == "UNDERGROUND/T1U1.3DG") {
        place("Scout", spot(0.7f, 0.3f));
    }

    // Pick-ups in a row below the start.
    const char* items[] = {"Energy-Pack", "Shield-Pack", "Money-Bag",   "Shell-Box",
                           "Red-Key",     "Code-Part-1", "Code-Part-2", "Surprise-Box"};
    for (size_t i = 0; i < std::size(items); ++i) {
        // Eight items, 60 apart and 160 below the start: the first is wanted 200 to the left and
        // the last 220 to the right.
        place(items[i], plan.openSpotNear(start.x - 200.0f + 60.0f * static_cast<float>(i), start.y + 160.0f));
    }
    place("Red-Gate", spot(0.4f, 0.7f));
    place("Code-Gate", spot(0.52f, 0.78f));
    // Adds the destination that the Lift class leaves open. With T1U1 in UNDERGROUND as the next
    // level, the block names that folder and the file T1U1.3DO.
    place("Lift", spot(0.86f, 0.86f))
        .statements.push_back(typeBlock("lift", {set("Scenery", next.folder), set("3do-file", next.name + ".3DO")}));
    // Looked up once and used twice, so that the zone and its plot share exactly one position. The
    // price is taken from the plot standing in the zone, so the two must not drift apart.
    const SampleSpot saving = spot(0.25f, 0.86f);
    place("Saving-Zone", saving);
    place("Saving-Plot", saving);
    place("Final-Beacon", spot(0.7f, 0.9f));
    place("Barrel", spot(0.25f, 0.55f));
    place("Beacon-Light", spot(0.15f, 0.7f));

    for (const SampleSpot& crowd : sheet.crowds) {
        // dx, dy and kinds are read by the same index, so an entry added to kinds needs one in
        // both offset lists. Tanks and spiders of a crowd get no patrol block, unlike the single
        // ones placed above.
        const float dx[] = {-300, 300, 0, -200, 200, 0};
        const float dy[] = {0, 0, -200, 180, 180, 300};
        const char* kinds[] = {"Tank", "Drone", "Burner", "Drone", "Tank", "Spider"};
        for (size_t i = 0; i < std::size(kinds); ++i) {
            place(kinds[i], plan.openSpotNear(crowd.x + dx[i], crowd.y + dy[i]));
        }
    }
    for (const SampleSpot& fire : sheet.burners) {
        // Two burners facing each other across the spot, close enough to fire on it together.
        place("Burner", plan.openSpotNear(fire.x - 220.0f, fire.y - 100.0f));
        place("Burner", plan.openSpotNear(fire.x + 220.0f, fire.y + 100.0f));
        // The third burner is wanted straight below the spot, to one side of the line between the
        // other two.
        place("Burner", plan.openSpotNear(fire.x, fire.y + 260.0f));
    }
    for (int32_t g = 0; g < sheet.generators; ++g) {
        // Seven columns by five rows, with room beside each for the player.
        const float x = 320.0f + 384.0f * static_cast<float>(g % 7);
        // Whole-number division gives the row. Generator 9 is in column 2 of row 1, at (1088,
        // 736). The last of 35 is wanted at (2624, 1504), 41 cells across and 47 down, so a sheet
        // with all of them needs a map larger than the default 36 x 36.
        const float y = 480.0f + 256.0f * static_cast<float>(g / 7);
        place("Generator", plan.openSpotNear(x, y));
    }
    return b;
}

// Computes the drive by simple steps over the terrain, without running the game. It begins near
// the sheet's own `start` whatever `hasStart` says, so the sheet should set one; the default is
// the corner (0, 0). The result is 160 driving records and one end record.
std::vector<DemoRecordSpec> sampleDemoRecords(const SampleLevelSpec& sheet, const TerrainPlan& plan) {
    std::vector<DemoRecordSpec> records;
    SampleSpot p = plan.openSpotNear(sheet.start.x, sheet.start.y);
    // Headings are counted clockwise in 24 steps of 15 degrees, with 0 as north. Heading 6 is 90
    // degrees: the sine is 1 and the cosine 0, so the first steps go 9 to the right and not up or
    // down.
    uint32_t direction = 6; // east
    constexpr uint32_t stepMs = 50;
    constexpr float speed = 9.0f; // pixels per record
    constexpr double kDegrees = 3.14159265358979323846 / 180.0;
    // Drive, turn right, fire, switch weapon, turn left, drive on.
    for (uint32_t i = 0; i < 160; ++i) {
        uint32_t flags = kDemoForward;
        if (i >= 40 && i < 46) {
            flags |= kDemoTurnRight;
            // Six records of one step each make a quarter turn, from 6 (east) to 12 (south) if no
            // wall has turned the vehicle before.
            direction = (direction + 1) % 24;
        } else if (i >= 90 && i < 100) {
            flags |= kDemoTurnLeft;
            // Adding 23 is one step back modulo 24. Subtracting 1 from an unsigned 0 would wrap to
            // 4294967295, whose remainder is 15, instead of giving 23. Ten of these steps take
            // heading 12 to 2.
            direction = (direction + 23) % 24;
        }
        // Two bursts, from 1000 to 1700 ms and from 5500 to 6450 ms. The weapon switch at 3500 ms
        // falls between them, so the demo fires both before and after it.
        if ((i >= 20 && i < 35) || (i >= 110 && i < 130)) {
            flags |= kDemoFire;
        }
        if (i == 70) {
            flags |= demoWeaponFlag(1);
        }
        const double a = direction * 15.0 * kDegrees;
        // The vertical part is halved to match cells that are half as high as they are wide.
        // Heading 0 moves 4.5 up, while heading 6 moves 9 to the right.
        const SampleSpot ahead{p.x + speed * static_cast<float>(std::sin(a)),
                               p.y - speed * 0.5f * static_cast<float>(std::cos(a))};
        // Only the end of the step is tested, and the position changes only if that is open, so
        // every recorded position after the first lookup is either open floor or the place where
        // the vehicle already stood.
        if (plan.isOpen(ahead.x, ahead.y)) {
            p = ahead;
        } else {
            // Blocked: stop and turn away from the wall.
            flags = (flags & ~kDemoForward) | kDemoTurnRight;
            // Turns one step for each blocked record, so a vehicle facing a wall keeps turning
            // until some heading is free. The scripted turns then continue from whatever heading
            // this leaves.
            direction = (direction + 1) % 24;
        }
        // Stored after the move and the turn, so a record holds the state its flags lead to. The
        // first one, at time 0, already includes one step if the way was open.
        records.push_back({i * stepMs, flags, p.x, p.y, direction});
    }
    // Closes the demo one step after the last driving record: that one is at 7950 ms and this one
    // at 8000. The 160 here must stay equal to the bound of the loop, or the times would overlap
    // or leave a gap.
    records.push_back({160 * stepMs, kDemoEnd, p.x, p.y, direction});
    return records;
}

} // namespace kavel
