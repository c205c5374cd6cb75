/*
 * Sorts actors and projectiles into map cells, as linked lists with one head per cell and a next
 * link per entity. updateActorCell and updateProjectileCell derive the cell from the position and
 * relink when it changes, drawing stamps from the shared counter cellStamp. The grid must first be
 * sized by rebuildActorCellGrid, because actor updates are ignored while its size differs from the
 * level's. Present actors without a cell are gathered in presentWithoutCell, next to the largest
 * body size.
 */
#include "world/game_world.h"

#include "content/level.h"

#include <algorithm>
#include <cmath>

namespace kavel {

namespace {

bool hasCell(const ActorCellGrid& grid, uint64_t actor) {
    return actor < grid.cellOf.size() && grid.cellOf[actor] != kNoIndex;
}

} // namespace

// A cell is 64 wide and 32 high, and cells are numbered down each column. With a height of 10, the
// point (130, 70) is in column 2, row 2, which is cell 22. NaN, negative and outside positions are
// turned away before the casts, which would be undefined for values that do not fit.
uint64_t cellIndexAt(const ActorCellGrid& grid, float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y) || x < 0.0f || y < 0.0f) {
        return kNoIndex;
    }
    // Computed in double, where these products are exact; a float would round the edge of a very
    // large grid.
    const double right = static_cast<double>(grid.width) * 64.0;
    const double bottom = static_cast<double>(grid.height) * 32.0;
    if (static_cast<double>(x) >= right || static_cast<double>(y) >= bottom) {
        return kNoIndex;
    }
    const uint32_t column = static_cast<uint32_t>(x) / 64u;
    const uint32_t row = static_cast<uint32_t>(y) / 32u;
    return static_cast<uint64_t>(grid.height) * column + row;
}

// A cell outside the grid means removal. A new entry goes to the head, so a cell lists its newest
// actor first, and an actor that stays in its cell keeps its place and stamp.
void ActorCellGrid::moveActor(uint64_t actor, uint64_t cell, std::optional<uint64_t> stamp) {
    if (actor == kNoIndex) {
        return;
    }
    if (actor >= cellOf.size()) {
        cellOf.resize(actor + 1, kNoIndex);
        nextInCell.resize(actor + 1, kNoIndex);
        stampOf.resize(actor + 1, 0);
    }
    const uint64_t target = cell < cellHeads.size() ? cell : kNoIndex;
    const uint64_t old = cellOf[actor];
    if (old == target) {
        return;
    }
    if (old != kNoIndex) {
        if (old < cellHeads.size()) {
            // link is the place that points at the current entry, be it the head or a neighbour's
            // next, so first and later entries are unlinked by the same write.
            uint64_t* link = &cellHeads[old];
            // Bounded by the actor table, so a damaged list cannot make the walk endless.
            for (uint64_t steps = 0; *link != kNoIndex && *link != actor && steps <= nextInCell.size(); ++steps) {
                if (*link >= nextInCell.size()) {
                    link = nullptr;
                    break;
                }
                link = &nextInCell[*link];
            }
            if (link != nullptr && *link == actor) {
                *link = nextInCell[actor];
            }
        }
        nextInCell[actor] = kNoIndex;
        cellOf[actor] = kNoIndex;
        stampOf[actor] = 0;
    }
    if (target != kNoIndex) {
        nextInCell[actor] = cellHeads[target];
        cellHeads[target] = actor;
        cellOf[actor] = target;
        // A given stamp wins, and nextStamp moves past it: from 5, a stamp of 9 leads to 10, while
        // no stamp uses 5 and leads to 6.
        stampOf[actor] = stamp.value_or(nextStamp);
        nextStamp = std::max(nextStamp, stampOf[actor] + 1);
    }
}

void unlinkProjectileFromCells(BareAmmoCells& cells, uint64_t id) {
    const auto entry = cells.links.find(id);
    if (entry == cells.links.end()) {
        return;
    }
    const uint64_t cell = entry->second.cell;
    if (cell < cells.cellHeads.size()) {
        uint64_t* link = &cells.cellHeads[cell];
        for (uint64_t steps = 0; *link != kNoIndex && *link != id; ++steps) {
            const auto next = cells.links.find(*link);
            if (next == cells.links.end() || steps > cells.links.size()) {
                return;
            }
            link = &next->second.next;
        }
        if (*link == id) {
            *link = entry->second.next;
        }
    }
    // Erased last, because the write above reads the successor from this entry.
    cells.links.erase(id);
}

void GameWorld::updateActorCell(uint64_t actor, bool markDirty) {
    if (markDirty) {
        markActorDirty(actor);
    }
    if (content == nullptr || level == nullptr || actor >= actors.size() || actor >= content->objects.size() ||
        cells.width != level->width || cells.height != level->height) {
        return;
    }
    const ActorState& state = actors[actor];
    uint64_t cell = kNoIndex;
    // Held actors, and dead ones without a running timer, belong to no cell and are taken out of
    // the grid.
    if (!state.isHeld && (state.alive || state.itemTimerMs >= 0.0f)) {
        const ContentPosition& position = content->objects[actor].position;
        cell = cellIndexAt(cells, position.x, position.y);
    }
    // An actor beyond the table goes on to moveActor even without a cell, which enlarges the
    // tables for it.
    if (!(actor < cells.cellOf.size() && cells.cellOf[actor] == cell)) {
        std::optional<uint64_t> stamp;
        // A stamp is drawn only on entering a cell, so leaving the grid uses none up.
        if (cell != kNoIndex) {
            stamp = cellStamp++;
        }
        cells.moveActor(actor, cell, stamp);
    }
    // Also when the cell stays: a relisting is where a generator's solid flag is taken up.
    updateBirthCandidate(actor);
    // After the relisting, so that an actor that just left the grid is found without a cell.
    if (ticking && cell == kNoIndex) {
        trackActorExtent(actor);
    }
}

// The sizes are set before the loop because updateActorCell compares them with the level. Actors
// are entered by rising index at the head, so 3 and 8 in one cell are listed as 8, 3. The
// projectile lists are just emptied, and updateProjectileCell fills them again.
void GameWorld::rebuildActorCellGrid() {
    const int32_t width = level != nullptr ? std::max(level->width, 0) : 0;
    const int32_t height = level != nullptr ? std::max(level->height, 0) : 0;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    birthCandidates.valid = false;
    cells.width = width;
    cells.height = height;
    cells.cellHeads.assign(count, kNoIndex);
    cells.nextInCell.clear();
    cells.cellOf.clear();
    cells.stampOf.clear();
    cells.nextStamp = 1;
    ammoCells.width = width;
    ammoCells.height = height;
    ammoCells.cellHeads.assign(count, kNoIndex);
    ammoCells.links.clear();
    for (uint64_t actor = 0; actor < actors.size(); ++actor) {
        updateActorCell(actor, true);
    }
}

void GameWorld::updateProjectileCell(const Projectile& projectile) {
    if (!projectile.navAnchor || projectile.id == 0) {
        return;
    }
    // When the actor grid has another size, the old cell numbers mean nothing, so all projectile
    // links are dropped.
    if (ammoCells.width != cells.width || ammoCells.height != cells.height ||
        ammoCells.cellHeads.size() != cells.cellHeads.size()) {
        ammoCells.width = cells.width;
        ammoCells.height = cells.height;
        ammoCells.cellHeads.assign(cells.cellHeads.size(), kNoIndex);
        ammoCells.links.clear();
    }
    // A projectile that is no longer live has no cell, so the same road that moves one also
    // removes it.
    const uint64_t cell = projectile.live ? cellIndexAt(cells, projectile.x, projectile.y) : kNoIndex;
    const auto existing = ammoCells.links.find(projectile.id);
    if (existing != ammoCells.links.end() && existing->second.cell == cell) {
        return;
    }
    uint64_t stamp = 0;
    if (cell != kNoIndex) {
        stamp = cellStamp++;
    }
    unlinkProjectileFromCells(ammoCells, projectile.id);
    if (cell == kNoIndex || cell >= ammoCells.cellHeads.size()) {
        return;
    }
    // The old head is stored as the successor before the head is replaced; the other way round the
    // projectile would link to itself.
    ammoCells.links[projectile.id] = AmmoCellLink{ammoCells.cellHeads[cell], stamp, cell};
    ammoCells.cellHeads[cell] = projectile.id;
}

// Between refreshes the largest size can only grow, and an actor that gains a cell stays in
// presentWithoutCell until refreshPresentActors.
void GameWorld::trackActorExtent(uint64_t actor) {
    if (actor >= actors.size()) {
        return;
    }
    largestBodySize = std::max(largestBodySize, actors[actor].bodySize);
    if (!hasCell(cells, actor) &&
        std::find(presentWithoutCell.begin(), presentWithoutCell.end(), actor) == presentWithoutCell.end()) {
        presentWithoutCell.push_back(actor);
    }
}

void GameWorld::refreshPresentActors() {
    largestBodySize = 0.0f;
    presenceCount = actors.size();
    presence.assign(actors.size(), 0);
    presentWithoutCell.clear();
    for (uint64_t i = 0; i < actors.size(); ++i) {
        ActorState& actor = actors[i];
        // Cleared before the presence test, so absent actors are reset too.
        actor.hitResolved = false;
        // Being invisible excludes just effect bodies and recyclable actors; another living actor
        // counts as present unseen.
        const bool present =
            (actor.alive || actor.itemTimerMs >= 0.0f) && (actor.visible || !(actor.effectBody || actor.recyclable));
        if (!present) {
            continue;
        }
        presence[i] = 1;
        largestBodySize = std::max(largestBodySize, actor.bodySize);
        if (!hasCell(cells, i)) {
            presentWithoutCell.push_back(i);
        }
    }
}

// The maps hold positions in projectiles, so they must be rebuilt after that vector is reordered.
// For a shared carrier the last record wins, and for a shared id the first.
void GameWorld::rebuildProjectileMaps() {
    projectileIds.clear();
    carriedProjectiles.clear();
    for (uint64_t i = 0; i < projectiles.size(); ++i) {
        const Projectile& projectile = projectiles[i];
        if (projectile.carrier) {
            carriedProjectiles[*projectile.carrier] = i;
        } else if (projectile.live && projectile.navAnchor && projectile.id != 0) {
            projectileIds.emplace(projectile.id, i);
        }
    }
}

} // namespace kavel
