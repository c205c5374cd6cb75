#pragma once

// The strict reader of report.json: a small JSON parser with explicit limits, typed access that
// names the first fault, and the search for the newest run folder whose report reads back.

#include "bench/benchmark_report.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

inline constexpr size_t kMaxReportBytes = 2097152;
inline constexpr size_t kMaxReportValues = 20000;
inline constexpr int kMaxReportDepth = 32; // levels below the top value
inline constexpr size_t kMaxReportFolderEntries = 10000;

enum class JsonKind : int32_t { null = 0, boolean = 1, number = 2, string = 3, array = 4, object = 5 };

struct JsonValue {
    JsonKind kind = JsonKind::null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;
};

struct JsonReader {
    const char* text = nullptr;
    size_t size = 0;
    size_t position = 0;
    size_t values = 0; // parsed so far, against the limit
};

// One whole document; throws std::runtime_error("Invalid benchmark JSON") on any syntax error,
// limit or trailing text.
JsonValue parseReportJson(JsonReader& reader);
JsonValue parseReportJsonValue(JsonReader& reader, int depth);
std::string parseReportJsonString(JsonReader& reader);

// Typed access; each throws std::runtime_error with the reader's message.
const JsonValue& reportMember(const JsonValue& object, const std::string& key);
uint64_t readReportInteger(const JsonValue& value, uint64_t maximum);
BenchmarkTiming readReportTiming(const JsonValue& object);

// True with out replaced and error cleared when text is a report this program writes (schema 3,
// "ostra-bench-2", scenes in table order, consistent score); otherwise false with out untouched.
bool readBenchmarkReport(std::string_view text, BenchmarkReport& out, std::string& error);

// The newest run folder under resultsFolder whose report.json reads back; empty when none does.
// Never throws for a bad file.
std::optional<LoadedBenchmarkReport> loadLatestBenchmarkReport(const std::filesystem::path& resultsFolder);

} // namespace kavel
