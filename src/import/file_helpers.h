#pragma once

// Durable writes of the import: the message of a failed write, flushing a written file or folder
// to the disk, and a replacing move that is on the disk when it returns.

#include <filesystem>
#include <string>

namespace kavel {

// prefix + ": " + path + ". " + reason + ". Check the destination and Retry.", the reason being
// the text of the current errno, or "Check free space and write permissions" when it is 0.
std::string describeWriteFailure(const std::string& prefix, const std::filesystem::path& path);

// Flushes a file's data, or a folder's entries, to the device. Throws "Cannot synchronize
// imported output: " + path + ". " + reason.
void syncImportedPath(const std::filesystem::path& path, bool isFolder);

// Moves from over to and flushes the folder of to. False with the system's text on failure.
bool replaceFile(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// The monotonic clock in nanoseconds, the ticks of generated temporary names.
long long monotonicTicks();

} // namespace kavel
