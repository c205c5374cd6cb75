#include "world/content_readings/content_numbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace kavel {

namespace {

// Numbers in content files are written with "." whatever locale the process runs in.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

std::optional<float> parseLeadingFloat(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const locale_t locale = cLocale();
    const float value = locale != static_cast<locale_t>(0) ? strtof_l(begin, &end, locale) : std::strtof(begin, &end);
    if (end == begin) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> parseWholeFloat(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const locale_t locale = cLocale();
    const float value = locale != static_cast<locale_t>(0) ? strtof_l(begin, &end, locale) : std::strtof(begin, &end);
    // Measured against the string's size, so an embedded NUL does not pass for the end.
    const size_t consumed = static_cast<size_t>(end - begin);
    if (consumed == 0 || consumed != text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

int32_t truncateToInt32(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(v);
}

} // namespace kavel
