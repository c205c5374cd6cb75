#pragma once

// A resumable A* search over a grid of half tiles (32 × 16 pixels) laid over a level. It is
// advanced a bounded number of heap pops at a time so that many searches share a small budget per
// tick, and its whole state can be captured as a snapshot and restored.

#include "content/content_model.h"
#include "content/level.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kavel {

enum class NavigationSearchState : int32_t {
    Found = 0,
    NoPath = 1,
    NodeLimit = 2,
    Invalid = 3,
    Running = 4,
};

struct NavigationSearchResult {
    NavigationSearchState state = NavigationSearchState::Invalid;
    std::vector<ContentPosition> path; // from the first cell after the start to the goal
    uint64_t expanded = 0;             // nodes closed so far

    bool operator==(const NavigationSearchResult& other) const;
};

struct NavigationSearchNode {
    float g = std::numeric_limits<float>::infinity(); // cost so far; +infinity until reached
    int64_t parent = -1;  // node id, −1 none
    bool closed = false;
};

struct NavigationSearchOpenEntry {
    float f = 0.0f;  // g + heuristic
    float g = 0.0f;  // g at push time: an entry whose g no longer matches its node's is stale
    int64_t id = 0;

    bool operator==(const NavigationSearchOpenEntry&) const = default;
};

struct NavigationSearchNodeRecord {
    int64_t id = 0;
    float g = 0.0f;
    int64_t parent = -1;
    bool closed = false;

    bool operator==(const NavigationSearchNodeRecord&) const = default;
};

// The saved form of a search: nodes sorted by id, the open heap in its array order.
struct NavigationSearchSnapshot {
    ContentPosition start;
    ContentPosition goal;
    float radius = 0.0f;
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    uint64_t nodeLimit = 0;
    bool seeded = false;
    NavigationSearchResult result;
    std::vector<NavigationSearchNodeRecord> nodes;
    std::vector<NavigationSearchOpenEntry> open;

    bool operator==(const NavigationSearchSnapshot& other) const;
};

// (from, to, radius) → true when a body blocks that segment.
using NavigationSearchBlocker = std::function<bool(ContentPosition from, ContentPosition to, float radius)>;

struct NavigationSearch {
    struct Impl {
        ContentPosition start;
        ContentPosition goal;
        float radius = 0.0f;
        int32_t gridWidth = 0; // 2 × the level's size in tiles; 0 while invalid
        int32_t gridHeight = 0;
        uint64_t nodeLimit = 0;
        bool seeded = false;
        NavigationSearchResult result;
        std::unordered_map<int64_t, NavigationSearchNode> nodes;
        std::vector<NavigationSearchOpenEntry> open; // binary min-heap by f, then id

        Impl();
    };

    std::shared_ptr<Impl> impl;

    // An invalid search (state 3): the target of restores.
    NavigationSearch();
    // Running (state 4), or invalid unless the level's size in tiles is within 1..0x7FFF, both
    // points lie inside the level and the radius is finite and not negative.
    NavigationSearch(const Level& level, ContentPosition start, ContentPosition goal, float radius,
                     uint64_t nodeLimit);
    NavigationSearch(const NavigationSearch& other);
    NavigationSearch& operator=(const NavigationSearch& other);
    NavigationSearch(NavigationSearch&& other) noexcept = default;
    NavigationSearch& operator=(NavigationSearch&& other) noexcept = default;
    ~NavigationSearch() = default;

    // Pops at most `budget` heap entries (stale ones included); the blocker may be empty.
    NavigationSearchResult advance(const Level& level, const NavigationSearchBlocker& blocker, uint64_t budget);
    NavigationSearchSnapshot snapshot() const;
    // Installs a valid snapshot; otherwise leaves the search unchanged and answers false.
    bool restore(const Level& level, const NavigationSearchSnapshot& snapshot);
    // Both coordinates finite, not negative and within the level's pixel size.
    static bool isInsideLevel(const Level& level, ContentPosition point);
    // The level's segment test with the search's radius, then the blocker when there is one.
    bool segmentClear(const Level& level, const NavigationSearchBlocker& blocker, ContentPosition from,
                      ContentPosition to) const;

    // The current result; a moved-from search answers as an invalid one.
    const NavigationSearchResult& result() const;

    // Equal when their snapshots are: the same search state, whoever holds it.
    bool operator==(const NavigationSearch& other) const { return snapshot() == other.snapshot(); }
};

} // namespace kavel
