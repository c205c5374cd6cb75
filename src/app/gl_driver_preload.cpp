#include "app/gl_driver_preload.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <system_error>

namespace kavel {

namespace {

// The names and flags the loaders use themselves, so the later opens find each library already
// relocated the way they want it: SDL opens the dispatch library now and local, the vendor library
// is opened lazy and local, Mesa opens its driver now and global.
constexpr const char* kGlLibrary = "libGL.so.1";
constexpr const char* kVendorLibrary = "libGLX_mesa.so.0";
// Every Mesa driver of one release is the same file under many names (or a small file over one
// shared library); the software one is present wherever any is.
constexpr const char* kDriverFile = "swrast_dri.so";

std::string folderOfLoaded(void* handle) {
    link_map* map = nullptr;
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) {
        return {};
    }
    char resolved[PATH_MAX];
    if (realpath(map->l_name, resolved) == nullptr) {
        return {};
    }
    std::string path = resolved;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool isFile(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void preloadGlDriver(const std::string& driversPath) {
    // The handles stay open: the real loads take their own references.
    void* gl = dlopen(kGlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (gl == nullptr) {
        return;
    }
    dlopen(kVendorLibrary, RTLD_LAZY | RTLD_LOCAL);
    const std::string driver = glDriverFile(driversPath, folderOfLoaded(gl));
    if (!driver.empty() && isFile(driver)) {
        dlopen(driver.c_str(), RTLD_NOW | RTLD_GLOBAL);
    }
}

} // namespace

std::string glDriverFile(const std::string& driversPath, const std::string& glLibraryDir) {
    // Mesa searches LIBGL_DRIVERS_PATH first, one folder after another.
    std::string folder = driversPath.substr(0, driversPath.find(':'));
    if (folder.empty()) {
        if (glLibraryDir.empty()) {
            return {};
        }
        folder = glLibraryDir + "/dri";
    }
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return folder + "/" + kDriverFile;
}

void startGlDriverPreload(GlDriverPreload& preload) {
    if (preload.thread.joinable()) {
        return;
    }
    try {
        // As Mesa, which ignores the variable in a program run with raised privileges.
        const char* driversPath = secure_getenv("LIBGL_DRIVERS_PATH");
        preload.thread = std::thread(preloadGlDriver, std::string(driversPath != nullptr ? driversPath : ""));
    } catch (const std::system_error&) {
        // No thread: the driver loads in its usual place.
    }
}

void finishGlDriverPreload(GlDriverPreload& preload) {
    if (preload.thread.joinable()) {
        preload.thread.join();
    }
}

} // namespace kavel
