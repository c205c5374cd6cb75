// Attached effects: which "add fx" statements make one, the orbit and its trail, and their step
// with the actor that carries them.

#include "scene_fixture.h"

#include <gtest/gtest.h>

namespace kavel {
namespace {

TextNode fxBlock(std::vector<TextNode> keys) {
    return textBlock("type", {"fx"}, std::move(keys));
}

TextNode addFx(const std::string& name) {
    return textBlock("add", {"fx"}, {textAssign("Name", {name})});
}

// Spark, used for trails, and the banks are common to the tests; Halo and Carrier are left to them
// because their statements are what varies. Sequences count from 1, so Spark's 2 and Halo's 3 are
// the last ones of their banks.
struct EffectFixture : SceneFixture {
    EffectFixture() {
        addClass("Spark", "fx", "SPARK.GAF", 2, {textAssign("Life-Time", {"100"})});
        serve("SPARK.GAF", makeBank(2));
        serve("HALO.GAF", makeBank(3));
        serve("E.GAF", makeBank(24));
    }
    void halo(std::vector<TextNode> keys, std::vector<TextNode> more = {}) {
        more.push_back(fxBlock(std::move(keys)));
        addClass("Halo", "fx", "HALO.GAF", 3, std::move(more));
    }
    // Places one carrier and reads its specs back. It looks at objects[0], so no object may be
    // placed before it, and Halo must already be defined because the content is read here. One
    // call per fixture.
    std::vector<AttachedEffectSpec> specsOf(std::vector<TextNode> statements) {
        addClass("Carrier", "jeep", "E.GAF", 1);
        set.addObject("Carrier", 100, 50).statements = std::move(statements);
        readContent();
        return readAttachedEffectSpecs(content, content.objects[0]);
    }
};

TEST(SceneAttachedEffects, WhichStatementsMakeEffects) {
    struct Case {
        const char* what;
        std::vector<TextNode> keys;
        std::vector<TextNode> statements;
        size_t count;
        uint8_t blink;
    };
    const std::vector<TextNode> doFx = {textAssign("circular", {"true"}), textAssign("check-event", {"do-fx"})};
    // An on-timeout of 0 yields no blinking effect, while 100 yields one. The mixed-case
    // Bonus-Invulnerability shows that event names match without regard to case, and the last row
    // that the add must itself be of type fx, even when it names a proper effect class.
    const Case cases[] = {
        {"do-fx", doFx, {addFx("Halo")}, 1, 0},
        {"two statements", doFx, {addFx("Halo"), addFx("Halo")}, 2, 0},
        {"not circular", {textAssign("check-event", {"do-fx"})}, {addFx("Halo")}, 0, 0},
        {"unknown class", doFx, {addFx("Nobody")}, 0, 0},
        {"other event", {textAssign("circular", {"yes"}), textAssign("check-event", {"on-hit"})}, {addFx("Halo")}, 0, 0},
        {"blinking", {textAssign("circular", {"1"}), textAssign("check-event", {"Bonus-Invulnerability"}),
                      textAssign("on-timeout", {"100"}), textAssign("off-timeout", {"50"})},
         {addFx("Halo")}, 1, 1},
        {"blinking without an on time", {textAssign("circular", {"1"}), textAssign("check-event", {"bonus-invulnerability"}),
                                         textAssign("on-timeout", {"0"}), textAssign("off-timeout", {"50"})},
         {addFx("Halo")}, 0, 0},
        {"not an fx add", doFx, {textBlock("add", {"item"}, {textAssign("Name", {"Halo"})})}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EffectFixture f;
        f.halo(c.keys);
        const std::vector<AttachedEffectSpec> specs = f.specsOf(c.statements);
        ASSERT_EQ(specs.size(), c.count);
        for (const AttachedEffectSpec& effectEntry : specs) {
            EXPECT_EQ(effectEntry.blink, c.blink);
            // The statement gives just a name; path and sequence come from the Halo class. The
            // spec keeps the capitals of the file name, while the scene's banks are looked up in
            // lower case.
            EXPECT_EQ(effectEntry.fxName, "COMMON/DATA/HALO.GAF");
            EXPECT_EQ(effectEntry.fxSequence, 3u);
        }
    }
}

TEST(SceneAttachedEffects, SpecValues) {
    struct Case {
        const char* count;
        int32_t expected;
    };
    // The count is cut, not rounded: 0.5 gives 0 and 3.9 gives 3. 1e9 is capped at 256, and a
    // value that is not a number falls to 1.
    for (const Case c : {Case{"0.5", 0}, Case{"3.9", 3}, Case{"1e9", 256}, Case{"nan", 1}}) {
        SCOPED_TRACE(c.count);
        EffectFixture f;
        // The motion keys sit in the type block, Altitude and the create blocks beside it. The
        // first create names an unknown class and has to be passed over, so that the second still
        // supplies the trail.
        f.halo({textAssign("circular", {"true"}), textAssign("check-event", {"do-fx"}), textAssign("count", {c.count}),
                textAssign("ray", {"12"}), textAssign("angular-speed", {"0.002"}), textAssign("phase", {"1.5"}),
                textAssign("vertical-amplitude", {"4"}), textAssign("vertical-pulsation", {"0.01"}),
                textAssign("vertical-phase", {"0.5"}), textAssign("only-when-visible", {"true"})},
               {textAssign("Altitude", {"9"}), textBlock("create", {}, {textAssign("Name", {"Nobody"})}),
                textBlock("create", {}, {textAssign("Name", {"Spark"}), textAssign("Delay", {"30"}),
                                         textAssign("Repeat-timeout", {"40"})})});
        const std::vector<AttachedEffectSpec> specs = f.specsOf({addFx("Halo")});
        ASSERT_EQ(specs.size(), 1u);
        const AttachedEffectSpec& s = specs[0];
        EXPECT_EQ(s.count, c.expected);
        EXPECT_EQ(s.ray, 12.0f);
        EXPECT_EQ(s.angularSpeed, 0.002f);
        EXPECT_EQ(s.phase, 1.5f);
        EXPECT_EQ(s.verticalAmplitude, 4.0f);
        EXPECT_EQ(s.verticalPulsation, 0.01f);
        EXPECT_EQ(s.verticalPhase, 0.5f);
        EXPECT_EQ(s.onlyWhenVisible, 1);
        EXPECT_EQ(s.altitude, 9.0f);
        // Bank, sequence and life time of the trail come from the Spark class, delay and repeat
        // from the create block that names it.
        EXPECT_EQ(s.createdName, "COMMON/DATA/SPARK.GAF");
        EXPECT_EQ(s.createdSequence, 2u);
        EXPECT_EQ(s.lifeTime, 100.0f);
        EXPECT_EQ(s.delay, 30.0f);
        EXPECT_EQ(s.repeatTimeout, 40.0f);
    }
}

// Two particles at a ray of 10 with a trail that lives 100 ms. An angular speed of 0 holds the
// orbit still, and the untouched delay and repeat give a single burst on the first step.
AttachedEffectSpec orbitSpec() {
    AttachedEffectSpec effectEntry;
    effectEntry.count = 2;
    effectEntry.ray = 10.0f;
    effectEntry.angularSpeed = 0.0f;
    effectEntry.createdName = "spark.gaf";
    effectEntry.lifeTime = 100.0f;
    return effectEntry;
}

TEST(SceneAttachedEffects, OrbitPositions) {
    AttachedEffectSpec effectEntry = orbitSpec();
    effectEntry.angularSpeed = 0.001f;
    effectEntry.verticalAmplitude = 0.0f;
    effectEntry.altitude = 5.0f;
    OrbitParticleState state;
    // The angle comes from the effect clock, the third argument, and not from the step of 16 ms:
    // at clock 0 it is 0, however long the step.
    state.advance(effectEntry, 16.0, 0.0, {100.0f, 50.0f}, 3.0f, true, 0.0f);
    ASSERT_EQ(state.orbit.size(), 2u);
    // a = 0: sin 0, cos 0 × ray; particle 1 is half a turn on.
    EXPECT_FLOAT_EQ(state.orbit[0].x, 100.0f - 8.944271802902222f);
    // The circle is flattened two to one: x moves by (sin a - cos a) × ray × 2/√5, y by (sin a +
    // cos a) × ray × 1/√5. With ray 10, a = 0 gives -8.944 and +4.472, a = π the opposite, and a =
    // π/2 makes both positive.
    EXPECT_FLOAT_EQ(state.orbit[0].y, 50.0f + 4.472135901451111f);
    EXPECT_FLOAT_EQ(state.orbit[1].x, 100.0f + 8.944271802902222f);
    EXPECT_FLOAT_EQ(state.orbit[1].y, 50.0f - 4.472135901451111f);
    EXPECT_EQ(state.orbit[0].z, 8.0f); // the reset height stays without an amplitude
    EXPECT_EQ(state.orbit[0].time, 16.0f);
    // A quarter turn of the effect clock: a = π/2.
    state.advance(effectEntry, 16.0, 1570.7963267948966, {100.0f, 50.0f}, 3.0f, true, 0.0f);
    EXPECT_FLOAT_EQ(state.orbit[0].x, 100.0f + 8.944271802902222f);
    EXPECT_FLOAT_EQ(state.orbit[0].y, 50.0f + 4.472135901451111f);
    // With an amplitude: sin(pulsation E + phase) × amplitude, whole, on the altitude.
    effectEntry.verticalAmplitude = 7.5f;
    effectEntry.verticalPulsation = 0.001f;
    state.advance(effectEntry, 16.0, 1570.7963267948966, {100.0f, 50.0f}, 3.0f, true, 0.0f);
    // The sine is 1, so 7.5 is cut to 7 and added to the carrier's 3. The spec's altitude of 5
    // takes no part here, whereas the reset height was 3 + 5 = 8.
    EXPECT_EQ(state.orbit[0].z, 10.0f);
}

TEST(SceneAttachedEffects, TrailBurstsAndRepeats) {
    AttachedEffectSpec effectEntry = orbitSpec();
    OrbitParticleState state;
    state.advance(effectEntry, 16.0, 0.0, {0.0f, 0.0f}, 0.0f, true, 0.0f);
    ASSERT_EQ(state.trail.size(), 2u); // the burst, aged by this step
    EXPECT_EQ(state.trail[0].time, 16.0f);
    EXPECT_EQ(state.emissionFinished, 1);
    // Five more steps bring the age to 6 × 16 = 96, still under the life time of 100.
    for (int i = 0; i < 5; ++i) {
        state.advance(effectEntry, 16.0, 0.0, {0.0f, 0.0f}, 0.0f, true, 0.0f);
    }
    EXPECT_EQ(state.trail.size(), 2u);
    state.advance(effectEntry, 16.0, 0.0, {0.0f, 0.0f}, 0.0f, true, 0.0f); // age 112 >= 100
    EXPECT_TRUE(state.trail.empty());

    effectEntry.delay = 20.0f;
    effectEntry.repeatTimeout = 30.0f;
    OrbitParticleState repeating;
    std::vector<size_t> sizes;
    // Steps of 10 reach the delay of 20 on the second step and the repeat of 30 on the fifth. In
    // 60 ms no particle gets to 100, so the sizes can just grow.
    for (int i = 0; i < 6; ++i) {
        repeating.advance(effectEntry, 10.0, 0.0, {0.0f, 0.0f}, 0.0f, true, 0.0f);
        sizes.push_back(repeating.trail.size());
    }
    // Emissions at 20 and 50 ms of the state's clock.
    EXPECT_EQ(sizes, (std::vector<size_t>{0, 2, 2, 2, 4, 4}));
}

// Delay and repeat equal the step, so an emission is due on each one and the last two arguments
// decide: hidden with a fade of 0 adds nothing, while not hidden, or hidden with a fade above 0,
// adds a particle per orbit particle.
TEST(SceneAttachedEffects, AnOnlyWhenVisibleEffectTrailsOnlyWhileShown) {
    AttachedEffectSpec effectEntry = orbitSpec();
    effectEntry.onlyWhenVisible = 1;
    effectEntry.delay = 10.0f;
    effectEntry.repeatTimeout = 10.0f;
    OrbitParticleState state;
    for (int i = 0; i < 3; ++i) {
        state.advance(effectEntry, 10.0, 0.0, {0.0f, 0.0f}, 6.0f, true, 0.0f);
    }
    EXPECT_TRUE(state.trail.empty());
    state.advance(effectEntry, 10.0, 0.0, {0.0f, 0.0f}, 6.0f, false, 0.0f); // firing
    // Two and not eight: emissions missed while hidden are not made up later.
    ASSERT_EQ(state.trail.size(), 2u);
    EXPECT_EQ(state.trail[0].z, 6.0f);
    state.advance(effectEntry, 10.0, 0.0, {0.0f, 0.0f}, 6.0f, true, 1.0f); // still revealed
    EXPECT_EQ(state.trail.size(), 4u);
}

// An invisible enemy carrying an only-when-visible halo with a trail.
struct CarrierFixture : EffectFixture {
    CarrierFixture() {
        halo({textAssign("circular", {"true"}), textAssign("check-event", {"do-fx"}), textAssign("count", {"3"}),
              textAssign("only-when-visible", {"yes"})},
             {textBlock("create", {}, {textAssign("Name", {"Spark"}), textAssign("Repeat-timeout", {"14"})})});
        addClass("Carrier", "jeep", "E.GAF", 1,
                 {textAssign("invisible", {"true"}), textAssign("Visible-when-firing", {"true"}),
                  textAssign("Altitude", {"11"})});
        set.addObject("Carrier", 100, 50).statements = {addFx("Halo")};
        // This object overrides its class, so firing does not reveal it. An effect tied to a
        // visible carrier could not show on it, and the scene makes none: the test finds one
        // effect for two carriers.
        set.addObject("Carrier", 200, 50).statements = {textAssign("Visible-when-firing", {"false"}), addFx("Halo")};
        loadOrFail();
    }
    void tick() { scene.advance(14.0, &actors, -1.0, nullptr, 1); }
};

TEST(SceneAttachedEffects, EffectsFollowTheirCarrier) {
    CarrierFixture f;
    ASSERT_EQ(f.scene.orbitEffects.size(), 1u);
    OrbitEffect& effect = f.scene.orbitEffects[0];
    EXPECT_EQ(effect.owner, 0u);
    EXPECT_EQ(effect.position, (std::pair<float, float>{100.0f, 50.0f}));
    EXPECT_EQ(effect.altitude, 11.0f);
    EXPECT_TRUE(f.scene.banks.contains("common/data/halo.gaf"));
    EXPECT_TRUE(f.scene.banks.contains("common/data/spark.gaf"));

    // Even a hidden carrier gets this burst, since without a Delay it belongs to the first step.
    // With the delay of 10 in the preceding test, hidden steps added nothing.
    f.tick();
    EXPECT_EQ(effect.visible, 0);
    EXPECT_EQ(effect.started, 1);
    EXPECT_EQ(effect.orbit.orbit.size(), 3u);
    EXPECT_EQ(effect.orbit.trail.size(), 3u); // the burst of the first step
    // One firing tick lifts the fade to 1 and, as Repeat-timeout equals the 14 ms tick, adds three
    // more particles.
    f.actors[0].animFiring = true;
    f.tick();
    EXPECT_EQ(effect.visible, 1);
    EXPECT_EQ(effect.frameCounter, 1.0f);
    EXPECT_EQ(effect.orbit.trail.size(), 6u);
    f.actors[0].animFiring = false;
    f.tick(); // the fade is back to 0: hidden again, no trail added
    EXPECT_EQ(effect.visible, 0);
    EXPECT_EQ(effect.orbit.trail.size(), 6u);

    // A carrier gone: its trail ages away, its orbit stands.
    f.actors[0].alive = false;
    const AnimationCursorState cursor = effect.fxCursor;
    // Eight ticks are 112 ms, more than Spark's life time of 100, so no particle can be left. The
    // cursor copied above shows that the halo's animation stands still meanwhile.
    for (int i = 0; i < 8; ++i) {
        f.tick();
    }
    EXPECT_EQ(effect.visible, 0);
    EXPECT_TRUE(effect.orbit.trail.empty());
    EXPECT_EQ(effect.fxCursor, cursor);
}

TEST(SceneAttachedEffects, ABlinkingEffectShowsWithTheBlink) {
    EffectFixture f;
    f.halo({textAssign("circular", {"true"}), textAssign("check-event", {"bonus-invulnerability"}),
            textAssign("on-timeout", {"100"}), textAssign("off-timeout", {"100"})});
    f.addClass("Carrier", "thing", "E.GAF", 1);
    f.set.addObject("Carrier", 0, 0).statements = {addFx("Halo")};
    f.loadOrFail();
    ASSERT_EQ(f.scene.orbitEffects.size(), 1u);
    f.actors[0].fxShown = true;
    f.scene.advance(14.0, &f.actors, -1.0, nullptr, 1);
    EXPECT_EQ(f.scene.orbitEffects[0].visible, 1);
    // The actor's flag decides, not a count of the timeouts in the scene: both ticks together take
    // 28 ms, well within the on-timeout of 100, and still the second one hides the effect.
    f.actors[0].fxShown = false;
    f.scene.advance(14.0, &f.actors, -1.0, nullptr, 1);
    EXPECT_EQ(f.scene.orbitEffects[0].visible, 0);
}

} // namespace
} // namespace kavel
