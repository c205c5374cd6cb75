#pragma once

// Walls as segments in world pixels, the box trees over the terrain's walls, and the results of the
// terrain queries (Level::isSegmentClear, Level::isGroundAt, Level::sweepCircle live in collision.cpp).

#include <array>
#include <cstddef>
#include <cstdint>

namespace kavel {

struct Level;

// World pixels scaled by these are a space in which the isometric grid is square.
inline constexpr double kScaleX = 0.7905694150420949; // sqrt(5/8)
inline constexpr double kScaleY = 1.5811388300841898; // sqrt(5/2)
inline constexpr size_t kBoxTreeLeafItems = 8;
inline constexpr size_t kSweepMaxContacts = 4;
inline constexpr float kSweepMaxLength = 65536.0f;
inline constexpr float kSweepMaxSubStep = 2.0f;
inline constexpr int kSweepBisections = 16;

// One wall in world pixels.
struct CollisionEdge {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    bool water = false;
};

// A node of a box tree stored in pre-order; `next` skips the node's whole subtree.
struct BoxTreeNode {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
    uint64_t begin = 0;
    uint64_t end = 0;
    uint64_t next = 0;
};

struct MoveResult {
    float dx = 0.0f;
    float dy = 0.0f;
    bool obstructed = false;
    bool consumed = false;
};

struct SweepContact {
    float x = 0.0f;
    float y = 0.0f;
    float normalU = 0.0f; // navigation space, from the circle's centre toward the wall
    float normalV = 0.0f;
    bool water = false;
};

struct SweepContacts {
    std::array<SweepContact, kSweepMaxContacts> contacts{};
    uint64_t count = 0;
};

// Rebuild one tree and its order vector from the level's walls.
void buildTerrainBoxTree(Level& level);
// Leaves the tree empty (order still filled) when an edge coordinate is not finite.
void buildCollisionEdgeTree(Level& level);

// True when a circle of radius (scaled space) moving from (x0, y0) to (x1, y1) does not cross the edge.
bool collisionEdgeClear(const CollisionEdge& edge, float x0, float y0, float x1, float y1, float radius);
// All in scaled space.
double pointSegmentDistance(double px, double py, double ax, double ay, double bx, double by);

} // namespace kavel
