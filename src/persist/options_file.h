#pragma once

// The options file: "key=value" text lines holding every field of GameOptions, read strictly,
// checked by one rule set and written back byte for byte.

#include "persist/game_options.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavel {

struct FileIdentity;

inline constexpr size_t kOptionsFileMaxBytes = 16384;
inline constexpr size_t kOptionsKeyCount = 72; // key lines the writer writes
inline constexpr std::string_view kOptionsFileHeader = "# Kavel port preferences\nversion=1\n";

// Strips spaces, tabs and carriage returns (nothing else) from both ends.
std::string_view trimOptionText(std::string_view text);

// Optional "-" and decimal digits, the whole view, within the signed 32-bit range. On failure
// out keeps its value.
bool parseWholeInt(std::string_view text, int32_t& out);

// A decimal number in fixed or exponent form, optional "-", the whole view, finite and within
// the float range; never "+", hexadecimal, "inf" or "nan". Independent of the locale. On failure
// out keeps its value.
bool parseWholeFloat(std::string_view text, float& out);

// Sets error to "Invalid options at line <line>" and returns false.
bool setOptionsLineError(std::string& error, size_t line);

// Reads the options file at path into options. A missing file returns true and leaves options
// as they are, unchecked. On false options are exactly as before and error holds the reason.
// identity, when given, becomes that of what was opened at path (unknown when nothing was).
bool readOptionsFile(const std::string& path, GameOptions& options, std::string& error,
                     FileIdentity* identity = nullptr);

// The same over the file's bytes already in memory (the size limit, the NUL check, the lines,
// the unbinding of duplicate defaults and validation).
bool parseOptionsText(std::string_view text, GameOptions& options, std::string& error);

// The whole file text for options, valid or not: the header and the 72 key lines.
std::string formatOptionsText(const GameOptions& options);

// True with error cleared when every rule holds; else false with the first failing rule's message.
bool validateOptions(const GameOptions& options, std::string& error);

// Validates, then stores the file through writeFileAtomically. Invalid options write nothing.
bool writeOptionsFile(const std::string& path, const GameOptions& options, std::string& error);

} // namespace kavel
