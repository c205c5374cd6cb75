#pragma once

// Numbers of the report files as text, the same whatever the global locale: the general form with
// a given count of significant digits (as %.Ng), the fixed form with two decimals (as %.2f).

#include <charconv>
#include <cmath>
#include <string>

namespace kavel {

inline void appendGeneralNumber(std::string& out, double value, int digits) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    out.append(buffer, result.ptr);
}

inline void appendFixedNumber(std::string& out, double value) {
    char buffer[400]; // the largest double has 309 digits before the point
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    out.append(buffer, result.ptr);
}

inline constexpr int kReportNumberDigits = 10;

// value as report.json stores it and reads it back: rounded to ten significant digits. Not
// finite when the rounding leaves the range of double.
inline double asStoredInReport(double value) {
    char buffer[64];
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, kReportNumberDigits);
    double stored = 0.0;
    const auto read = std::from_chars(buffer, written.ptr, stored);
    if (read.ec == std::errc::result_out_of_range) {
        return value > 0 ? HUGE_VAL : -HUGE_VAL;
    }
    return stored;
}

} // namespace kavel
