#include "app/input/controller/controller_mappings.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <SDL.h>
#include <sys/stat.h>

namespace kavel {

namespace {

bool fail(const std::string& path, const std::string& reason, std::string& error) {
    error = path + ": " + reason;
    return false;
}

} // namespace

bool addControllerMappingsFile(const std::string& path, std::string& error) {
    // Opened here rather than by SDL, whose message leaves out why the open failed.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return fail(path, std::generic_category().message(errno), error);
    }
    // A folder opens for reading; SDL's read of it fails with a message about memory.
    struct stat info{};
    if (::fstat(::fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        const int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
        std::fclose(file);
        return fail(path, std::generic_category().message(code), error);
    }
    SDL_RWops* stream = SDL_RWFromFP(file, SDL_TRUE);
    if (stream == nullptr) {
        std::fclose(file);
        return fail(path, SDL_GetError(), error);
    }
    if (SDL_GameControllerAddMappingsFromRW(stream, 1) < 0) {
        return fail(path, SDL_GetError(), error);
    }
    return true;
}

} // namespace kavel
