// The birth place test's own view of the actor grid: each cell's actors in the grid's order, less
// the generators waiting unseen. Breeding generators leave a growing stack of such bodies on the
// birth place; walking it on every birth made a tick's cost grow with the square of its births.

#include "world/game_world.h"

#include <algorithm>

namespace kavel {

namespace {

// A generator out of its birth phase is not solid, and only its own birth cycle, a rebuilt actor or
// a relisting makes it solid again; all three reach updateBirthCandidate or a rebuild. Lifts, gates
// and the player have their solid flag set by other steps, so they always stay listed.
bool isWaitingGenerator(const GameWorld& world, uint64_t actor) {
    const ActorState& state = world.actors[actor];
    return !state.generatorEntries.empty() && !state.lift && !state.gate && !state.visible && actor != world.player;
}

void growTo(BirthCandidateCells& lists, uint64_t count) {
    if (lists.next.size() < count) {
        lists.next.resize(count, kNoIndex);
        lists.cellOf.resize(count, kNoIndex);
    }
}

// Unlinks the actor from the list of its recorded cell; false when the lists do not hold it where
// they say, which only a damaged index can do.
bool unlinkCandidate(BirthCandidateCells& lists, uint64_t actor) {
    const uint64_t cell = lists.cellOf[actor];
    if (cell >= lists.heads.size()) {
        return false;
    }
    uint64_t* link = &lists.heads[cell];
    for (uint64_t steps = 0; *link != actor; ++steps) {
        if (*link >= lists.next.size() || steps > lists.next.size()) {
            return false;
        }
        link = &lists.next[*link];
    }
    *link = lists.next[actor];
    lists.next[actor] = kNoIndex;
    lists.cellOf[actor] = kNoIndex;
    return true;
}

} // namespace

void GameWorld::rebuildBirthCandidates() {
    BirthCandidateCells& lists = birthCandidates;
    lists.heads.assign(cells.cellHeads.size(), kNoIndex);
    lists.next.assign(std::max<size_t>(actors.size(), cells.nextInCell.size()), kNoIndex);
    lists.cellOf.assign(lists.next.size(), kNoIndex);
    lists.valid = true;
    for (uint64_t cell = 0; cell < cells.cellHeads.size(); ++cell) {
        uint64_t* tail = &lists.heads[cell];
        uint64_t steps = 0;
        for (uint64_t b = cells.cellHeads[cell]; b != kNoIndex && b < cells.nextInCell.size(); b = cells.nextInCell[b]) {
            // Bounded like the grid's own walks, so a damaged list cannot make this endless.
            if (++steps > cells.nextInCell.size()) {
                break;
            }
            if (b < actors.size() && isWaitingGenerator(*this, b)) {
                continue;
            }
            if (b < lists.cellOf.size() && lists.cellOf[b] == kNoIndex) {
                *tail = b;
                lists.cellOf[b] = cell;
                tail = &lists.next[b];
            }
        }
    }
}

void GameWorld::updateBirthCandidate(uint64_t actor) {
    BirthCandidateCells& lists = birthCandidates;
    if (!lists.valid || actor >= actors.size()) {
        return;
    }
    if (lists.heads.size() != cells.cellHeads.size()) {
        lists.valid = false;
        return;
    }
    growTo(lists, actor + 1);
    const uint64_t cell = actor < cells.cellOf.size() ? cells.cellOf[actor] : kNoIndex;
    const uint64_t wanted = cell < lists.heads.size() && !isWaitingGenerator(*this, actor) ? cell : kNoIndex;
    if (lists.cellOf[actor] == wanted) {
        return;
    }
    if (lists.cellOf[actor] != kNoIndex && !unlinkCandidate(lists, actor)) {
        lists.valid = false;
        return;
    }
    if (wanted == kNoIndex) {
        return;
    }
    // The grid lists a cell newest first by stamp; the candidate goes where that order puts it,
    // usually at the front.
    const uint64_t stamp = actor < cells.stampOf.size() ? cells.stampOf[actor] : 0;
    uint64_t* link = &lists.heads[wanted];
    for (uint64_t steps = 0; *link != kNoIndex; ++steps) {
        const uint64_t other = *link;
        if (other >= lists.next.size() || steps > lists.next.size()) {
            lists.valid = false;
            return;
        }
        const uint64_t otherStamp = other < cells.stampOf.size() ? cells.stampOf[other] : 0;
        if (otherStamp < stamp) {
            break;
        }
        link = &lists.next[other];
    }
    lists.next[actor] = *link;
    *link = actor;
    lists.cellOf[actor] = wanted;
}

} // namespace kavel
