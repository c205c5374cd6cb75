#pragma once

// The one way user files are written: the bytes go to a fresh temporary file beside the target,
// named target + ".tmp." + pid + "." + counter and locked (flock) by its writer for the write's
// whole life, which is flushed and then renamed over the target, so a reader sees the whole old
// file or the whole new one and never a part.

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// The same inside a folder held open (any descriptor of it, O_PATH included): name is a file name
// in that folder. Every step works relative to the descriptor, so the folder cannot be swapped
// underneath and no path through /proc is needed. The caller sweeps the folder when it wants.
bool writeFileAtomicallyAt(int folderHandle, const std::string& name, std::span<const uint8_t> bytes,
                           std::string& error, AtomicWriteStep* failedStep = nullptr);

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

// Removes the temporary files that no writer holds any more in folder: regular files (never
// links) named <name>.tmp.<pid>.<counter> that can be locked at once. A writer holds the lock of
// its temporary from its creation until the write has ended, so a running writer's temporary,
// of this process too, always stays, and a dead one's goes whatever process now has its pid.
// Everything else stays. Returns how many were removed.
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

} // namespace kavel
