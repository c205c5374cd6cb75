/*
 * Gives each animated tile layer of the ground its own animation channel and steps those channels
 * over time, queueing sounds on the way. loadTerrain checks the tile data, decodes banks and
 * builds a flat channel list plus an index from grid slot to channel; it stores both at the end,
 * so a failed load leaves them empty. advanceTerrain picks the channels to move and hands them to
 * stepTerrainChannel, which waits out a random start delay, moves the cursor and lets
 * queueTerrainSoundCue add to soundCues. Channels point into decoded banks, so those banks must
 * outlive them.
 */
#include "render/scene/scene_banks.h"
#include "render/scene/scene_renderer.h"
#include "world/infrastructure/actor_pool.h"

#include <algorithm>
#include <limits>
#include <set>

namespace kavel {
namespace {

constexpr float kTerrainCueHeight = 16.0f;
constexpr uint64_t kStartDelayRange = 10000;

bool isAnimatedSource(const NativeTileSource& source) {
    return source.sourceKind == kNativeSourceAnim && (source.flags & kNativeFlagAnimated) != 0;
}

bool isUnbound(const NativeTileSource& source) {
    return source.resolvedPath.empty() || source.animationNumber == 0;
}

std::string invalidSequence(const NativeTileSource& source) {
    return "invalid terrain animation sequence: " + source.resolvedPath;
}

} // namespace

// Returns a half-open range of cells. A negative origin moves the start inwards, less one spare
// column and two spare rows: x = -200 gives 200 / 64 - 1 = 2, y = -200 gives 200 / 32 - 2 = 4.
// With width 640 the columns then end at 10 + 3 + 2 = 15, or at the grid edge if that comes first.
// The sums use 64 bits so that extreme 32-bit values can't overflow.
CellWindow viewCellWindow(const EnemyAnimationView& view, int32_t columns, int32_t rows) {
    const int64_t x = view.x;
    const int64_t y = view.y;
    const int64_t firstColumn = x <= 0 ? std::max<int64_t>(0, -x / 64 - 1) : 0;
    const int64_t firstRow = y <= 0 ? std::max<int64_t>(0, -y / 32 - 2) : 0;
    const int64_t endColumn = std::min<int64_t>(columns, int64_t{view.width} / 64 + 3 + firstColumn);
    const int64_t endRow = std::min<int64_t>(rows, int64_t{view.height} / 32 + 5 + firstRow);
    CellWindow window;
    // The start is capped at the grid size and the end is kept from going negative, so a view past
    // the grid gives an empty window.
    window.firstColumn = static_cast<int32_t>(std::min<int64_t>(firstColumn, columns));
    window.firstRow = static_cast<int32_t>(std::min<int64_t>(firstRow, rows));
    window.endColumn = static_cast<int32_t>(std::max<int64_t>(endColumn, 0));
    window.endRow = static_cast<int32_t>(std::max<int64_t>(endRow, 0));
    return window;
}

// The random state is a copy, so the caller's own doesn't move. Delays depend on the order of
// draws: first one per animated source, then one per channel by column, row and layer. Reordering
// these loops gives the tiles other delays.
bool SceneRenderer::loadTerrain(const NativeTileSections& tiles, std::string& error, NativeRandomState random) {
    if (!terrainChannels.empty() || !terrainChannelIndex.empty()) {
        error = "terrain renderer must be cleared before reload";
        return false;
    }
    if (tiles.width < 0 || tiles.height < 0 ||
        tiles.cells.size() != static_cast<uint64_t>(tiles.width) * static_cast<uint64_t>(tiles.height)) {
        error = "invalid terrain render grid";
        return false;
    }

    // Requests: every sequence a tile plays, so that a bank shared with an object decodes it too.
    std::set<std::string> expand;
    for (const NativeTileSource& source : tiles.sources) {
        if (isUnbound(source) || source.animationNumber > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
            continue;
        }
        const std::string key = normalizeResourcePath(source.resolvedPath);
        BankUse& use = bankPlan[key];
        const bool added = use.sequences.insert(static_cast<int32_t>(source.animationNumber)).second;
        // A bank is decoded again if it is already loaded and has just gained a sequence; a
        // whole-bank plan has nothing to gain.
        if (added && !use.wholeBank && banks.contains(key)) {
            expand.insert(key);
        }
    }
    for (const std::string& key : expand) {
        SceneBank& bank = banks.at(key);
        bank.sequenceBounds.clear();
        if (!decodeBank(key, bank.animation)) {
            error = "cannot expand shared terrain bank: " + key;
            return false;
        }
        // Textures run parallel to the images: existing entries stay, new images start at 0.
        bank.textures.resize(bank.animation.images.size(), 0);
    }

    // Every animated tile is checked, and takes its draw, whether or not a cell shows it: its bank
    // first (a tile without a path has none), then its sequence (0 is none).
    for (const NativeTileSource& source : tiles.sources) {
        if (!isAnimatedSource(source)) {
            continue;
        }
        const SceneBank* bank = findOrDecodeBank(*this, source.resolvedPath);
        if (bank == nullptr) {
            error = "cannot decode terrain animation: " + source.resolvedPath;
            return false;
        }
        if (bankSequence(bank, source.animationNumber) == nullptr) {
            error = invalidSequence(source);
            return false;
        }
        random.draw();
    }

    std::vector<TerrainChannel> built;
    std::vector<uint64_t> index(tiles.cells.size() * kNativeTileSlots, kNoChannel);
    for (int32_t column = 0; column < tiles.width; ++column) {
        for (int32_t row = 0; row < tiles.height; ++row) {
            for (uint32_t layer = 0; layer < kNativeTileSlots; ++layer) {
                const uint16_t object = tiles.sourceAt(column, row, layer);
                const NativeTileSource* source = tiles.source(object);
                if (source == nullptr || !isAnimatedSource(*source)) {
                    continue;
                }
                if (!addTerrainChannel(tiles, static_cast<uint32_t>(column), static_cast<uint32_t>(row), layer,
                                       object, random, built, index, error)) {
                    return false;
                }
            }
        }
    }
    terrainChannels = std::move(built);
    terrainChannelIndex = std::move(index);
    terrainColumns = static_cast<uint32_t>(tiles.width);
    terrainRows = static_cast<uint32_t>(tiles.height);
    terrainClock = 0.0;
    error.clear();
    return true;
}

// Takes its one draw after the checks have passed. On failure neither the list nor the index has
// changed, though a bank may have been decoded.
bool SceneRenderer::addTerrainChannel(const NativeTileSections& tiles, uint32_t column, uint32_t row, uint32_t layer,
                                      uint16_t animation, NativeRandomState& random, std::vector<TerrainChannel>& out,
                                      std::vector<uint64_t>& index, std::string& error) {
    const NativeTileSource* source = tiles.source(animation);
    if (source == nullptr || isUnbound(*source)) {
        error = "unbound terrain animation";
        return false;
    }
    const SceneBank* bank = findOrDecodeBank(*this, source->resolvedPath);
    if (bank == nullptr) {
        error = "cannot decode terrain animation: " + source->resolvedPath;
        return false;
    }
    const GafSequence* sequence = bankSequence(bank, source->animationNumber);
    if (sequence == nullptr || sequence->steps.empty()) {
        error = invalidSequence(*source);
        return false;
    }
    const uint32_t p = random.draw();
    TerrainChannel channel;
    channel.column = column;
    channel.row = row;
    channel.layer = layer;
    channel.animation = animation;
    channel.bank = &bank->animation;
    channel.sequence = source->animationNumber;
    channel.kind = source->terrainKind;
    // Scales a 32-bit draw to 0..9999 without a modulo: p = 0x80000000 gives 2^31 * 10000 / 2^32 =
    // 5000.
    channel.startDelay = static_cast<uint32_t>((uint64_t{p} * kStartDelayRange) >> 32);
    if (sequence->steps.size() == 1) {
        // A single step shows, finished: there is no second one to start from.
        finishAnimationCursor(channel.cursor, *sequence);
    } else {
        startAnimationCursorFromSecond(channel.cursor, *sequence);
    }
    // Row-major, as advanceTerrain looks it up, although channels are created column by column.
    // With width 10, row 2 and column 3 give cell 23, which is multiplied by the slots per cell
    // before the layer is added.
    const uint64_t slot = (uint64_t{row} * static_cast<uint64_t>(tiles.width) + column) * kNativeTileSlots + layer;
    if (slot < index.size()) {
        index[slot] = out.size();
    }
    out.push_back(channel);
    return true;
}

void SceneRenderer::stepTerrainChannel(double ms, TerrainChannel& channel) {
    // Equality holds the channel back too, so even a delay of 0 waits until the clock has left 0.
    if (static_cast<double>(channel.startDelay) >= terrainClock) {
        return;
    }
    const GafSequence* sequence = bankSequence(channel.bank, channel.sequence);
    if (sequence == nullptr) {
        return;
    }
    const std::pair<float, float> position{static_cast<float>(channel.column) * 64.0f,
                                           static_cast<float>(channel.row) * 32.0f};
    // A channel that has sounded before reports itself as running while its current step outlasts
    // this tick. These cues don't count towards the limit on start cues.
    if (channel.cueId != 0 && (channel.cursor.flags & kCursorFinished) == 0 && channel.cursor.timeLeft > ms) {
        SceneSoundCue cue;
        cue.owner = kSceneCueTerrainOwner;
        cue.kind = kSceneCueRunning;
        cue.emitter = channel.cueId;
        cue.x = position.first;
        cue.y = position.second;
        cue.height = kTerrainCueHeight;
        cue.positioned = 1;
        soundCues.push_back(std::move(cue));
    }
    advanceAnimationCursor(channel.cursor, *sequence, ms, false,
                           [this, &channel, position](const GafSubframe& step) {
                               queueTerrainSoundCue(channel, position, step);
                           });
}

void SceneRenderer::queueTerrainSoundCue(TerrainChannel& channel, std::pair<float, float> position,
                                         const GafSubframe& step) {
    const uint32_t sound = gafStepSound(step);
    // A start cue over the limit is dropped, not postponed, and uses up no emitter id.
    if (sound == 0 || cueCount >= kMaxStartCuesPerTake) {
        return;
    }
    const std::string* key = bankKeyOf(*this, channel.bank);
    if (key == nullptr) {
        return;
    }
    // The id is taken at the channel's first start cue and then kept, so later cues name the same
    // emitter. Zero means no id, hence the counter skips it.
    if (channel.cueId == 0) {
        if (nextCueId == 0) {
            nextCueId = 1;
        }
        channel.cueId = nextCueId++;
    }
    SceneSoundCue cue;
    cue.owner = kSceneCueTerrainOwner;
    cue.bankName = *key;
    cue.sound = static_cast<int32_t>(sound);
    cue.kind = kSceneCueStart;
    cue.emitter = channel.cueId;
    cue.x = position.first;
    cue.y = position.second;
    cue.height = kTerrainCueHeight;
    cue.positioned = 1;
    cue.loop = (step.flags & kGafStepLoop) != 0 ? 1 : 0;
    soundCues.push_back(std::move(cue));
    ++cueCount;
}

// Channels outside the window aren't stepped, so their cursors stand still until the view reaches
// them.
void SceneRenderer::advanceTerrain(double ms, const EnemyAnimationView& phaseView) {
    if (!groundDetails || phaseView.freeze != 0) {
        return;
    }
    // This path runs in build order, the window path row by row from the highest layer down. The
    // order decides which start cues still fit under the limit.
    if (phaseView.allActors != 0) {
        for (TerrainChannel& channel : terrainChannels) {
            stepTerrainChannel(ms, channel);
        }
        return;
    }
    const CellWindow window =
        viewCellWindow(phaseView, static_cast<int32_t>(terrainColumns), static_cast<int32_t>(terrainRows));
    for (int32_t row = window.firstRow; row < window.endRow; ++row) {
        for (int32_t column = window.firstColumn; column < window.endColumn; ++column) {
            const uint64_t cell = uint64_t(row) * terrainColumns + uint64_t(column);
            for (size_t layer = kNativeTileSlots; layer-- > 0;) {
                const uint64_t slot = cell * kNativeTileSlots + layer;
                if (slot >= terrainChannelIndex.size()) {
                    continue;
                }
                const uint64_t channel = terrainChannelIndex[slot];
                // Empty slots have no test of their own: kNoChannel is dropped here because it
                // lies above the channel count.
                if (channel < terrainChannels.size()) {
                    stepTerrainChannel(ms, terrainChannels[channel]);
                }
            }
        }
    }
}

} // namespace kavel
