#pragma once

// The targets of guided missiles: the actors that could be aimed at, the pick at launch (nearest in
// cells within the line of fire) and the pick in flight (within sensor range and vision angle).

#include "content/content_model.h"
#include "world/records/actor_state.h"
#include "world/infrastructure/cell_grids.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kavel {

struct MissileTargetCandidate {
    uint64_t actor = 0;
    int32_t classIndex = 0;
    float x = 0.0f;
    float y = 0.0f;
    int32_t column = 0;
    int32_t row = 0;
    bool alive = true;
    bool enemy = false;
    bool targetable = false; // not an effect, item, lift or gate
    bool listed = true;
    bool visible = true; // not both hidden flags of its object
    int32_t reappearance = 0;
    float anchorU = 0.0f;
    float anchorV = 0.0f;
    bool anchorValid = false;
};

struct MissileLaunchQuery {
    float x = 0.0f;
    float y = 0.0f;
    int32_t column = 0;
    int32_t row = 0;
    int32_t direction = 0; // 0..23
    int32_t levelWidth = 0; // tiles
    int32_t levelHeight = 0;
    int32_t range = 20; // cells
    bool isPlayer = false;
    bool enabled = true;
    std::optional<int32_t> classFilter;
};

struct MissileSensorQuery {
    float x = 0.0f;
    float y = 0.0f;
    int32_t column = 0;
    int32_t row = 0;
    int32_t direction = 0; // 0..23
    int32_t levelWidth = 0;
    int32_t levelHeight = 0;
    int32_t sensorRange = 0; // navigation units
    int32_t visionAngle = 360; // degrees
    std::optional<int32_t> classFilter;
    NativeNavPoint point; // used only when pointValid
    bool pointValid = false;
};

// The live actors of the cell grid, cell by cell, that pass the class filter and are neither
// vanishing effects nor recyclable pooled slots.
std::vector<MissileTargetCandidate> collectMissileTargets(const SceneContent& content,
                                                          const std::vector<ActorState>& actors,
                                                          const ActorCellGrid& cells,
                                                          std::optional<int32_t> classFilter);

std::optional<uint64_t> pickLaunchTarget(const MissileLaunchQuery& query,
                                         const std::vector<MissileTargetCandidate>& candidates);

std::optional<uint64_t> pickSensorTarget(const MissileSensorQuery& query,
                                         const std::vector<MissileTargetCandidate>& candidates);

} // namespace kavel
