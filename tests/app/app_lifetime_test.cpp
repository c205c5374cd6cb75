// An App ended while its save task runs: the task reads the level, the content and the scene's
// banks, so the App's end waits for the task before any of them goes. Under AddressSanitizer a
// read of what went first is a failure; the task's save is written either way.

#include "app/save_app_fixture.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kavel {
namespace {

// Loads the test level into the App, with its slot in the folder, and starts a save.
void startSaveIn(App& app, const SaveFolder& folder) {
    app.saveSlotPath = (folder.root / "slot1.kvs").string();
    std::string error;
    ASSERT_TRUE(loadIntoApp(app, kSaveTestLevel, error)) << error;
    ASSERT_TRUE(startAsyncSave(app, 0, error)) << error;
}

TEST(AppLifetime, AnAppEndedMidSaveWaitsForItsTask) {
    for (const bool onHeap : {false, true}) {
        SCOPED_TRACE(onHeap ? "the heap deleter" : "the destructor");
        SaveFolder folder;
        if (onHeap) {
            auto* app = new App();
            startSaveIn(*app, folder);
            destroyHeapApp(app);
        } else {
            App app;
            startSaveIn(app, folder);
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(folder.root / "slot1.kvs"));
    }
}

} // namespace
} // namespace kavel
