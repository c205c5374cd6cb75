#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kavel {

// Reads one game-data file by resource path: true with the bytes when it exists, false otherwise.
// The content and terrain loaders never open files themselves.
using ContentFileReader = std::function<bool(const std::string& path, std::vector<uint8_t>& out)>;

} // namespace kavel
