#pragma once

// report.json: the machine-readable form of a run, read back strictly by the report reader.

#include "bench/benchmark_report.h"

#include <ostream>
#include <string>
#include <string_view>

namespace kavel {

inline constexpr int kBenchmarkSchemaVersion = 3;
inline constexpr const char* kBenchmarkProtocol = "ostra-bench-2";

// The whole text of report.json. Never fails: empty or non-finite memory figures and frame rates
// are written as null.
std::string writeBenchmarkJson(const BenchmarkReport& report);

// text as a JSON string literal, quotes included; bytes of 0x7F and above pass unchanged.
std::string quoteJsonString(std::string_view text);

// Appends ,"name":true or ,"name":false.
void writeJsonBoolMember(std::ostream& out, std::string_view name, bool value);

} // namespace kavel
