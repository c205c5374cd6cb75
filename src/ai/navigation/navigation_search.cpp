/*
 * Runs an A* search in slices over cells half a tile wide and high. The constructor accepts or
 * rejects the input, and advance() seeds the open heap once, then pops entries until the search
 * ends or the budget is spent. Between calls the state lives in Impl: the node map holds the best
 * known g and parent of each reached cell, while the heap may hold several entries for one cell,
 * told apart by their g. snapshot() flattens that state into sorted records, and restore() checks
 * such records in full before it replaces the current state.
 */
#include "ai/navigation/navigation_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kavel {

namespace {

// Doubled to cells this is 65534 a side, which still fits the int32_t grid sizes.
constexpr int32_t kMaxLevelTiles = 0x7FFF;
// Cell size in pixels. The constructor's two cells per tile must agree with it, or cell ids and
// centres would stop covering the level.
constexpr int32_t kCellWidth = 32;
constexpr int32_t kCellHeight = 16;
// A goal this close to a closed cell's centre ends the search once it is in sight.
constexpr float kGoalReachX = 48.0f;
// Together the two reaches cover a goal in the closed cell or a touching one: 32 + 16 = 48 across
// and 16 + 8 = 24 down.
constexpr float kGoalReachY = 24.0f;
// Affects speed alone: the map's iteration order is used just in snapshot(), which sorts
// afterwards.
constexpr size_t kInitialBuckets = 8;

bool levelSizeValid(const Level& level) {
    return level.width >= 1 && level.width <= kMaxLevelTiles && level.height >= 1 && level.height <= kMaxLevelTiles;
}

// Weighs a vertical pixel twice as much as a horizontal one, to suit cells twice as wide as high.
// A straight step costs sqrt(640), about 25.3, either way, and a diagonal sqrt(1280), about 35.8.
// It serves as both step cost and heuristic, so apart from rounding the heuristic does not
// overestimate.
float groundDistance(ContentPosition a, ContentPosition b) {
    const float dy = a.y - b.y;
    const float dx = a.x - b.x;
    return std::sqrt(2.5f * dy * dy + 0.625f * dx * dx);
}

// Exact comparison, with no tolerance: equality of snapshots means the same stored values.
bool samePoint(ContentPosition a, ContentPosition b) { return a.x == b.x && a.y == b.y; }

// Heap order: f ascending, then id ascending.
bool after(const NavigationSearchOpenEntry& a, const NavigationSearchOpenEntry& b) {
    // The id settles equal f values, so the order of expansion is fixed and equal searches find
    // the same path.
    return a.f > b.f || (a.f == b.f && a.id > b.id);
}

// Our own sift steps keep the heap's array layout, which snapshots store, independent of the library.
void heapPush(std::vector<NavigationSearchOpenEntry>& heap, const NavigationSearchOpenEntry& entry) {
    // Sifts up from the new last slot. An entry added at index 5 is compared with index 2, then
    // with index 0, and stops at the first parent that does not sort after it.
    size_t i = heap.size();
    heap.push_back(entry);
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (!after(heap[parent], heap[i])) {
            break;
        }
        std::swap(heap[parent], heap[i]);
        i = parent;
    }
}

// Needs a non-empty heap, which advance() checks first. The last entry takes the root's place and
// sinks; with a single entry the heap just becomes empty.
NavigationSearchOpenEntry heapPop(std::vector<NavigationSearchOpenEntry>& heap) {
    const NavigationSearchOpenEntry top = heap.front();
    heap.front() = heap.back();
    heap.pop_back();
    size_t i = 0;
    const size_t n = heap.size();
    while (true) {
        const size_t left = 2 * i + 1;
        if (left >= n) {
            break;
        }
        size_t smallest = left;
        // The right child is taken only when it sorts strictly before the left, so ties go left
        // and the layout stays reproducible.
        if (left + 1 < n && after(heap[left], heap[left + 1])) {
            smallest = left + 1;
        }
        if (!after(heap[i], heap[smallest])) {
            break;
        }
        std::swap(heap[i], heap[smallest]);
        i = smallest;
    }
    return top;
}

// Lets result() hand out a reference even when there is no Impl. The default state is Invalid.
const NavigationSearchResult& invalidResult() {
    static const NavigationSearchResult result;
    return result;
}

} // namespace

bool NavigationSearchResult::operator==(const NavigationSearchResult& other) const {
    // The four-iterator form of std::equal also compares lengths, so a path that is a prefix of
    // the other is not equal to it.
    return state == other.state && expanded == other.expanded &&
           std::equal(path.begin(), path.end(), other.path.begin(), other.path.end(), samePoint);
}

bool NavigationSearchSnapshot::operator==(const NavigationSearchSnapshot& other) const {
    // Nodes and open entries are compared by position. That works for nodes because snapshot()
    // sorts them; two heaps with the same entries in another layout count as different.
    return samePoint(start, other.start) && samePoint(goal, other.goal) && radius == other.radius &&
           gridWidth == other.gridWidth && gridHeight == other.gridHeight && nodeLimit == other.nodeLimit &&
           seeded == other.seeded && result == other.result && nodes == other.nodes && open == other.open;
}

NavigationSearch::Impl::Impl() : nodes(kInitialBuckets) { nodes.max_load_factor(1.0f); }

NavigationSearch::NavigationSearch() : impl(std::make_shared<Impl>()) {}

// Only the level's size is taken over, not the level, so advance() needs it passed again. The node
// limit is not restricted: with 0 the search can still succeed by a direct line.
NavigationSearch::NavigationSearch(const Level& level, ContentPosition start, ContentPosition goal, float radius,
                                   uint64_t nodeLimit)
    : impl(std::make_shared<Impl>()) {
    if (!levelSizeValid(level) || !isInsideLevel(level, start) || !isInsideLevel(level, goal) ||
        !std::isfinite(radius) || radius < 0.0f) {
        return; // an invalid search carries nothing of its input
    }
    Impl& s = *impl;
    s.start = start;
    s.goal = goal;
    s.radius = radius;
    // A level of 100 by 50 tiles gets 200 by 100 cells. restore() demands the same doubling.
    s.gridWidth = level.width * 2;
    s.gridHeight = level.height * 2;
    s.nodeLimit = nodeLimit;
    s.result.state = NavigationSearchState::Running;
}

// Copies the Impl itself. Sharing the pointer would make advancing one search move the other as
// well. A moved-from source has no Impl and gives a copy without one.
NavigationSearch::NavigationSearch(const NavigationSearch& other)
    : impl(other.impl ? std::make_shared<Impl>(*other.impl) : nullptr) {}

NavigationSearch& NavigationSearch::operator=(const NavigationSearch& other) {
    if (this != &other) {
        impl = other.impl ? std::make_shared<Impl>(*other.impl) : nullptr;
    }
    return *this;
}

const NavigationSearchResult& NavigationSearch::result() const { return impl ? impl->result : invalidResult(); }

// The far edges are outside, so a point divided by the cell size gives an index within the grid.
// Comparing in double avoids rounding the edge to float.
bool NavigationSearch::isInsideLevel(const Level& level, ContentPosition point) {
    return std::isfinite(point.x) && std::isfinite(point.y) && point.x >= 0.0f && point.y >= 0.0f &&
           static_cast<double>(point.x) < static_cast<double>(level.width) * kTileWidth &&
           static_cast<double>(point.y) < static_cast<double>(level.height) * kTileHeight;
}

// The blocker is asked only once the level has found the segment clear, and its true means
// blocked, hence the negation.
bool NavigationSearch::segmentClear(const Level& level, const NavigationSearchBlocker& blocker, ContentPosition from,
                                    ContentPosition to) const {
    const float radius = impl ? impl->radius : 0.0f;
    if (!level.isSegmentClear(from.x, from.y, to.x, to.y, radius)) {
        return false;
    }
    return !blocker || !blocker(from, to, radius);
}

// Neighbour bounds come from the stored grid size, not from this argument, so the caller must pass
// the level the search was made for. The result is returned by value and stays unaffected by later
// slices.
NavigationSearchResult NavigationSearch::advance(const Level& level, const NavigationSearchBlocker& blocker,
                                                 uint64_t budget) {
    if (!impl) {
        return invalidResult();
    }
    Impl& s = *impl;
    // A finished search repeats its result without further work. A zero budget returns before
    // seeding, so not even the direct line is tested.
    if (s.result.state != NavigationSearchState::Running || budget == 0) {
        return s.result;
    }
    const int64_t width = s.gridWidth;
    const int64_t height = s.gridHeight;
    // Column 3, row 2 has its centre at (3 * 32 + 16, 2 * 16 + 8) = (112, 40).
    auto centreOf = [&](int64_t column, int64_t row) {
        return ContentPosition{static_cast<float>(column * kCellWidth + kCellWidth / 2),
                               static_cast<float>(row * kCellHeight + kCellHeight / 2)};
    };
    // Older entries for the same cell stay in the heap. They are recognised later by exact
    // comparison of g, so the g passed in must be the very value stored in the node.
    auto push = [&](int64_t id, ContentPosition centre, float g) {
        heapPush(s.open, NavigationSearchOpenEntry{g + groundDistance(centre, s.goal), g, id});
    };

    // Seeding happens on the first call with a budget and costs no pops. The flag is set first so
    // that no return below can lead to a second seeding.
    if (!s.seeded) {
        s.seeded = true;
        if (segmentClear(level, blocker, s.start, s.goal)) {
            s.result.state = NavigationSearchState::Found;
            s.result.path.assign(1, s.goal);
            return s.result;
        }
        // Tested after the direct line, because that line closes no node and so is allowed even
        // with a limit of 0.
        if (s.nodeLimit == 0) {
            s.result.state = NavigationSearchState::NodeLimit;
            return s.result;
        }
        // The start is not negative, so the cast rounds down: start (100, 40) gives column 3, row
        // 2, and the seeds are columns 2 to 4 of rows 1 to 3, cut off at the grid's edge.
        const int64_t r = static_cast<int64_t>(s.start.y / static_cast<float>(kCellHeight));
        const int64_t c = static_cast<int64_t>(s.start.x / static_cast<float>(kCellWidth));
        for (int64_t row = std::max<int64_t>(0, r - 1); row <= std::min(r + 1, height - 1); ++row) {
            for (int64_t column = std::max<int64_t>(0, c - 1); column <= std::min(c + 1, width - 1); ++column) {
                const ContentPosition centre = centreOf(column, row);
                if (!segmentClear(level, blocker, s.start, centre)) {
                    continue;
                }
                const int64_t id = row * width + column;
                NavigationSearchNode& node = s.nodes[id];
                // Measured from the exact start rather than from its cell's centre. The parent
                // stays -1, which marks the end of the path walk.
                node.g = groundDistance(s.start, centre);
                push(id, centre, node.g);
            }
        }
    }

    for (uint64_t pops = 0;; ++pops) {
        // Tested before the budget, so a search whose last entry used up the last pop reports
        // NoPath in this call instead of staying Running.
        if (s.open.empty()) {
            s.result.state = NavigationSearchState::NoPath;
            break;
        }
        if (pops == budget) {
            break;
        }
        const NavigationSearchOpenEntry entry = heapPop(s.open);
        const auto found = s.nodes.find(entry.id);
        if (found == s.nodes.end()) {
            continue;
        }
        NavigationSearchNode& node = found->second;
        if (node.closed || entry.g != node.g) {
            continue; // stale: a cheaper push of this node came later
        }
        // The limit counts closed nodes, not pops. Testing it before closing keeps expanded from
        // passing the limit, a rule restore() also checks. The popped entry is lost, but the state
        // is final by now.
        if (s.result.expanded >= s.nodeLimit) {
            s.result.state = NavigationSearchState::NodeLimit;
            break;
        }
        node.closed = true;
        ++s.result.expanded;

        // Undoes id = row * width + column: with a width of 200, id 1005 is row 5, column 5.
        const int64_t row = entry.id / width;
        const int64_t column = entry.id % width;
        const ContentPosition centre = centreOf(column, row);
        // The range test comes first and spares most segment tests. The heuristic equals the cost
        // of the straight last leg, so this cell's f is the cost of the whole path and no open
        // entry has a lower one.
        if (std::fabs(centre.x - s.goal.x) <= kGoalReachX && std::fabs(centre.y - s.goal.y) <= kGoalReachY &&
            segmentClear(level, blocker, centre, s.goal)) {
            s.result.state = NavigationSearchState::Found;
            std::vector<ContentPosition>& path = s.result.path;
            path.clear();
            // Parents have strictly smaller g, so the walk ends; the bound guards a corrupt chain.
            int64_t at = entry.id;
            for (size_t steps = 0; at >= 0 && steps <= s.nodes.size(); ++steps) {
                path.push_back(centreOf(at % width, at / width));
                const auto parent = s.nodes.find(at);
                at = parent == s.nodes.end() ? -1 : parent->second.parent;
            }
            // The walk collected centres from the goal's end back to the seed. The start itself is
            // not part of the path.
            std::reverse(path.begin(), path.end());
            path.push_back(s.goal);
            break;
        }

        const float g = node.g;
        // The diagonal checks repeat the straight steps' tests; the segment tests are pure, so each
        // straight step is tested once per expansion, in the order it is first needed.
        int8_t straight[3][3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
        // Indices are shifted by one, so the step left (0, -1) sits at [1][0]. A value of -1 means
        // not tested yet. Callers have already checked the diagonal cell against the grid, which
        // puts both straight cells inside it too.
        auto straightClear = [&](int64_t dy, int64_t dx) {
            int8_t& known = straight[dy + 1][dx + 1];
            if (known < 0) {
                known = segmentClear(level, blocker, centre, centreOf(column + dx, row + dy)) ? 1 : 0;
            }
            return known == 1;
        };
        for (int64_t dy = -1; dy <= 1; ++dy) {
            for (int64_t dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) {
                    continue;
                }
                const int64_t nr = row + dy;
                const int64_t nc = column + dx;
                // Must come before the id is formed: at width 200, row 3 with column -1 would give
                // 599, the last cell of row 2.
                if (nr < 0 || nr >= height || nc < 0 || nc >= width) {
                    continue;
                }
                const ContentPosition next = centreOf(nc, nr);
                // A diagonal needs five clear segments: both straight steps, the step from each of
                // those cells to the target, and the diagonal itself.
                if (dx != 0 && dy != 0) {
                    // Never cut a blocked corner: both ways round the corner must be open.
                    if (!straightClear(0, dx) || !straightClear(dy, 0) ||
                        !segmentClear(level, blocker, centreOf(nc, row), next) ||
                        !segmentClear(level, blocker, centreOf(column, nr), next) ||
                        !segmentClear(level, blocker, centre, next)) {
                        continue;
                    }
                } else if (!straightClear(dy, dx)) {
                    continue;
                }
                const float nextG = g + groundDistance(centre, next);
                const int64_t nextId = nr * width + nc;
                // Creates the node with infinite g on first contact, so the first finite cost
                // wins. Blocked steps were skipped above and leave no node behind, so stored nodes
                // have a finite g, as restore() expects.
                NavigationSearchNode& neighbour = s.nodes[nextId];
                // Closed cells are not reopened, and at equal cost the earlier parent stays.
                if (neighbour.closed || neighbour.g <= nextG) {
                    continue;
                }
                neighbour.g = nextG;
                neighbour.parent = entry.id;
                push(nextId, next, nextG);
            }
        }
    }
    return s.result;
}

// Without an Impl the default snapshot is returned, whose result is Invalid.
NavigationSearchSnapshot NavigationSearch::snapshot() const {
    NavigationSearchSnapshot out;
    if (!impl) {
        return out;
    }
    const Impl& s = *impl;
    out.start = s.start;
    out.goal = s.goal;
    out.radius = s.radius;
    out.gridWidth = s.gridWidth;
    out.gridHeight = s.gridHeight;
    out.nodeLimit = s.nodeLimit;
    out.seeded = s.seeded;
    out.result = s.result;
    out.nodes.reserve(s.nodes.size());
    for (const auto& [id, node] : s.nodes) {
        out.nodes.push_back(NavigationSearchNodeRecord{id, node.g, node.parent, node.closed});
    }
    // The map's order depends on its history, so without sorting two equal searches could give
    // unequal snapshots.
    std::sort(out.nodes.begin(), out.nodes.end(),
              [](const NavigationSearchNodeRecord& a, const NavigationSearchNodeRecord& b) { return a.id < b.id; });
    out.open = s.open;
    return out;
}

namespace {

// The one form an invalid search takes; a checkpoint that holds one must restore it.
bool isInvalidForm(const NavigationSearchSnapshot& snapshot) {
    // Derived from a default search instead of being listed by hand, so it follows changes to the
    // defaults.
    const NavigationSearchSnapshot invalid = NavigationSearch().snapshot();
    return snapshot == invalid;
}

bool finiteNonNegative(float value) { return std::isfinite(value) && value >= 0.0f; }

} // namespace

// Works on a separate Impl and installs it at the very end, so each early return leaves the
// current search as it was.
bool NavigationSearch::restore(const Level& level, const NavigationSearchSnapshot& snapshot) {
    // Comes first because the invalid form has a grid of 0 by 0, which the size check below would
    // refuse.
    if (isInvalidForm(snapshot)) {
        impl = std::make_shared<Impl>();
        return true;
    }
    if (!levelSizeValid(level) || snapshot.gridWidth != level.width * 2 || snapshot.gridHeight != level.height * 2) {
        return false;
    }
    if (!isInsideLevel(level, snapshot.start) || !isInsideLevel(level, snapshot.goal) ||
        !finiteNonNegative(snapshot.radius)) {
        return false;
    }
    const NavigationSearchResult& result = snapshot.result;
    // Widened before multiplying: 65534 * 65534 is about 4.29 billion and would overflow int32_t.
    const int64_t cells = static_cast<int64_t>(snapshot.gridWidth) * snapshot.gridHeight;
    const int32_t state = static_cast<int32_t>(result.state);
    // A cast enum can hold any integer, hence the range test. A path has at most one point per
    // node plus the goal; a direct line has one point and no nodes.
    if (result.expanded > snapshot.nodeLimit || state < 0 || state > 4 ||
        snapshot.nodes.size() > static_cast<uint64_t>(cells) || result.path.size() > snapshot.nodes.size() + 1) {
        return false;
    }
    // Before seeding nothing has been reached, so a node, an entry or a finished state would
    // contradict the flag.
    if (!snapshot.seeded) {
        if (!snapshot.nodes.empty() || !snapshot.open.empty() || result.expanded != 0 ||
            result.state != NavigationSearchState::Running || !result.path.empty()) {
            return false;
        }
    } else if (result.state != NavigationSearchState::Found && !result.path.empty()) {
        return false;
    }

    auto fresh = std::make_shared<Impl>();
    fresh->nodes.reserve(snapshot.nodes.size());
    uint64_t closed = 0;
    for (const NavigationSearchNodeRecord& record : snapshot.nodes) {
        if (record.id < 0 || record.id >= cells || !finiteNonNegative(record.g) || record.parent < -1 ||
            record.parent >= cells) {
            return false;
        }
        // emplace() reports false for an id already present, so duplicate records are refused.
        if (!fresh->nodes.emplace(record.id, NavigationSearchNode{record.g, record.parent, record.closed}).second) {
            return false;
        }
        closed += record.closed ? 1 : 0;
    }
    // expanded is what the node limit is measured against, so it has to match the closed flags.
    if (closed != result.expanded) {
        return false;
    }
    // A second pass, since a parent may have a higher id than its child and is then loaded after
    // it. Requiring a strictly smaller g at each parent rules out cycles.
    for (const NavigationSearchNodeRecord& record : snapshot.nodes) {
        if (record.parent < 0) {
            continue;
        }
        const auto parent = fresh->nodes.find(record.parent);
        if (parent == fresh->nodes.end() || !parent->second.closed || !(parent->second.g < record.g)) {
            return false;
        }
    }
    for (size_t i = 0; i < snapshot.open.size(); ++i) {
        const NavigationSearchOpenEntry& entry = snapshot.open[i];
        // f is g plus a distance that is not negative, so it cannot lie below g. A g that differs
        // from the node's is accepted, as stale entries are normal.
        if (!std::isfinite(entry.f) || !finiteNonNegative(entry.g) || entry.g > entry.f ||
            fresh->nodes.find(entry.id) == fresh->nodes.end()) {
            return false;
        }
        // Compares each entry with its heap parent, such as index 4 with index 1. Pops from a
        // broken heap would come out of order.
        if (i > 0 && after(snapshot.open[(i - 1) / 2], entry)) {
            return false;
        }
    }
    for (const ContentPosition& point : result.path) {
        if (!isInsideLevel(level, point)) {
            return false;
        }
    }

    fresh->start = snapshot.start;
    fresh->goal = snapshot.goal;
    fresh->radius = snapshot.radius;
    fresh->gridWidth = snapshot.gridWidth;
    fresh->gridHeight = snapshot.gridHeight;
    fresh->nodeLimit = snapshot.nodeLimit;
    fresh->seeded = snapshot.seeded;
    fresh->result = result;
    fresh->open = snapshot.open;
    impl = std::move(fresh);
    return true;
}

} // namespace kavel
