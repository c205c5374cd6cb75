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

// Pre-order build over order[begin, end); recursion depth is log2 of the item count.
void buildNode(std::vector<BoxTreeNode>& tree, std::vector<uint64_t>& order, const std::vector<ItemBounds>& bounds,
               uint64_t begin, uint64_t end) {
    BoxTreeNode node;
    node.minX = std::numeric_limits<float>::infinity();
    node.minY = std::numeric_limits<float>::infinity();
    node.maxX = -std::numeric_limits<float>::infinity();
    node.maxY = -std::numeric_limits<float>::infinity();
    for (uint64_t i = begin; i < end; ++i) {
        const ItemBounds& b = bounds[order[i]];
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
        const auto key = [&](uint64_t item) {
            const ItemBounds& b = bounds[item];
            return splitX ? static_cast<double>(b.minX) + static_cast<double>(b.maxX)
                          : static_cast<double>(b.minY) + static_cast<double>(b.maxY);
        };
        const uint64_t mid = begin + (end - begin) / 2;
        const auto first = order.begin() + static_cast<std::ptrdiff_t>(begin);
        std::nth_element(first, order.begin() + static_cast<std::ptrdiff_t>(mid),
                         order.begin() + static_cast<std::ptrdiff_t>(end),
                         [&](uint64_t a, uint64_t b) { return key(a) < key(b); });
        buildNode(tree, order, bounds, begin, mid);
        buildNode(tree, order, bounds, mid, end);
    }
    tree[self].next = tree.size();
}

void buildTree(std::vector<BoxTreeNode>& tree, std::vector<uint64_t>& order, const std::vector<ItemBounds>& bounds) {
    if (order.empty()) {
        return;
    }
    buildNode(tree, order, bounds, 0, order.size());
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

// Edges that a circle moving from (x0, y0) to (x1, y1) may touch, in vector order. Every other edge
// passes the box test at the start of collisionEdgeClear, so skipping it changes nothing. Returns
// false (use every edge) when the tree is unusable or more edges are near than the buffer holds.
constexpr size_t kNearEdgeCapacity = 256;
struct NearEdges {
    std::array<uint64_t, kNearEdgeCapacity> items;
    size_t count = 0;
};

bool gatherNearEdges(const Level& level, float x0, float y0, float x1, float y1, float radius, NearEdges& out) {
    out.count = 0;
    const std::vector<BoxTreeNode>& tree = level.collisionEdgeTree;
    if (tree.empty() || level.collisionEdgeOrder.size() != level.collisionEdges.size()) {
        return false;
    }
    const double rx = static_cast<double>(radius) / kScaleX;
    const double ry = static_cast<double>(radius) / kScaleY;
    const double minX = std::min(x0, x1) - rx;
    const double maxX = std::max(x0, x1) + rx;
    const double minY = std::min(y0, y1) - ry;
    const double maxY = std::max(y0, y1) + ry;
    size_t i = 0;
    while (i < tree.size()) {
        const BoxTreeNode& node = tree[i];
        if (node.minX > maxX || minX > node.maxX || node.minY > maxY || minY > node.maxY) {
            i = static_cast<size_t>(node.next);
            continue;
        }
        if (node.end - node.begin <= kBoxTreeLeafItems) {
            for (uint64_t k = node.begin; k < node.end; ++k) {
                if (out.count == kNearEdgeCapacity) {
                    return false;
                }
                out.items[out.count++] = level.collisionEdgeOrder[k];
            }
        }
        ++i;
    }
    std::sort(out.items.begin(), out.items.begin() + static_cast<std::ptrdiff_t>(out.count));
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
    const Point q = closestOnSegment({px, py}, {ax, ay}, {bx, by});
    return std::hypot(px - q.x, py - q.y);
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
    NearEdges nearEdges;

    // Largest fraction in [0, 1] of the move from (ax, ay) by (mx, my) that stays clear.
    const auto bisect = [&](float ax, float ay, float mx, float my) {
        float lo = 0.0f;
        float hi = 1.0f;
        for (int i = 0; i < kSweepBisections; ++i) {
            const float mid = (lo + hi) * 0.5f;
            if (isSegmentClear(ax, ay, ax + mid * mx, ay + mid * my, radius, skipWater)) {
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
        if (isSegmentClear(p0x, p0y, p0x + stepX, p0y + stepY, radius, skipWater)) {
            px = p0x + stepX;
            py = p0y + stepY;
            continue;
        }
        obstructed = true;
        const float lo = bisect(p0x, p0y, stepX, stepY);
        px = p0x + lo * stepX;
        py = p0y + lo * stepY;

        // Both passes below visit only the edges near this sub-step, in vector order.
        const bool near = gatherNearEdges(*this, p0x, p0y, p0x + stepX, p0y + stepY, radius, nearEdges);
        const size_t candidates = near ? nearEdges.count : collisionEdges.size();
        const auto candidate = [&](size_t k) -> const CollisionEdge& {
            return collisionEdges[near ? nearEdges.items[k] : k];
        };

        if (contacts != nullptr && !collisionEdges.empty()) {
            const Point p{px * kScaleX, py * kScaleY};
            const Point start{p0x * kScaleX, p0y * kScaleY};
            for (size_t c = 0; c < candidates; ++c) {
                const CollisionEdge& edge = candidate(c);
                if ((skipWater && edge.water) || collisionEdgeClear(edge, p0x, p0y, p0x + stepX, p0y + stepY, radius)) {
                    continue;
                }
                const Point e0{edge.x0 * kScaleX, edge.y0 * kScaleY};
                const Point e1{edge.x1 * kScaleX, edge.y1 * kScaleY};
                const Point q = closestOnSegment(p, e0, e1);
                double nx = q.x - p.x;
                double ny = q.y - p.y;
                const double dist = std::hypot(nx, ny);
                const double d0 = pointSegmentDistance(start.x, start.y, e0.x, e0.y, e1.x, e1.y);
                if (dist > std::min(static_cast<double>(radius), d0) + kContactSlack) {
                    continue;
                }
                if (dist < 1e-9) {
                    nx = -(e1.y - e0.y);
                    ny = e1.x - e0.x;
                    if (nx * (stepX * kScaleX) + ny * (stepY * kScaleY) < 0.0) {
                        nx = -nx;
                        ny = -ny;
                    }
                    if (std::hypot(nx, ny) < 1e-9) {
                        continue;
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
            }
        }
        if (!slide) {
            break;
        }

        float bestX = 0.0f;
        float bestY = 0.0f;
        float bestScore = 0.0f;
        for (size_t c = 0; c < candidates; ++c) {
            const CollisionEdge& edge = candidate(c);
            if ((skipWater && edge.water) || collisionEdgeClear(edge, p0x, p0y, p0x + stepX, p0y + stepY, radius)) {
                continue;
            }
            const float ex = edge.x1 - edge.x0;
            const float ey = edge.y1 - edge.y0;
            const float ls = ey * ey * kScaleY2 + ex * ex * kScaleX2;
            if (ls == 0.0f) {
                continue;
            }
            const float k = ((ey * stepY) * kScaleY2 + (stepX * ex) * kScaleX2) * (1.0f - lo) / ls;
            float sx = k * ex;
            float sy = k * ey;
            if (!isSegmentClear(px, py, px + sx, py + sy, radius, skipWater)) {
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
        }
        px += bestX;
        py += bestY;
    }
    return {px - x, py - y, obstructed, false};
}

} // namespace kavel
