#pragma once

// Sorted vectors used as sets: the actor indexes of the world keep their lists with these.

#include <algorithm>
#include <vector>

namespace kavel {

// Inserts x in order unless it is present.
template <class T>
void insertSorted(std::vector<T>& v, const T& x) {
    const auto at = std::lower_bound(v.begin(), v.end(), x);
    if (at == v.end() || *at != x) {
        v.insert(at, x);
    }
}

// Makes x a member of v, or not, keeping v sorted.
template <class T>
void setSortedMembership(std::vector<T>& v, const T& x, bool member) {
    const auto at = std::lower_bound(v.begin(), v.end(), x);
    const bool present = at != v.end() && *at == x;
    if (member && !present) {
        v.insert(at, x);
    } else if (!member && present) {
        v.erase(at);
    }
}

} // namespace kavel
