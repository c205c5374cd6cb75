#include "persist/refused_file.h"

#include "persist/atomic_file.h"

#include <cerrno>

#include <sys/stat.h>

namespace kavel {

std::filesystem::path refusedCopyPath(const std::filesystem::path& file) {
    std::filesystem::path copy = file;
    copy += std::string(kRefusedCopySuffix);
    return copy;
}

bool keepRefusedFile(const std::filesystem::path& file, std::filesystem::path& keptAt, std::string& error) {
    keptAt.clear();
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) {
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR) {
            error.clear();
            return true; // nothing there to lose
        }
        error = systemErrorText(code);
        return false;
    }
    const std::filesystem::path copy = refusedCopyPath(file);
    if (!copyFileAtomically(file, copy, true, error)) {
        return false;
    }
    keptAt = copy;
    return true;
}

} // namespace kavel
