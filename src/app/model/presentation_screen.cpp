#include "app/model/presentation_screen.h"

namespace kavel {

std::string_view PresentationScreen::textLine(size_t n) const {
    const std::string_view all = text;
    size_t start = 0;
    for (size_t line = 0; line < n; ++line) {
        const size_t end = all.find('\n', start);
        if (end == std::string_view::npos) {
            return {};
        }
        start = end + 1;
    }
    const size_t end = all.find('\n', start);
    return all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

} // namespace kavel
