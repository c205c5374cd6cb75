#include "content/collision.h"

#include "content/level.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kavel {

namespace {

constexpr float kScaleX2 = 0.625f; // kScaleX squared
constexpr float kScaleY2 = 2.5f;   // kScaleY squared
const double kEdgeSlack = static_cast<double>(1e-4f);
constexpr double kContactSlack = 0.003;
constexpr double kInvSqrt2 = 0.7071067811865475;

// The map size in pixels; the product may exceed 32 bits for a map that only the map reader accepts.
float mapExtent(int32_t cells, int32_t cellSize) {
    return static_cast<float>(static_cast<int64_t>(cells) * static_cast<int64_t>(cellSize));
}

struct ItemBounds {
    float minX;
    float minY;
    float maxX;
    float maxY;
};

// An order entry with its bounds and its split key for the node being split. Selecting over these
// makes the same comparisons, hence the same permutation, as selecting over the indices with the
// key computed per comparison, while touching memory in order.
struct KeyedItem {
    double key;
    uint64_t item;
    ItemBounds bounds;
};

// Pre-order build over items[begin, end); recursion depth is log2 of the item count.
void buildNode(std::vector<BoxTreeNode>& tree, std::vector<KeyedItem>& items, uint64_t begin, uint64_t end) {
    BoxTreeNode node;
    node.minX = std::numeric_limits<float>::infinity();
    node.minY = std::numeric_limits<float>::infinity();
    node.maxX = -std::numeric_limits<float>::infinity();
    node.maxY = -std::numeric_limits<float>::infinity();
    for (uint64_t i = begin; i < end; ++i) {
        const ItemBounds& b = items[i].bounds;
        node.minX = std::min(node.minX, b.minX);
        node.minY = std::min(node.minY, b.minY);
        node.maxX = std::max(node.maxX, b.maxX);
        node.maxY = std::max(node.maxY, b.maxY);
    }
    node.begin = begin;
    node.end = end;
    const size_t self = tree.size();
    tree.push_back(node);
    if (end - begin > kBoxTreeLeafItems) {
        const bool splitX = (node.maxX - node.minX) > (node.maxY - node.minY);
        for (uint64_t i = begin; i < end; ++i) {
            const ItemBounds& b = items[i].bounds;
            items[i].key = splitX ? static_cast<double>(b.minX) + static_cast<double>(b.maxX)
                                  : static_cast<double>(b.minY) + static_cast<double>(b.maxY);
        }
        const uint64_t mid = begin + (end - begin) / 2;
        std::nth_element(items.begin() + static_cast<std::ptrdiff_t>(begin),
                         items.begin() + static_cast<std::ptrdiff_t>(mid),
                         items.begin() + static_cast<std::ptrdiff_t>(end),
                         [](const KeyedItem& x, const KeyedItem& y) { return x.key < y.key; });
        buildNode(tree, items, begin, mid);
        buildNode(tree, items, mid, end);
    }
    tree[self].next = tree.size();
}

void buildTree(std::vector<BoxTreeNode>& tree, std::vector<uint64_t>& order, const std::vector<ItemBounds>& bounds) {
    if (order.empty()) {
        return;
    }
    std::vector<KeyedItem> items(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        items[i] = {0.0, order[i], bounds[order[i]]};
    }
    buildNode(tree, items, 0, items.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = items[i].item;
    }
}

ItemBounds edgeBounds(const CollisionEdge& e) {
    return {std::min(e.x0, e.x1), std::min(e.y0, e.y1), std::max(e.x0, e.x1), std::max(e.y0, e.y1)};
}

struct Point {
    double x;
    double y;
};

Point closestOnSegment(Point p, Point a, Point b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double len = dx * dx + dy * dy;
    double t = 0.0;
    if (len > 0.0) {
        t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len, 0.0, 1.0);
    }
    return {a.x + t * dx, a.y + t * dy};
}

// The distance of P from the segment A to A + D, with len = D.D.
double distanceToSegment(double px, double py, double ax, double ay, double dx, double dy, double len) {
    double t = 0.0;
    if (len > 0.0) {
        t = std::clamp(((px - ax) * dx + (py - ay) * dy) / len, 0.0, 1.0);
    }
    // Offset from A first: a point on the segment's end measures exactly 0, not the rounding of A + D.
    return std::hypot((px - ax) - t * dx, (py - ay) - t * dy);
}

// An edge with what collisionEdgeClear derives from it, so that the many tests of one sweep
// sub-step derive it once: bounds in world pixels, end points and direction in scaled space.
struct EdgeProbe {
    float minX;
    float minY;
    float maxX;
    float maxY;
    double ax;
    double ay;
    double dx;
    double dy;
    double len;
    double bx;
    double by;
    uint64_t index;
    bool water;
};

EdgeProbe makeEdgeProbe(const CollisionEdge& e, uint64_t index) {
    EdgeProbe p;
    p.minX = std::min(e.x0, e.x1);
    p.minY = std::min(e.y0, e.y1);
    p.maxX = std::max(e.x0, e.x1);
    p.maxY = std::max(e.y0, e.y1);
    p.ax = e.x0 * kScaleX;
    p.ay = e.y0 * kScaleY;
    p.bx = e.x1 * kScaleX;
    p.by = e.y1 * kScaleY;
    p.dx = p.bx - p.ax;
    p.dy = p.by - p.ay;
    p.len = p.dx * p.dx + p.dy * p.dy;
    p.index = index;
    p.water = e.water;
    return p;
}

// The moving segment's side of the same test: its box grown by the radius, and its scaled form.
struct SegmentProbe {
    double minX;
    double minY;
    double maxX;
    double maxY;
    double ax;
    double ay;
    double bx;
    double by;
    double dx;
    double dy;
    double len;
    float radius;
};

SegmentProbe makeSegmentProbe(float x0, float y0, float x1, float y1, float radius) {
    SegmentProbe s;
    const double rx = static_cast<double>(radius) / kScaleX;
    const double ry = static_cast<double>(radius) / kScaleY;
    s.minX = std::min(x0, x1) - rx;
    s.maxX = std::max(x0, x1) + rx;
    s.minY = std::min(y0, y1) - ry;
    s.maxY = std::max(y0, y1) + ry;
    s.ax = x0 * kScaleX;
    s.ay = y0 * kScaleY;
    s.bx = x1 * kScaleX;
    s.by = y1 * kScaleY;
    s.dx = s.bx - s.ax;
    s.dy = s.by - s.ay;
    s.len = s.dx * s.dx + s.dy * s.dy;
    s.radius = radius;
    return s;
}

// P - A - t D of pointSegmentDistance, before its length is taken.
struct Offset {
    double x;
    double y;
};

Offset offsetFromSegment(double px, double py, double ax, double ay, double dx, double dy, double len) {
    double t = 0.0;
    if (len > 0.0) {
        // The clamp decided before dividing where the quotient's side is plain. A quotient of a
        // tiny negative numerator may round to -0.0 in place of 0; no length tells the two apart.
        const double n = (px - ax) * dx + (py - ay) * dy;
        if (n >= len) {
            t = 1.0;
        } else if (n > 0.0) {
            t = n / len;
        }
    }
    return {(px - ax) - t * dx, (py - ay) - t * dy};
}

// hypot is the costly part of the edge test, and its exact value matters only near what it is
// compared with. The comparisons below decide from squared lengths when those lie clearly apart (a
// relative 1e-9, far beyond the rounding of either side), and take hypot only otherwise.
constexpr double kScreenMargin = 1e-9;
constexpr double kScreenMinimum = 1e-100; // smaller values may have squares that underflow

double squaredLength(Offset o) {
    return o.x * o.x + o.y * o.y;
}

// -1 when hypot(o) is certainly below value, 1 when certainly above, 0 when too close to tell.
int screenLength(Offset o, double value) {
    if (!(value > kScreenMinimum)) {
        return 0;
    }
    const double q = squaredLength(o);
    const double v2 = value * value;
    if (q < v2 * (1.0 - kScreenMargin)) {
        return -1;
    }
    if (q > v2 * (1.0 + kScreenMargin)) {
        return 1;
    }
    return 0;
}

// hypot(o) < bound.
bool shorterThan(Offset o, double bound) {
    const int screened = screenLength(o, bound);
    return screened != 0 ? screened < 0 : std::hypot(o.x, o.y) < bound;
}

// hypot(o) + kEdgeSlack >= limit.
bool reachesWithSlack(Offset o, double limit) {
    const double a = limit - kEdgeSlack;
    if (a > limit * 1e-3) {
        const int screened = screenLength(o, a);
        if (screened != 0) {
            return screened > 0;
        }
    }
    return std::hypot(o.x, o.y) + kEdgeSlack >= limit;
}

// hypot(a) + slack >= hypot(b), for slack >= 0.
bool notShorterThan(Offset a, Offset b, double slack) {
    const double qa = squaredLength(a);
    const double qb = squaredLength(b);
    if (qb > kScreenMinimum * kScreenMinimum) {
        if (qa > qb * (1.0 + kScreenMargin)) {
            return true;
        }
        if (slack == 0.0 && qa < qb * (1.0 - kScreenMargin)) {
            return false;
        }
    }
    return std::hypot(a.x, a.y) + slack >= std::hypot(b.x, b.y);
}

// Whether n / d (d not 0) lies in [0, 1], decided from n and d where the quotient clearly lies on one
// side and is not so small that it could round to -0.0; divides only otherwise.
bool quotientInUnit(double n, double d) {
    const double an = std::fabs(n);
    const double ad = std::fabs(d);
    if (ad > 1e-290 && ad < 1e290) {
        if (n == 0.0 || (std::signbit(n) == std::signbit(d) && an < ad * (1.0 - kScreenMargin))) {
            return true;
        }
        if (an > ad * (1.0 + kScreenMargin) || (std::signbit(n) != std::signbit(d) && an > ad * 1e-290)) {
            return false;
        }
    }
    const double q = n / d;
    return q >= 0.0 && q <= 1.0;
}

// collisionEdgeClear on probes, answer for answer: the same values, computed only as far as the
// answer needs. "min of the distances + slack >= limit" holds exactly when it holds for each
// distance, because adding the slack is monotonic, so the distances are tested one at a time.
bool probeClear(const EdgeProbe& e, const SegmentProbe& s) {
    if (e.minX > s.maxX || s.minX > e.maxX || e.minY > s.maxY || s.minY > e.maxY) {
        return true;
    }
    const auto crossed = [&] {
        const double denom = e.dy * s.dx - e.dx * s.dy;
        if (denom == 0.0) {
            return false;
        }
        const double ox = e.ax - s.ax;
        const double oy = e.ay - s.ay;
        return quotientInUnit(ox * e.dy - oy * e.dx, denom) && quotientInUnit(ox * s.dy - oy * s.dx, denom);
    };
    const Offset start = offsetFromSegment(s.ax, s.ay, e.ax, e.ay, e.dx, e.dy, e.len);
    const Offset end = offsetFromSegment(s.bx, s.by, e.ax, e.ay, e.dx, e.dy, e.len);
    const float inner = s.radius - 1e-4f;
    if (shorterThan(start, static_cast<double>(inner))) {
        // Overlapping at the start (d0 the start's distance): the end must be no nearer (d1 >= d0),
        // and then of the gap's terms only the edge's end points remain to be held against d0.
        if (!notShorterThan(end, start, 0.0)) {
            return false;
        }
        if (crossed()) {
            const int screened = screenLength(start, kEdgeSlack);
            return screened != 0 ? screened < 0 : 0.0 + kEdgeSlack >= std::hypot(start.x, start.y);
        }
        return notShorterThan(offsetFromSegment(e.ax, e.ay, s.ax, s.ay, s.dx, s.dy, s.len), start, kEdgeSlack) &&
               notShorterThan(offsetFromSegment(e.bx, e.by, s.ax, s.ay, s.dx, s.dy, s.len), start, kEdgeSlack);
    }
    // Crossing gives a gap of 0, clear only for a radius within the slack; otherwise every distance
    // must reach the radius. Whichever side settles the answer is looked at first.
    const double radius = static_cast<double>(s.radius);
    const bool crossingClear = 0.0 + kEdgeSlack >= radius;
    if (crossingClear && crossed()) {
        return true;
    }
    const bool reaches = reachesWithSlack(start, radius) && reachesWithSlack(end, radius) &&
                         reachesWithSlack(offsetFromSegment(e.ax, e.ay, s.ax, s.ay, s.dx, s.dy, s.len), radius) &&
                         reachesWithSlack(offsetFromSegment(e.bx, e.by, s.ax, s.ay, s.dx, s.dy, s.len), radius);
    return reaches && (crossingClear || !crossed());
}

// Step 1 of isSegmentClear: bad input and end points off the map are never clear.
bool segmentQueryValid(const Level& level, float x0, float y0, float x1, float y1, float radius) {
    return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) && std::isfinite(radius) &&
           x1 >= 0.0f && y1 >= 0.0f && radius >= 0.0f && x1 < mapExtent(level.width, level.cellWidth) &&
           y1 < mapExtent(level.height, level.cellHeight);
}

bool edgeTreeUsable(const Level& level) {
    return !level.collisionEdgeTree.empty() && level.collisionEdgeOrder.size() == level.collisionEdges.size();
}

// The edges whose bounds meet a box, found once through the tree and then tested many times: a
// segment whose grown box lies inside that box can only fail on one of them, as every other edge
// passes the box test that opens collisionEdgeClear.
constexpr size_t kNearEdgeCapacity = 256;
struct NearEdges {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
    size_t count = 0;
    std::array<uint64_t, kNearEdgeCapacity> items;
    std::array<EdgeProbe, kNearEdgeCapacity> probes; // in vector order
    std::array<bool, kNearEdgeCapacity> blocked;     // blocks the whole sub-step
};

// Water edges are left out when skipWater is set. False when the tree is unusable or more edges
// meet the box than the buffer holds: the caller then uses the tree walk and the full scan.
bool gatherNearEdges(const Level& level, double minX, double minY, double maxX, double maxY, bool skipWater,
                     NearEdges& out) {
    out.count = 0;
    if (!edgeTreeUsable(level)) {
        return false;
    }
    const std::vector<BoxTreeNode>& tree = level.collisionEdgeTree;
    const size_t nodeCount = tree.size();
    size_t i = 0;
    while (i < nodeCount) {
        const BoxTreeNode& node = tree[i];
        if (node.minX > maxX || minX > node.maxX || node.minY > maxY || minY > node.maxY) {
            i = static_cast<size_t>(node.next);
            continue;
        }
        if (node.end - node.begin <= kBoxTreeLeafItems) {
            for (uint64_t k = node.begin; k < node.end; ++k) {
                const uint64_t item = level.collisionEdgeOrder[k];
                if (item >= level.collisionEdges.size()) {
                    continue;
                }
                const CollisionEdge& e = level.collisionEdges[item];
                if ((skipWater && e.water) || std::min(e.x0, e.x1) > maxX || minX > std::max(e.x0, e.x1) ||
                    std::min(e.y0, e.y1) > maxY || minY > std::max(e.y0, e.y1)) {
                    continue;
                }
                if (out.count == kNearEdgeCapacity) {
                    return false;
                }
                out.items[out.count++] = item;
            }
        }
        ++i;
    }
    std::sort(out.items.begin(), out.items.begin() + static_cast<std::ptrdiff_t>(out.count));
    for (size_t k = 0; k < out.count; ++k) {
        out.probes[k] = makeEdgeProbe(level.collisionEdges[out.items[k]], out.items[k]);
    }
    out.minX = minX;
    out.minY = minY;
    out.maxX = maxX;
    out.maxY = maxY;
    return true;
}

// Level::isSegmentClear over the gathered edges; a segment reaching outside their box takes the
// tree walk instead.
bool clearAmong(const Level& level, const NearEdges& near, float x0, float y0, float x1, float y1, float radius,
                bool skipWater) {
    if (!segmentQueryValid(level, x0, y0, x1, y1, radius)) {
        return false;
    }
    const SegmentProbe s = makeSegmentProbe(x0, y0, x1, y1, radius);
    if (s.minX < near.minX || s.maxX > near.maxX || s.minY < near.minY || s.maxY > near.maxY) {
        return level.isSegmentClear(x0, y0, x1, y1, radius, skipWater);
    }
    for (size_t k = 0; k < near.count; ++k) {
        if (!probeClear(near.probes[k], s)) {
            return false;
        }
    }
    return true;
}

} // namespace

void buildTerrainBoxTree(Level& level) {
    level.terrainBoxTree.clear();
    level.terrainBoxOrder.clear();
    std::vector<ItemBounds> bounds;
    bounds.reserve(level.terrainBoxes.size());
    for (size_t i = 0; i < level.terrainBoxes.size(); ++i) {
        const TerrainBox& box = level.terrainBoxes[i];
        bounds.push_back({box.minX, box.minY, box.maxX, box.maxY});
        if (!box.absorbed) {
            level.terrainBoxOrder.push_back(i);
        }
    }
    level.terrainBoxTree.reserve(2 * level.terrainBoxOrder.size());
    buildTree(level.terrainBoxTree, level.terrainBoxOrder, bounds);
}

void buildCollisionEdgeTree(Level& level) {
    level.collisionEdgeTree.clear();
    level.collisionEdgeOrder.clear();
    const size_t count = level.collisionEdges.size();
    level.collisionEdgeOrder.reserve(count);
    std::vector<ItemBounds> bounds;
    bounds.reserve(count);
    bool finite = true;
    for (size_t i = 0; i < count; ++i) {
        const CollisionEdge& e = level.collisionEdges[i];
        level.collisionEdgeOrder.push_back(i);
        finite = finite && std::isfinite(e.x0) && std::isfinite(e.y0) && std::isfinite(e.x1) && std::isfinite(e.y1);
        bounds.push_back(edgeBounds(e));
    }
    if (!finite) {
        return;
    }
    level.collisionEdgeTree.reserve(2 * count);
    buildTree(level.collisionEdgeTree, level.collisionEdgeOrder, bounds);
}

double pointSegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    return distanceToSegment(px, py, ax, ay, dx, dy, dx * dx + dy * dy);
}

bool collisionEdgeClear(const CollisionEdge& edge, float x0, float y0, float x1, float y1, float radius) {
    const double rx = static_cast<double>(radius) / kScaleX;
    const double ry = static_cast<double>(radius) / kScaleY;
    if (std::min(edge.x0, edge.x1) > std::max(x0, x1) + rx || std::min(x0, x1) - rx > std::max(edge.x0, edge.x1) ||
        std::min(edge.y0, edge.y1) > std::max(y0, y1) + ry || std::min(y0, y1) - ry > std::max(edge.y0, edge.y1)) {
        return true;
    }
    const Point e0{edge.x0 * kScaleX, edge.y0 * kScaleY};
    const Point e1{edge.x1 * kScaleX, edge.y1 * kScaleY};
    const Point p0{x0 * kScaleX, y0 * kScaleY};
    const Point p1{x1 * kScaleX, y1 * kScaleY};
    const double d0 = pointSegmentDistance(p0.x, p0.y, e0.x, e0.y, e1.x, e1.y);

    bool crossed = false;
    const double denom = (e1.y - e0.y) * (p1.x - p0.x) - (e1.x - e0.x) * (p1.y - p0.y);
    if (denom != 0.0) {
        const double t = ((e0.x - p0.x) * (e1.y - e0.y) - (e0.y - p0.y) * (e1.x - e0.x)) / denom;
        const double s = ((e0.x - p0.x) * (p1.y - p0.y) - (e0.y - p0.y) * (p1.x - p0.x)) / denom;
        crossed = t >= 0.0 && t <= 1.0 && s >= 0.0 && s <= 1.0;
    }
    double gap = 0.0;
    if (!crossed) {
        gap = std::min({d0, pointSegmentDistance(p1.x, p1.y, e0.x, e0.y, e1.x, e1.y),
                        pointSegmentDistance(e0.x, e0.y, p0.x, p0.y, p1.x, p1.y),
                        pointSegmentDistance(e1.x, e1.y, p0.x, p0.y, p1.x, p1.y)});
    }
    const float inner = radius - 1e-4f;
    if (static_cast<double>(inner) > d0) {
        // Already overlapping at the start: moving away or along is allowed, closer is not.
        return pointSegmentDistance(p1.x, p1.y, e0.x, e0.y, e1.x, e1.y) >= d0 && gap + kEdgeSlack >= d0;
    }
    return gap + kEdgeSlack >= static_cast<double>(radius);
}

bool Level::isSegmentClear(float x0, float y0, float x1, float y1, float radius, bool skipWater) const {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
        !std::isfinite(radius) || x1 < 0.0f || y1 < 0.0f || radius < 0.0f || x1 >= mapExtent(width, cellWidth) ||
        y1 >= mapExtent(height, cellHeight)) {
        return false;
    }
    if (!hasTerrainMetadata && collisionEdges.empty()) {
        return isGroundAt(x1, y1);
    }
    const auto edgeClear = [&](const CollisionEdge& edge) {
        return (skipWater && edge.water) || collisionEdgeClear(edge, x0, y0, x1, y1, radius);
    };
    if (!collisionEdgeTree.empty() && collisionEdgeOrder.size() == collisionEdges.size()) {
        const double rx = static_cast<double>(radius) / kScaleX;
        const double ry = static_cast<double>(radius) / kScaleY;
        const double minX = std::min(x0, x1) - rx;
        const double maxX = std::max(x0, x1) + rx;
        const double minY = std::min(y0, y1) - ry;
        const double maxY = std::max(y0, y1) + ry;
        const size_t nodeCount = collisionEdgeTree.size();
        size_t i = 0;
        while (i < nodeCount) {
            const BoxTreeNode& node = collisionEdgeTree[i];
            if (node.minX > maxX || minX > node.maxX || node.minY > maxY || minY > node.maxY) {
                i = static_cast<size_t>(node.next);
                continue;
            }
            if (node.end - node.begin <= kBoxTreeLeafItems) {
                for (uint64_t k = node.begin; k < node.end; ++k) {
                    const uint64_t item = collisionEdgeOrder[k];
                    if (item < collisionEdges.size() && !edgeClear(collisionEdges[item])) {
                        return false;
                    }
                }
            }
            ++i;
        }
        return true;
    }
    for (const CollisionEdge& edge : collisionEdges) {
        if (!edgeClear(edge)) {
            return false;
        }
    }
    return true;
}

bool Level::isGroundAt(float x, float y) const {
    if (cellWidth <= 0 || cellHeight <= 0 || !(x >= 0.0f) || !(y >= 0.0f) || x >= mapExtent(width, cellWidth) ||
        y >= mapExtent(height, cellHeight)) {
        return false;
    }
    const int32_t cellColumn = static_cast<int32_t>(x / static_cast<float>(cellWidth));
    const int32_t cellRow = static_cast<int32_t>(y / static_cast<float>(cellHeight));
    const size_t w = static_cast<size_t>(std::max(width, 0));
    if (width > 0 && height > 0 && cellFlags.size() == w * static_cast<size_t>(height)) {
        const float gx = x / 64.0f;
        const float gy = y / 32.0f;
        const int32_t fx = static_cast<int32_t>(std::floor(gx));
        const int32_t fy = static_cast<int32_t>(std::floor(gy));
        bool found = false;
        float best = 0.0f;
        uint8_t flags = 0;
        for (int32_t r = std::max(fy - 1, 0); r <= std::min(fy + 2, height - 1); ++r) {
            for (int32_t c = std::max(fx - 1, 0); c <= std::min(fx + 2, width - 1); ++c) {
                const uint8_t f = cellFlags[static_cast<size_t>(r) * w + static_cast<size_t>(c)];
                if (f == 0) {
                    continue;
                }
                const float ddx = gx - static_cast<float>(c);
                const float ddy = gy - static_cast<float>(r);
                const float d = ddx * ddx + ddy * ddy;
                if (!found || d < best) {
                    found = true;
                    best = d;
                    flags = f;
                }
            }
        }
        if (!found || best > 1.0f) {
            flags = 0;
        }
        if ((flags & (kTerrainFlagWall | kTerrainFlagObstacle)) != 0) {
            return false;
        }
        if ((flags & kTerrainFlagGround) != 0) {
            return true;
        }
        if ((flags & kTerrainFlagRoof) != 0) {
            return cellValue(0, cellColumn, cellRow) != 0;
        }
    }
    if (cellValue(0, cellColumn, cellRow) == 0) {
        return false;
    }
    for (size_t layer = 2; layer < layers.size(); ++layer) {
        if (cellValue(layer, cellColumn, cellRow) != 0) {
            return false;
        }
    }
    return true;
}

MoveResult Level::sweepCircle(float x, float y, float dx, float dy, float radius, SweepContacts* contacts, bool slide,
                              bool skipWater) const {
    if (contacts != nullptr) {
        contacts->count = 0;
    }
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius) ||
        radius < 0.0f) {
        return {};
    }
    const float length = std::hypot(dx, dy);
    if (!std::isfinite(length) || length > kSweepMaxLength) {
        return {};
    }
    const int32_t steps = std::max(1, static_cast<int32_t>(std::ceil(length / kSweepMaxSubStep)));
    const float stepX = dx / static_cast<float>(steps);
    const float stepY = dy / static_cast<float>(steps);
    float px = x;
    float py = y;
    bool obstructed = false;

    // Each sub-step gathers the edges near it once; every test of the sub-step (the step itself,
    // its bisection, and the slides with theirs) then runs over those few edges instead of walking
    // the tree again. When sliding, the box also holds the slides: a slide is the rest of the step
    // projected on an edge in scaled space, so it is no longer than the step there.
    const bool useTree = edgeTreeUsable(*this);
    const double rx = static_cast<double>(radius) / kScaleX;
    const double ry = static_cast<double>(radius) / kScaleY;
    double reachX = 0.0;
    double reachY = 0.0;
    if (slide) {
        const double scaledStep = std::hypot(stepX * kScaleX, stepY * kScaleY) * 1.001 + 1e-3;
        reachX = scaledStep / kScaleX;
        reachY = scaledStep / kScaleY;
    }
    NearEdges near;
    bool haveNear = false;

    const auto clear = [&](float ax, float ay, float bx, float by) {
        return haveNear ? clearAmong(*this, near, ax, ay, bx, by, radius, skipWater)
                        : isSegmentClear(ax, ay, bx, by, radius, skipWater);
    };
    // Largest fraction in [0, 1] of the move from (ax, ay) by (mx, my) that stays clear.
    const auto bisect = [&](float ax, float ay, float mx, float my) {
        float lo = 0.0f;
        float hi = 1.0f;
        for (int i = 0; i < kSweepBisections; ++i) {
            const float mid = (lo + hi) * 0.5f;
            if (clear(ax, ay, ax + mid * mx, ay + mid * my)) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        return lo;
    };

    for (int32_t step = 0; step < steps; ++step) {
        const float p0x = px;
        const float p0y = py;
        const float endX = p0x + stepX;
        const float endY = p0y + stepY;
        haveNear = useTree && gatherNearEdges(*this, std::min(p0x, endX) - rx - reachX,
                                              std::min(p0y, endY) - ry - reachY, std::max(p0x, endX) + rx + reachX,
                                              std::max(p0y, endY) + ry + reachY, skipWater, near);
        if (clear(p0x, p0y, endX, endY)) {
            px = endX;
            py = endY;
            continue;
        }
        obstructed = true;
        const float lo = bisect(p0x, p0y, stepX, stepY);
        px = p0x + lo * stepX;
        py = p0y + lo * stepY;

        // Visits, in vector order, the edges that block the whole sub-step (water edges skipped
        // when asked); without gathered edges every edge is tested.
        if (haveNear) {
            const SegmentProbe full = makeSegmentProbe(p0x, p0y, endX, endY, radius);
            for (size_t k = 0; k < near.count; ++k) {
                near.blocked[k] = !probeClear(near.probes[k], full);
            }
        }
        const auto forEachBlocking = [&](auto&& visit) {
            if (haveNear) {
                for (size_t k = 0; k < near.count; ++k) {
                    if (near.blocked[k]) {
                        visit(near.probes[k]);
                    }
                }
                return;
            }
            for (size_t i = 0; i < collisionEdges.size(); ++i) {
                const CollisionEdge& edge = collisionEdges[i];
                if (!(skipWater && edge.water) && !collisionEdgeClear(edge, p0x, p0y, endX, endY, radius)) {
                    visit(makeEdgeProbe(edge, i));
                }
            }
        };

        if (contacts != nullptr && !collisionEdges.empty()) {
            const Point p{px * kScaleX, py * kScaleY};
            const Point start{p0x * kScaleX, p0y * kScaleY};
            forEachBlocking([&](const EdgeProbe& edge) {
                const Point e0{edge.ax, edge.ay};
                const Point e1{edge.bx, edge.by};
                const Point q = closestOnSegment(p, e0, e1);
                double nx = q.x - p.x;
                double ny = q.y - p.y;
                const double dist = std::hypot(nx, ny);
                const double d0 = distanceToSegment(start.x, start.y, edge.ax, edge.ay, edge.dx, edge.dy, edge.len);
                if (dist > std::min(static_cast<double>(radius), d0) + kContactSlack) {
                    return;
                }
                if (dist < 1e-9) {
                    nx = -(e1.y - e0.y);
                    ny = e1.x - e0.x;
                    if (nx * (stepX * kScaleX) + ny * (stepY * kScaleY) < 0.0) {
                        nx = -nx;
                        ny = -ny;
                    }
                    if (std::hypot(nx, ny) < 1e-9) {
                        return;
                    }
                }
                const double n = std::hypot(nx, ny);
                SweepContact contact;
                contact.x = static_cast<float>(q.x / kScaleX);
                contact.y = static_cast<float>(q.y / kScaleY);
                contact.normalU = static_cast<float>((nx + ny) * kInvSqrt2 / n);
                contact.normalV = static_cast<float>((ny - nx) * kInvSqrt2 / n);
                contact.water = edge.water;
                bool duplicate = contacts->count >= kSweepMaxContacts;
                for (uint64_t k = 0; k < contacts->count && !duplicate; ++k) {
                    const SweepContact& other = contacts->contacts[k];
                    duplicate = other.normalU * contact.normalU + other.normalV * contact.normalV > 0.9999f;
                }
                if (!duplicate) {
                    contacts->contacts[contacts->count++] = contact;
                }
            });
        }
        if (!slide) {
            break;
        }

        float bestX = 0.0f;
        float bestY = 0.0f;
        float bestScore = 0.0f;
        forEachBlocking([&](const EdgeProbe& probe) {
            const CollisionEdge& edge = collisionEdges[probe.index];
            const float ex = edge.x1 - edge.x0;
            const float ey = edge.y1 - edge.y0;
            const float ls = ey * ey * kScaleY2 + ex * ex * kScaleX2;
            if (ls == 0.0f) {
                return;
            }
            const float k = ((ey * stepY) * kScaleY2 + (stepX * ex) * kScaleX2) * (1.0f - lo) / ls;
            float sx = k * ex;
            float sy = k * ey;
            if (!clear(px, py, px + sx, py + sy)) {
                const float part = bisect(px, py, sx, sy);
                sx *= part;
                sy *= part;
            }
            const float score = stepX * sx + stepY * sy;
            if (score > bestScore) {
                bestScore = score;
                bestX = sx;
                bestY = sy;
            }
        });
        px += bestX;
        py += bestY;
    }
    return {px - x, py - y, obstructed, false};
}

} // namespace kavel
