#pragma once

#include <filesystem>

namespace kavel {

// The path of a file relative to base, computed lexically without touching the disk; empty when
// the two cannot be related.
std::filesystem::path lexicallyRelativePath(const std::filesystem::path& path, const std::filesystem::path& base);

} // namespace kavel
