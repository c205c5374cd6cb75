#include "persist/refused_file.h"

#include "persist/atomic_file.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace kavel {

FileIdentity fileIdentityOf(int fd) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        return {};
    }
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                        static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
                        static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

std::filesystem::path refusedCopyPath(const std::filesystem::path& file) {
    std::filesystem::path copy = file;
    copy += std::string(kRefusedCopySuffix);
    return copy;
}

bool keepRefusedFile(const std::filesystem::path& file, RefusedFile& refused, const RefusedFileJudge& judge,
                     std::filesystem::path& keptAt, std::string& error) {
    keptAt.clear();
    // A second look is the most a file written anew meanwhile needs; one that changes again
    // between the judging and the copy is left for the next write.
    for (int look = 0; look < 2; ++look) {
        int code = 0;
        const int fd = openRegularFileForReading(file, code);
        if (fd < 0) {
            if (code == ENOENT || code == ENOTDIR) {
                error.clear();
                return true; // nothing there to lose
            }
            error = code == 0 ? kNotRegularFileText : systemErrorText(code);
            return false;
        }
        const FileIdentity now = fileIdentityOf(fd);
        if (now.known() && now == refused.identity) {
            // Copied from the descriptor whose identity was checked, whatever the path holds next.
            const std::filesystem::path copy = refusedCopyPath(file);
            const bool kept = copyOpenFileAtomically(fd, copy, true, error);
            ::close(fd);
            if (kept) {
                keptAt = copy;
            }
            return kept;
        }
        ::close(fd);
        FileIdentity judged;
        if (!judge(file, judged)) {
            refused.refused = false; // written meanwhile, by another instance of the game
            error.clear();
            return true;
        }
        refused.identity = judged;
    }
    error = kRefusedFileChangingText;
    return false;
}

} // namespace kavel
