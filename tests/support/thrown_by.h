#pragma once

// The message of the exception an action throws, for the tests of code that reports its failures
// by throwing.

#include <exception>
#include <functional>
#include <string>

namespace kavel::test {

// The message of what action throws; "" when it returns.
inline std::string thrownBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "";
}

} // namespace kavel::test
