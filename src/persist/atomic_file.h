#pragma once

// The one way user files are written: the bytes go to a fresh temporary file beside the target,
// named target + ".tmp." + pid + "." + counter, which is flushed and then renamed over the target,
// so a reader sees the whole old file or the whole new one and never a part.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kavel {

inline constexpr int kAtomicWriteMaxAttempts = 100;         // temporary names tried per call
inline constexpr size_t kAtomicWriteChunkBytes = 1u << 20; // at most this much per write call

// True when target now holds exactly bytes. Otherwise false with the system's text for the error
// of the failed step and no temporary file left; the target keeps its old content, except when
// only the final flush of the folder failed (the new content is then in place). Safe on several
// threads at once, also for one target: the last rename wins. Before its first write into a
// folder the process sweeps that folder's stale temporary files.
bool writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes, std::string& error);

// Removes the temporary files that writers of dead processes left in folder: regular files
// (never links) named <name>.tmp.<pid>.<counter> whose pid is not this process and no longer
// exists. Everything else stays. Returns how many were removed.
size_t removeStaleTemporaryFiles(const std::filesystem::path& folder);

// The system's message text for an errno value, without prefix.
std::string systemErrorText(int code);

// Test seam: the steps of one write, in order.
enum class AtomicWriteStep { create, write, flush, close, move, folderFlush };

// Called before each step with the temporary file's path and, for a write, the bytes asked for.
// A non-zero result is taken as the errno of that step failing. Null in production; set it only
// while no writer runs.
using AtomicWriteHook = int (*)(AtomicWriteStep step, const std::string& temporary, size_t bytes);
extern AtomicWriteHook atomicWriteTestHook;

} // namespace kavel
