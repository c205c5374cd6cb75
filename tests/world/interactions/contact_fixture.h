#pragma once

// A world for the contact tests: bodies placed by their navigation-space point, terrain boxes given
// in navigation space, and the navigation graph built over them.

#include "world/interactions/contact_engine.h"
#include "world/infrastructure/nav_obstacle_sync.h"

#include "world_fixture.h"

#include <string>
#include <vector>

namespace kavel {

// The pixel position of a navigation point.
inline ContentPosition pixelOf(float u, float v) {
    const Vec2 p = contactPixelPoint({u, v});
    return {p.x, p.y};
}

inline TextNode sizeStatement(float size) { return textAssign("Bounding-box-size", {formatContentFloat(size)}); }

struct ContactFixture : WorldFixture {
    ContactFixture() {
        level.width = 40;
        level.height = 40;
        set.commonClassFiles["THING"].classes.clear();
        set.addClass("THING", "Hero").statements = {sizeStatement(4.0f)};
    }

    // Adds a class of the category with its statements.
    void addClass(const std::string& category, const std::string& name, std::vector<TextNode> statements) {
        set.addClass(category, name).statements = std::move(statements);
    }

    // An object of the class at the navigation point; returns its object index (objects are
    // numbered in the order they are added, the player first when added first).
    size_t place(const std::string& className, float u, float v, const std::string& behaviour = {}) {
        const ContentPosition at = pixelOf(u, v);
        set.addObject(className, at.x, at.y, behaviour);
        placed.push_back({u, v});
        return set.objects.size() - 1;
    }

    // Anchors every placed body at its exact navigation point, so that no pixel rounding moves it.
    void pinAll() {
        for (size_t i = 0; i < placed.size() && i < world->actors.size(); ++i) {
            world->actors[i].navAnchor =
                NavAnchor{NativeNavPoint{placed[i].x, placed[i].y, kNavNoObject}, content.objects[i].position.x,
                          content.objects[i].position.y};
        }
    }

    // A solid box, a wall segment or a water box of the level, in navigation space.
    void addBox(float u0, float v0, float u1, float v1, bool solid = true, bool water = false) {
        TerrainBox box;
        box.minX = u0;
        box.minY = v0;
        box.maxX = u1;
        box.maxY = v1;
        box.solid = solid;
        box.water = water;
        level.terrainBoxes.push_back(box);
    }

    // Loads the world and builds the graph over every body.
    void loadWithGraph(bool pinned = false) {
        loadOrFail();
        if (pinned) {
            pinAll();
        }
        world->buildNavigationGraph(true);
    }

    std::vector<Vec2> placed;

    uint64_t graphObject(uint64_t actor) const { return world->actorGraphObject.at(actor); }
};

} // namespace kavel
