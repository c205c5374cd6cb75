// The heap deleter of an App with its context current clears the scene's banks before the App
// goes: a save task still running reads them, so the deleter waits for it first.

#include "app/app_window.h"
#include "app/save_app_fixture.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kavel {
namespace {

using AppLifetimeInWindow = test::AppWindow;

TEST_F(AppLifetimeInWindow, TheHeapDeleterWaitsForTheSaveTaskBeforeClearingTheScene) {
    SaveFolder folder;
    openApp(320, 240, false);
    pollUntilTaken(*app);
    app->saveSlotPath = (folder.root / "slot1.kvs").string();
    std::string error;
    ASSERT_TRUE(startAsyncSave(*app, 0, error)) << error;
    ASSERT_EQ(SDL_GL_GetCurrentContext(), app->gfx.glContext);
    destroyHeapApp(app.release());
    // The fixture's own end takes an App.
    app = std::make_unique<App>();
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.root / "slot1.kvs"));
}

} // namespace
} // namespace kavel
