// The first-run window with virtual game controllers under the dummy video driver: held buttons,
// B to cancel, a second controller, hot-plugging.
#include "import/first_run/first_run_window.h"

#include "first_run_test_support.h"

namespace kavel {
namespace {

// The scripts capture nothing and reach a test's controllers through static pointers. Those point
// at locals, so a script may run only while its test does.
class FirstRunControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        useVideoDriver("dummy");
        resetFake();
    }
    // Drops the script before the next test, since its pointers lead to controllers that are gone
    // by then.
    void TearDown() override { importScript() = nullptr; }

    bool run(std::string& error) {
        // Puts the scripted import in place of the real one until run returns.
        ScopedPreparation seam(scriptedImport);
        DataLocation location;
        return prepareDataWithScreen("kavel.cue", "data", location, error, "");
    }
};

TEST_F(FirstRunControllerTest, ButtonHeldAtOpeningMakesBWaitUntilEverythingIsReleased) {
    VirtualController pad;
    ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
    // A goes down before the window exists, and the update makes SDL take in that state, so the
    // window finds the button already held.
    pad.setButton(SDL_CONTROLLER_BUTTON_A, true);
    SDL_JoystickUpdate();
    static VirtualController* held = nullptr;
    held = &pad;
    static bool stoppedWhileHeld = false;
    static bool stoppedAfterRelease = false;
    importScript() = [](int, const ImportProgressCallback& progress) {
        held->press(SDL_CONTROLLER_BUTTON_B, true); // A is still held from the opening
        stoppedWhileHeld = reportFor(progress, 250);
        held->press(SDL_CONTROLLER_BUTTON_B, false);
        // The report stands left of the || so that it always runs; the other way round, an earlier
        // stop would skip it.
        stoppedWhileHeld = reportFor(progress, 100) || stoppedWhileHeld;
        held->press(SDL_CONTROLLER_BUTTON_A, false);
        // Nothing is held now and nothing new is pressed: letting go must not cancel by itself.
        // The fresh press of B below does.
        stoppedAfterRelease = reportFor(progress, 150);
        held->press(SDL_CONTROLLER_BUTTON_B, true);
        return reportFor(progress, 10000);
    };
    std::string error;
    EXPECT_FALSE(run(error));
    EXPECT_FALSE(stoppedWhileHeld);
    EXPECT_FALSE(stoppedAfterRelease);
    EXPECT_TRUE(fake().sawCancel);
    EXPECT_EQ(error, "Import cancelled. Your original disc image was not changed.");
}

TEST_F(FirstRunControllerTest, ButtonsOfASecondControllerAreIgnored) {
    // Attached first, so this is the controller the window takes; the order of these two lines
    // matters.
    VirtualController first;
    VirtualController second;
    ASSERT_NE(second.joystick, nullptr) << SDL_GetError();
    // Opened here too, so that SDL reports its buttons as controller events.
    SDL_GameController* secondPad = SDL_GameControllerOpen(second.deviceIndex);
    ASSERT_NE(secondPad, nullptr) << SDL_GetError();
    static VirtualController* pads[2];
    pads[0] = &first;
    pads[1] = &second;
    static bool stoppedBySecond = false;
    importScript() = [](int, const ImportProgressCallback& progress) {
        pads[1]->press(SDL_CONTROLLER_BUTTON_B, true);
        stoppedBySecond = reportFor(progress, 250);
        // Released before the first controller's press, so that the cancel can come from that one
        // alone.
        pads[1]->press(SDL_CONTROLLER_BUTTON_B, false);
        pads[0]->press(SDL_CONTROLLER_BUTTON_B, true);
        return reportFor(progress, 10000);
    };
    std::string error;
    EXPECT_FALSE(run(error));
    EXPECT_FALSE(stoppedBySecond);
    EXPECT_TRUE(fake().sawCancel);
    // Closed while the second controller is still attached; both are locals that go at the end of
    // the test.
    SDL_GameControllerClose(secondPad);
}

TEST_F(FirstRunControllerTest, PluggingAndUnpluggingDuringTheImportChangesNothingElse) {
    VirtualController pad;
    ASSERT_NE(pad.joystick, nullptr) << SDL_GetError();
    static VirtualController* open = nullptr;
    open = &pad;
    importScript() = [](int, const ImportProgressCallback& progress) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        // Gives the new device's index, or -1 on failure. The window's own controller is still
        // attached at this point.
        const int added = SDL_JoystickAttachVirtualEx(&desc);
        bool stopped = reportFor(progress, 150);
        open->unplug(); // the window's controller goes; it takes the new one
        stopped = reportFor(progress, 150) || stopped;
        // With the first controller gone the new one has moved down to index 0, so the index from
        // attaching no longer fits. If attaching failed, -1 keeps another device from being
        // detached.
        SDL_JoystickDetachVirtual(added >= 0 ? 0 : -1);
        return reportFor(progress, 150) || stopped;
    };
    std::string error;
    EXPECT_TRUE(run(error)) << error;
    EXPECT_FALSE(fake().sawCancel);
    // A single attempt shows that the change of controllers did not restart the import.
    EXPECT_EQ(fake().attempts, 1);
}

} // namespace
} // namespace kavel
