#pragma once

// The one way user files are written: the bytes go to a fresh temporary file beside the target,
// named target + ".tmp." + pid + "." + counter and locked (flock, where the file system has it) by
// its writer for the write's whole life, which is flushed and then renamed over the target, so a
// reader sees the whole old file or the whole new one and never a part.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace kavel {

inline constexpr int kAtomicWriteMaxAttempts = 100;         // temporary names tried per call
inline constexpr size_t kAtomicWriteChunkBytes = 1u << 20; // at most this much per write call

// The steps of one write, in order; a copy also reads its source between create and write.
enum class AtomicWriteStep { create, write, flush, close, move, folderFlush, read };

// True when target now holds exactly bytes. Otherwise false with the system's text for the error
// of the failed step, that step in failedStep when given, no temporary file left and the target
// unchanged. Once the rename is done the result is true: a folder flush that fails after it is a
// warning line on standard error. Safe on several threads at once, also for one target: the last
// rename wins. Before its first write into a folder by path the process sweeps that folder's
// stale temporary files.
bool writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes, std::string& error,
                         AtomicWriteStep* failedStep = nullptr);

// Puts a written temporary file (a name in folder) in place of name: 0, or the errno of the move
// failing, after which the writer removes the temporary file.
using AtomicMove = std::function<int(int folder, const std::string& temporary, const std::string& name)>;

// writeFileAtomically with the move made by move, right after the test seam's move step: a caller
// that must not replace a target changed since it read it checks the target there, as late as can be.
bool writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes, std::string& error,
                         AtomicWriteStep* failedStep, const AtomicMove& move);

// The same inside a folder held open (any descriptor of it, O_PATH included): name is a file name
// in that folder. Every step works relative to the descriptor, so the folder cannot be swapped
// underneath and no path through /proc is needed. The caller sweeps the folder when it wants.
bool writeFileAtomicallyAt(int folderHandle, const std::string& name, std::span<const uint8_t> bytes,
                           std::string& error, AtomicWriteStep* failedStep = nullptr);

// What keeps a file that a write of this process is making from every sweep while the write runs:
// its writer's lock on it (an open description holding flock, -1 where the folder's file system
// has no flock) and its name among this process's running writes, which the sweep reads where it
// cannot lock. Both go when it ends.
struct RunningWrite {
    std::string name;
    int lockFd = -1;

    explicit RunningWrite(std::string fileName);
    RunningWrite(const RunningWrite&) = delete;
    RunningWrite& operator=(const RunningWrite&) = delete;
    ~RunningWrite();
};

// writeFileAtomicallyAt, but the write's lock on its file is handed to running (the caller's record
// of name) instead of being let go: the file stays safe from sweeps through the caller's own later
// renames inside the folder, until running ends.
bool writeFileAtomicallyAt(int folderHandle, const std::string& name, std::span<const uint8_t> bytes,
                           std::string& error, RunningWrite& running);

// Copies the regular file at source (links followed) to target the same way: a fresh temporary file
// beside target, flushed, then renamed over it, so target ends whole or as it was, and no partial
// copy is ever left. With replaceExisting off an existing target is kept and the call fails with
// the text of EEXIST. The source is opened without waiting, so a FIFO or a device is refused at
// once with kNotRegularFileText; a failed open or read fails with the system's text and the step
// read.
bool copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target,
                        bool replaceExisting, std::string& error, AtomicWriteStep* failedStep = nullptr);

// The same from a file open for reading at its current position, which stays open.
bool copyOpenFileAtomically(int sourceFd, const std::filesystem::path& target, bool replaceExisting,
                            std::string& error, AtomicWriteStep* failedStep = nullptr);

inline constexpr const char* kNotRegularFileText = "Not a regular file";

// Opens path for reading without waiting on a FIFO or a device: the descriptor of a regular file
// (blocking again), or -1 with errnoOut set (0 for an entry that is no regular file).
int openRegularFileForReading(const std::filesystem::path& path, int& errnoOut);

// Moves from to to inside one folder without ever replacing to: 0, or the error (EEXIST when to
// exists). A file system without the no-replace rename gets a hard link and an unlink instead.
int renameNoReplace(int folderHandle, const std::string& from, const std::string& to);

// renameNoReplace's way on a file system without the no-replace rename: a hard link, then the
// unlink of from. The error of the link (EEXIST when to exists, EPERM or EOPNOTSUPP where the
// file system has no hard links) leaves both names as they were.
int linkNoReplace(int folderHandle, const std::string& from, const std::string& to);

// Removes the files that no write makes any more in a folder: regular files (never links) whose
// name ownerOf reads a writer's pid from. A writer holds the lock of its file for the write's
// whole life, so one that can be locked at once has no writer whatever process now has its pid,
// and a held one stays. Where the file system has no flock, files were written unlocked and the
// pid decides: the file goes when no process has it, or when it is this process's and no write of
// its own runs under that name. Everything else stays. Returns how many were removed.
size_t removeStaleWriterFiles(int folderHandle, pid_t (*ownerOf)(std::string_view name));

// The sweep's judgement of a writer's file open as fd, named name in its folder, whose name gives
// the writer's pid owner: true when no write makes it any more. Its lock is then held through fd
// until fd is closed (where the file system has flock).
bool noWriterHolds(int fd, pid_t owner, const std::string& name);

// The same for the temporary files <name>.tmp.<pid>.<counter> of the atomic writer.
size_t removeStaleTemporaryFiles(const std::filesystem::path& folder);
size_t removeStaleTemporaryFiles(int folderHandle);

// The pid in a temporary file's name <name>.tmp.<pid>.<counter> with a non-empty <name>, or 0.
pid_t temporaryFileOwner(std::string_view name);

// The system's message text for an errno value, without prefix.
std::string systemErrorText(int code);

// Test seam, called before each step with the temporary file's name (a path in the path form)
// and, for a write, the bytes asked for. A non-zero result is taken as the errno of that step
// failing. Null in production; set it only while no writer runs.
using AtomicWriteHook = int (*)(AtomicWriteStep step, const std::string& temporary, size_t bytes);
extern AtomicWriteHook atomicWriteTestHook;

// Test seam, called before each flock of the writers and the sweep with the descriptor. A non-zero
// result is taken as that flock's errno (ENOLCK: a file system without the locks). Null in
// production; set it only while no writer runs.
using FileLockHook = int (*)(int fd);
extern FileLockHook fileLockTestHook;

} // namespace kavel
