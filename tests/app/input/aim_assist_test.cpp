// The aim assist and the crosshair on the sample world's UNDERGROUND/T1U1, the player placed by
// hand and a few of its actors made into enemies around it, with a virtual pad open.

#include "app/input/aim_assist.h"

#include "app/app_level_loader.h"
#include "world/content_readings/classification.h"
#include "world/records/world_input.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kavel {
namespace {

constexpr float kPi = 3.14159265358979323846f;

// One App with the level loaded serves the whole suite, while each test attaches its own pad.
// Cases change the shared App freely, so they begin with reset(), and what reset() does not cover
// a test has to put back itself.
struct AimAssist : ::testing::Test {
    static void SetUpTestSuite() {
        // SDL drops joystick input while the program has no focused window, unless background
        // events are allowed.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        app = new App();
        std::string error;
        ASSERT_TRUE(loadIntoApp(*app, kSaveTestLevel, error)) << error;
        ASSERT_TRUE(app->content.playerObject.has_value());
        app->world.player = *app->content.playerObject;
        player = app->world.player;
        start = app->content.objects[player].position;
        // Three actors other than the player become the enemies of the cases.
        for (uint64_t i = 0; i < app->world.actors.size() && enemies.size() < 3; ++i) {
            // The number serves as an index into both world.actors and content.objects, so the two
            // lists have to line up.
            if (i != player) {
                enemies.push_back(i);
            }
        }
        ASSERT_EQ(enemies.size(), 3u);
        // Taken once, before a case touches an actor. The positions the tests use are in
        // content.objects, which reset() writes itself.
        saved = app->world.actors;
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    void SetUp() override {
        ASSERT_GE(SDL_JoystickAttachVirtualEx(&padDescription()), 0) << SDL_GetError();
        app->controller.ensureOpen();
        ASSERT_TRUE(app->controller.isAttached());
        reset();
    }
    // The controller is closed before its device goes. Detaching index 0 until none is left works
    // because the remaining devices move down.
    void TearDown() override {
        app->controller.close();
        while (SDL_NumJoysticks() > 0) {
            SDL_JoystickDetachVirtual(0);
        }
    }

    // Built once, at the first call. SDL refuses a descriptor whose version field does not match,
    // and the full axis and button counts let each standard control be driven.
    static SDL_VirtualJoystickDesc& padDescription() {
        static SDL_VirtualJoystickDesc desc = [] {
            SDL_VirtualJoystickDesc d{};
            d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
            d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
            d.naxes = SDL_CONTROLLER_AXIS_MAX;
            d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
            return d;
        }();
        return desc;
    }

    // Every actor but the player far off screen, the three enemies alive beside the player.
    void reset() {
        // The restored actors undo a case's edits, such as a kill or a changed kind. The enemy
        // fields below are written over them and so must come after.
        app->world.actors = saved;
        for (uint64_t i = 0; i < app->content.objects.size(); ++i) {
            // 5000 pixels to the right is far past the 296 the view reaches, so an enemy that a
            // case does not place is out of view.
            app->content.objects[i].position = i == player ? start : ContentPosition{start.x + 5000.0f, start.y};
        }
        for (const uint64_t index : enemies) {
            ActorState& actor = app->world.actors[index];
            // These fields make the actor a valid target whatever the level made of it;
            // LeavesOutWhatIsNoTarget spoils them one at a time.
            actor.isEnemy = true;
            actor.kind = static_cast<int32_t>(ActorKind::Tank);
            actor.bodySize = 20.0f;
            actor.indestructible = false;
            actor.alive = true;
            actor.energy = 10.0f;
            actor.onlyForPlayer = false;
            actor.baseOnly = false;
            actor.effectBody = false;
        }
        app->gfx.windowWidth = 800; // a 640 x 480 view: targets within 296 x 216 of the player
        app->gfx.windowHeight = 600;
        app->options = GameOptions{};
        app->mouseAimActive = false;
        app->controllerHeld = false;
        app->aimAssistLock = -1;
        app->aimAssistTarget = -1;
        app->aimAssistOffset = Vec2{};
        app->world.lastAttacker = kNoIndex;
        app->world.lastAttackerGeneration = 0;
    }

    // Takes an enemy's number, 0 to 2, and not its actor index. Offsets are in pixels from the
    // player, with y growing downwards.
    void place(size_t enemy, float dx, float dy) {
        app->content.objects[enemies[enemy]].position = ContentPosition{start.x + dx, start.y + dy};
    }

    static inline App* app = nullptr;
    static inline uint64_t player = 0;
    static inline ContentPosition start;
    static inline std::vector<uint64_t> enemies;
    static inline std::vector<ActorState> saved;
};

// A point within the view's reach that a wall hides from the player.
bool findHiddenPoint(const App& app, ContentPosition from, float& dx, float& dy) {
    // Steps through a grid of 8 pixels and stops at the first hit. The bounds of 280 by 200 stay
    // inside the 296 by 216 reach, so a point found here is ruled out as a target by the wall and
    // not by the view's edge.
    for (float y = -200.0f; y <= 200.0f; y += 8.0f) {
        for (float x = -280.0f; x <= 280.0f; x += 8.0f) {
            const float px = from.x + x;
            const float py = from.y + y;
            const bool inside = px > 0.0f && py > 0.0f && px < static_cast<float>(app.level.pixelWidth) &&
                                py < static_cast<float>(app.level.pixelHeight);
            // Points outside the level are skipped, as are those within 32 pixels of the player.
            // When nothing is found, dx and dy stay as they were.
            if (inside && std::hypot(x, y) > 32.0f && !app.level.isSegmentClear(from.x, from.y, px, py, 0.01f, true)) {
                dx = x;
                dy = y;
                return true;
            }
        }
    }
    return false;
}

// Runs updateAimAssist once per case on a fresh layout. The options differ in the cone they
// search, in whether a resting stick keeps the lock, and, for option 4, in following the last
// attacker without regard to the aim.
TEST_F(AimAssist, ChoosesAVisibleEnemyByOption) {
    // Enemy 0 lies 0.05 rad off the aim along +x, enemy 1 0.197 rad off, enemy 2 behind the player.
    struct Case {
        const char* name;
        int option;
        bool stickAims;
        bool aimPresent;
        int64_t lockBefore; // an enemy number, -1 none
        std::function<void(AimAssist&)> setup;
        int target; // the enemy number chosen, -1 none
    };
    // The angles sit between the cones: 5/100 gives 0.05 rad, inside option 1's 0.105, while
    // 20/100 gives 0.197, outside it but inside option 2's 0.245. Enemy 2 is pi away, which takes
    // the cone of 3.142. Moving an enemy by 5000 puts it out of view, so that the next candidate
    // shows.
    const std::vector<Case> cases = {
        {"option 1 takes the enemy inside its cone", 1, true, true, -1, nullptr, 0},
        {"option 1 takes a crate as it takes an enemy", 1, true, true, -1,
         [](AimAssist& t) {
             ActorState& crate = t.app->world.actors[t.enemies[0]];
             crate.isEnemy = false;
             crate.kind = static_cast<int32_t>(ActorKind::Thing);
         },
         0},
        {"option 1 finds none inside 0.105", 1, true, true, -1, [](AimAssist& t) { t.place(0, 0, 5000); }, -1},
        {"option 2 reaches 0.197", 2, true, true, -1, [](AimAssist& t) { t.place(0, 0, 5000); }, 1},
        {"option 2 prefers the smaller angle", 2, true, true, -1, nullptr, 0},
        {"option 3 takes what lies behind", 3, true, true, -1,
         [](AimAssist& t) {
             t.place(0, 0, 5000);
             t.place(1, 0, 5000);
         },
         2},
        {"option 1 chooses again while the stick rests", 1, false, true, 1, nullptr, 0},
        {"option 2 chooses again while the stick rests", 2, false, true, 1, nullptr, 0},
        {"option 3 keeps its lock while the stick rests", 3, false, true, 2, nullptr, 2},
        {"option 3 chooses again while the stick aims", 3, true, true, 2, nullptr, 0},
        {"option 3 without its lock on screen chooses again", 3, false, true, 2,
         [](AimAssist& t) { t.place(2, 0, 5000); }, 0},
        {"option 4 takes the last attacker against the aim", 4, true, true, -1,
         [](AimAssist& t) {
             t.app->world.lastAttacker = t.enemies[2];
             // The index alone does not name the attacker. The generation must match too, so an
             // actor that has begun another life is not taken for the one that attacked.
             t.app->world.lastAttackerGeneration = t.app->world.actors[t.enemies[2]].generation;
         },
         2},
        {"option 4 needs no aim", 4, false, false, -1,
         [](AimAssist& t) {
             t.app->world.lastAttacker = t.enemies[1];
             t.app->world.lastAttackerGeneration = t.app->world.actors[t.enemies[1]].generation;
         },
         1},
        {"option 4 with an attacker of another life", 4, true, true, -1,
         [](AimAssist& t) {
             t.app->world.lastAttacker = t.enemies[2];
             t.app->world.lastAttackerGeneration = t.app->world.actors[t.enemies[2]].generation + 1;
         },
         -1},
        {"option 4 with a dead attacker", 4, true, true, -1,
         [](AimAssist& t) {
             t.app->world.lastAttacker = t.enemies[2];
             t.app->world.lastAttackerGeneration = t.app->world.actors[t.enemies[2]].generation;
             t.app->world.actors[t.enemies[2]].alive = false;
         },
         -1},
        {"option 4 without an attacker", 4, true, true, -1, nullptr, -1},
        {"option 4 with an attacker beyond the actors", 4, true, true, -1,
         [](AimAssist& t) { t.app->world.lastAttacker = t.app->world.actors.size(); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        place(0, 100.0f, 5.0f);
        place(1, 100.0f, 20.0f);
        place(2, -150.0f, 0.0f);
        for (size_t i = 0; i < 3; ++i) {
            const ContentPosition at = app->content.objects[enemies[i]].position;
            // Confirms that no wall of the level crosses the three lines, so a missed target can
            // only come from the case itself. It runs before setup, which may move an enemy away.
            ASSERT_TRUE(app->level.isSegmentClear(start.x, start.y, at.x, at.y, 0.01f, true)) << "enemy " << i;
        }
        if (c.setup) {
            c.setup(*this);
        }
        app->options.aimAssist = c.option;
        app->aimAssistLock = c.lockBefore < 0 ? -1 : static_cast<int64_t>(enemies[static_cast<size_t>(c.lockBefore)]);
        WorldInput input;
        input.aimPresent = c.aimPresent;
        input.aimX = c.aimPresent ? 1.0f : 0.0f;
        updateAimAssist(*app, input, c.stickAims);
        if (c.target < 0) {
            EXPECT_EQ(app->aimAssistTarget, -1);
            EXPECT_EQ(app->aimAssistLock, -1);
            EXPECT_EQ(input.aimPresent, c.aimPresent);
            EXPECT_EQ(input.aimX, c.aimPresent ? 1.0f : 0.0f);
            EXPECT_EQ(input.aimY, 0.0f);
            EXPECT_EQ(app->aimAssistOffset, Vec2{});
            continue;
        }
        const uint64_t index = enemies[static_cast<size_t>(c.target)];
        const ContentPosition at = app->content.objects[index].position;
        EXPECT_EQ(app->aimAssistTarget, static_cast<int64_t>(index));
        EXPECT_EQ(app->aimAssistLock, static_cast<int64_t>(index));
        EXPECT_TRUE(input.aimPresent);
        // The aim becomes the plain offset to the target, not a unit vector: about (100, 5) for
        // enemy 0. The expected value is taken from the stored position, because adding to start
        // and subtracting again can round, and the comparison is exact.
        EXPECT_EQ(input.aimX, at.x - start.x);
        EXPECT_EQ(input.aimY, at.y - start.y);
        EXPECT_EQ(app->aimAssistOffset, (Vec2{at.x - start.x, at.y - start.y}));
    }
}

// Each case spoils one condition of a target that would otherwise be kept: option 3 has the widest
// cone, enemy 0 is in plain view and holds the lock, and the stick rests. The other two enemies
// stay 5000 pixels away, so the result is none and not a substitute.
TEST_F(AimAssist, LeavesOutWhatIsNoTarget) {
    float hiddenX = 0.0f;
    float hiddenY = 0.0f;
    ASSERT_TRUE(findHiddenPoint(*app, start, hiddenX, hiddenY)) << "no wall near the player start";
    struct Case {
        const char* name;
        std::function<void(AimAssist&)> setup;
    };
    // The edge cases are one pixel over: half the view is 320 by 240, less 24 is 296 by 216, and
    // the enemy is put at 297 or 217.
    const std::vector<Case> cases = {
        {"behind a wall", [&](AimAssist& t) { t.place(0, hiddenX, hiddenY); }},
        {"within 24 pixels of the right edge", [](AimAssist& t) { t.place(0, 297.0f, 0.0f); }},
        {"within 24 pixels of the bottom edge", [](AimAssist& t) { t.place(0, 100.0f, 217.0f); }},
        {"dead", [](AimAssist& t) { t.app->world.actors[t.enemies[0]].alive = false; }},
        {"without energy", [](AimAssist& t) { t.app->world.actors[t.enemies[0]].energy = 0.0f; }},
        {"one of the player's pickups", [](AimAssist& t) { t.app->world.actors[t.enemies[0]].onlyForPlayer = true; }},
        {"an effect", [](AimAssist& t) { t.app->world.actors[t.enemies[0]].effectBody = true; }},
        {"a turret's base", [](AimAssist& t) { t.app->world.actors[t.enemies[0]].baseOnly = true; }},
        {"indestructible", [](AimAssist& t) { t.app->world.actors[t.enemies[0]].indestructible = true; }},
        {"without a body", [](AimAssist& t) { t.app->world.actors[t.enemies[0]].bodySize = 0.0f; }},
        {"a gate",
         [](AimAssist& t) { t.app->world.actors[t.enemies[0]].kind = static_cast<int32_t>(ActorKind::Gate); }},
        {"on the player", [](AimAssist& t) { t.place(0, 0.5f, 0.0f); }},
        {"the mouse aims", [](AimAssist& t) { t.app->mouseAimActive = true; }},
        {"the pad is held", [](AimAssist& t) { t.app->controllerHeld = true; }},
        {"the assist is off", [](AimAssist& t) { t.app->options.aimAssist = 0; }},
        {"no pad", [](AimAssist& t) { t.app->controller.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        app->controller.ensureOpen();
        app->options.aimAssist = 3;
        place(0, 100.0f, 0.0f);
        c.setup(*this);
        app->aimAssistLock = static_cast<int64_t>(enemies[0]);
        // Stale values go in so that clearing them shows.
        app->aimAssistTarget = 7;
        app->aimAssistOffset = Vec2{3.0f, 4.0f};
        WorldInput input;
        input.aimPresent = true;
        input.aimX = 0.6f;
        input.aimY = 0.8f;
        updateAimAssist(*app, input, false);
        EXPECT_EQ(app->aimAssistTarget, -1);
        EXPECT_EQ(app->aimAssistLock, -1);
        EXPECT_EQ(app->aimAssistOffset, Vec2{});
        EXPECT_TRUE(input.aimPresent);
        EXPECT_EQ(input.aimX, 0.6f);
        EXPECT_EQ(input.aimY, 0.8f);
    }
    // Without an aim the assist does not run for options 1 to 3.
    reset();
    app->options.aimAssist = 1;
    place(0, 100.0f, 0.0f);
    app->aimAssistLock = static_cast<int64_t>(enemies[0]);
    WorldInput input;
    updateAimAssist(*app, input, false);
    EXPECT_EQ(app->aimAssistLock, -1);
    EXPECT_FALSE(input.aimPresent);
}

TEST_F(AimAssist, CrosshairPosition) {
    // 120 is the crosshair's distance from the view's centre at (320, 240). On a heading at 45
    // degrees to the axes each part is 120 x 0.7071 = 84.85.
    const float diagonal = 120.0f * std::cos(kPi / 4.0f);
    struct Case {
        const char* name;
        std::function<void(App&)> setup;
        bool shown;
        Vec2 at;
    };
    // A stick aim is brought to length 1 and then scaled by 120, so (-0.1, 0) gives 320 - 120 =
    // 200. An assist target's offset is added as it stands: 320 - 50 = 270 and 240 + 20 = 260.
    const std::vector<Case> cases = {
        {"along the stick",
         [](App& a) {
             a.lastStickAim = Vec2{0.6f, 0.8f};
         },
         true,
         {320.0f + 72.0f, 240.0f + 96.0f}},
        {"along a short stick, normalised",
         [](App& a) {
             a.lastStickAim = Vec2{-0.1f, 0.0f};
         },
         true,
         {200.0f, 240.0f}},
        {"along heading 0 without a stick aim",
         [](App& a) { a.playerHeading = 0; },
         true,
         {320.0f - diagonal, 240.0f + diagonal}},
        {"along heading 6", [](App& a) { a.playerHeading = 6; }, true, {320.0f + diagonal, 240.0f + diagonal}},
        {"on the assist's target",
         [](App& a) {
             a.options.aimAssist = 2;
             a.aimAssistTarget = 3;
             a.aimAssistOffset = Vec2{-50.0f, 20.0f};
             a.lastStickAim = Vec2{1.0f, 0.0f};
         },
         true,
         {270.0f, 260.0f}},
        {"the assist off ignores a stale target",
         [](App& a) {
             // Relies on the default options leaving the assist off; the crosshair then follows
             // the stick to 320 + 120 = 440.
             a.aimAssistTarget = 3;
             a.aimAssistOffset = Vec2{-50.0f, 20.0f};
             a.lastStickAim = Vec2{1.0f, 0.0f};
         },
         true,
         {440.0f, 240.0f}},
        {"in a wide window",
         [](App& a) {
             // The view stays 480 high and its width follows the window: 1280 x 480 / 600 = 1024,
             // so the centre is at 512, and the upward aim puts the crosshair at 240 - 120 = 120.
             a.gfx.windowWidth = 1280;
             a.gfx.windowHeight = 600;
             a.lastStickAim = Vec2{0.0f, -1.0f};
         },
         true,
         {512.0f, 120.0f}},
        {"at the mouse while it aims",
         [](App& a) {
             a.mouseAimActive = true;
             a.mousePosition = Vec2{17.0f, 33.0f};
             a.controller.close();
         },
         true,
         {17.0f, 33.0f}},
        {"off by the option", [](App& a) { a.options.crosshair = false; }, false, {}},
        {"none over a screen", [](App& a) { a.screen.kind = kScreenBriefing; }, false, {}},
        {"none without a level", [](App& a) { a.sceneReady = false; }, false, {}},
        {"none over the automap", [](App& a) { a.world.automapOpen = true; }, false, {}},
        {"none over the inventory", [](App& a) { a.inventory.open = true; }, false, {}},
        {"none over a menu", [](App& a) { a.menu.page = 1; }, false, {}},
        {"none while the pad is held", [](App& a) { a.controllerHeld = true; }, false, {}},
        {"none without a pad", [](App& a) { a.controller.close(); }, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        // The mouse case closes the pad, and cases after it need one again.
        app->controller.ensureOpen();
        app->lastStickAim = Vec2{};
        app->playerHeading = 0;
        app->mousePosition = Vec2{1.0f, 2.0f};
        c.setup(*app);
        Vec2 at{-1.0f, -1.0f};
        EXPECT_EQ(crosshairPosition(*app, at), c.shown);
        if (c.shown) {
            EXPECT_NEAR(at.x, c.at.x, 1e-3f);
            EXPECT_NEAR(at.y, c.at.y, 1e-3f);
        }
        // These fields are outside reset(). Left set, one of them would hide the crosshair in the
        // cases that follow, and the App passes on to the suite's other tests.
        app->screen.kind = kScreenNone;
        app->sceneReady = true;
        app->world.automapOpen = false;
        app->inventory.open = false;
        app->menu.page = 0;
    }
}

// Cones are in radians. 3.142 is just over pi, so options 3 and 4 accept a target in any
// direction, while 0 and a number past the last option give an empty cone.
TEST(AimAssistCone, ByOption) {
    const float cones[] = {0.0f, 0.105f, 0.245f, 3.142f, 3.142f, 0.0f};
    for (int option = 0; option < 6; ++option) {
        EXPECT_EQ(aimAssistCone(option), cones[option]) << option;
    }
}

} // namespace
} // namespace kavel
