/*
 * Tests how the path of the software GL driver is worked out, and that the preload leaves that
 * driver resident in the process. The first test is pure string work; the second runs the real
 * start and finish and then asks the dynamic linker what is loaded.
 */
#include "app/gl_driver_preload.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace kavel {
namespace {

TEST(GlDriverPreload, DriverFileFollowsTheDriversPathThenTheGlLibrary) {
    struct Case {
        const char* driversPath;
        const char* glDir;
        const char* expected;
    };
    // The first entry of the colon-separated path decides, without its trailing slash. An empty
    // first entry falls back to the GL library's folder, and with neither the result is empty.
    const Case cases[] = {
        {"", "/usr/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"},
        {"/opt/mesa/dri", "/usr/lib", "/opt/mesa/dri/swrast_dri.so"},
        {"/opt/a/:/opt/b", "/usr/lib", "/opt/a/swrast_dri.so"},
        {":/opt/b", "/usr/lib", "/usr/lib/dri/swrast_dri.so"},
        {"/", "", "/swrast_dri.so"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(glDriverFile(c.driversPath, c.glDir), c.expected) << c.driversPath << " | " << c.glDir;
    }
}

TEST(GlDriverPreload, LeavesTheDriverLoadedAndCanBeFinishedTwice) {
    GlDriverPreload preload;
    startGlDriverPreload(preload);
    finishGlDriverPreload(preload);
    finishGlDriverPreload(preload);
    EXPECT_FALSE(preload.thread.joinable());

    void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (gl == nullptr) {
        GTEST_SKIP() << "no GL library here";
    }
    dlclose(gl);
    if (std::getenv("LIBGL_DRIVERS_PATH") != nullptr) {
        GTEST_SKIP() << "the driver comes from LIBGL_DRIVERS_PATH here";
    }
    // Where the GL library has a driver beside it, it is resident now, so the window's own load
    // finds it in place.
    struct stat info{};
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/dri", "/usr/lib/aarch64-linux-gnu/dri", "/usr/lib64/dri"}) {
        const std::string driver = std::string(dir) + "/swrast_dri.so";
        if (stat(driver.c_str(), &info) == 0) {
            // RTLD_NOLOAD succeeds only for a library already in the process, so the check cannot
            // load the driver itself. Success still adds a reference, which the dlclose gives
            // back.
            void* loaded = dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD);
            EXPECT_NE(loaded, nullptr) << driver;
            if (loaded != nullptr) {
                dlclose(loaded);
            }
        }
    }
}

} // namespace
} // namespace kavel
