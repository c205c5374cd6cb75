#pragma once

// The scene's state for one level: its decoded graphics banks, one animation channel per placed
// object, terrain cell and attached effect, their animation through time, the sound cues they start,
// and what goes back to the world (actors whose animation ran out, final animations that ended).
// Everything here is headless except clear and releaseTextures, which delete GL textures.

#include "audio/scene_sound_cue.h"
#include "content/content_file_reader.h"
#include "content/content_model.h"
#include "content/fnv1a.h"
#include "content/gaf.h"
#include "content/gaf_playback.h"
#include "render/scene/attached_effects.h"
#include "render/scene/bank_plan.h"
#include "render/scene/player_heading.h"
#include "render/snapshot/render_snapshot.h"
#include "world/records/actor_state.h"
#include "world/infrastructure/cell_grids.h"
#include "world/records/native_random.h"
#include "world/content_readings/native_tiles.h"
#include "world/records/surprise_state.h"

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavel {

struct ContentPosition;
struct ForegroundTile;
struct Gfx;
struct Level;
struct SceneDrawArgs;
struct SceneFrame;

inline constexpr uint64_t kNoChannel = ~uint64_t{0};
inline constexpr size_t kMaxPendingSubframes = 256;
inline constexpr uint64_t kMaxStartCuesPerTake = 256;
inline constexpr float kChannelFadeMax = 49.0f;
inline constexpr size_t kOrbitSlotCount = 9;
inline constexpr uint32_t kPlayerBodySequence = 25;

// The extent of every step of one sequence, computed on first use by the drawing.
struct SequenceBounds {
    uint8_t computed = 0;
    uint8_t valid = 0;
    uint8_t nonEmpty = 0;
    int32_t minOffsetX = 0;
    int32_t maxOffsetX = 0;
    int32_t minOffsetY = 0;
    int32_t maxOffsetY = 0;
    int32_t minOriginX = 0;
    int32_t maxOriginX = 0;
    int32_t minOriginY = 0;
    int32_t maxOriginY = 0;
    int32_t maxWidth = 0;
    int32_t maxHeight = 0;
};

// One decoded GAF bank; textures[i] is the GL name of picture i, 0 until it is first drawn.
struct SceneBank {
    GafAnimation animation;
    std::vector<uint32_t> textures;
    std::vector<SequenceBounds> sequenceBounds;
};

// Display properties of one placed object, read once from its property list.
struct ObjectDisplayCache {
    SharedTextNodes source; // the list the values came from; another list makes them stale
    float altitude = 0.0f;        // the leading number of the last "Altitude", unchecked
    float altitudeChecked = 0.0f; // "Altitude" through the float reader
    float thrustMax = 0.0f;       // "Max" of the last "Thrust" block
    bool useDeltaPacking = false;
    bool valid = false;

    const ObjectDisplayCache& refresh(const SharedTextNodes& properties);
};

struct TextureCacheEntry {
    uint32_t* slot = nullptr; // the texture name in its bank
    uint64_t bytes = 0;
    uint64_t frame = 0;
};

// A texture name hashed as its four bytes, low byte first.
struct TextureNameHash {
    size_t operator()(uint32_t name) const {
        const uint8_t bytes[4] = {static_cast<uint8_t>(name), static_cast<uint8_t>(name >> 8),
                                  static_cast<uint8_t>(name >> 16), static_cast<uint8_t>(name >> 24)};
        return static_cast<size_t>(fnv1a64(kFnv1a64Offset, bytes, sizeof bytes));
    }
};

// The scene's least-recently-used texture budget; most recently used first.
struct SceneTextureCache {
    std::list<TextureCacheEntry> lru;
    std::unordered_map<uint32_t, std::list<TextureCacheEntry>::iterator, TextureNameHash> index;
    uint64_t totalBytes = 0;
    uint64_t frame = 0;

    // Records a use of the texture in the slot in the current frame, re-reading its bytes (a
    // filtered copy may have grown it); nothing for an empty slot.
    void touch(uint32_t* slot, uint64_t bytes);
};

// What a channel was last bound to.
struct ChannelBinding {
    uint64_t owner = 0;
    uint64_t attachment = 0;
    uint8_t plain = 0; // none of walker, spider, alternate bank, invisible, enemy, heli, lift, secondary
    uint8_t tracksPosition = 0;
    uint8_t hidden = 0;
    uint64_t drawKey = 0;
};

// The camera window handed to the phase passes.
struct EnemyAnimationView {
    int32_t x = 0; // the negated left and top of the camera in level pixels
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t columns = 0; // the actor cell grid's size
    int32_t rows = 0;
    const ActorCellGrid* cells = nullptr;
    uint8_t freeze = 0;     // the time warp holds the scene
    uint8_t sceneShown = 0; // the level scene is on screen
    uint8_t allActors = 0;  // ignore the window
    std::optional<uint64_t> savingZone;
};

enum class EnemyAnimationPhase : int32_t {
    Tick = 1,  // one simulation step
    Frame = 2, // one rendered frame
};

// A cell window: columns and rows from first up to end, exclusive.
struct CellWindow {
    int32_t firstColumn = 0;
    int32_t firstRow = 0;
    int32_t endColumn = 0;
    int32_t endRow = 0;
};
// The window of the view clamped to a grid of that size.
CellWindow viewCellWindow(const EnemyAnimationView& view, int32_t columns, int32_t rows);

// What the renderer reads of an actor, from the world's records.
bool actorMoving(const ActorState& actor, bool walker);
bool actorWorking(const ActorState& actor);
// The facing 0..23: the steering's when it is ready, else the stored direction.
int32_t actorFacing(const ActorState& actor);
// The final-animation request: the gate's sequence, else the lift's; 0 for none.
uint32_t actorFinalSequence(const ActorState& actor);
// Whether the scene shows the actor: every living one. The world's `visible` says whether a body
// is met by others, and shots, pickups, lifts, open gates and splashes are seen though none is.
bool actorShown(const ActorState& actor);
// A body whose animation the world runs itself.
bool actorAnimatedByWorld(const ActorState& actor);
// The attachment word: upper 32 bits the parent index + 1, 0 when free. No world rule attaches
// actors, so it reads 0.
uint64_t actorAttachment(const ActorState& actor);
uint64_t drawKeyOf(uint64_t owner, uint64_t attachment);

struct SceneRenderer {
    // One animated sprite layer of an actor or effect.
    struct Channel {
        uint64_t owner = 0;
        uint8_t detached = 0; // built from the shadow reference
        SceneBank* bank = nullptr;
        uint32_t sequence = 0;
        AnimationCursorState cursor;
        uint64_t sequenceRequest = 0; // token of the final animation shown; 0 none
        uint8_t secondary = 0;        // the player's third channel and firing channels
        uint64_t actorWord = 0;
        uint8_t lift = 0;
        std::vector<GafSubframe> pending; // reached since the last sound flush, at most 256
        uint8_t spider = 0;
        uint32_t baseSequence = 0;
        uint64_t attachment = 0;
        SceneBank* alternateBank = nullptr; // "staticgen" bodies show its first sequence
        uint8_t invisible = 0;
        float frameCounter = 0.0f;   // reveal level of an invisible channel, 0..49
        float frameRemainder = 0.0f; // ms below 14
        uint8_t fadeRising = 1;
        uint8_t heli = 0;
        uint8_t walker = 0;
        uint8_t walkerTurned = 0;
        int32_t tilt = 0; // 0..25
        double tiltClock = 0.0;
        std::pair<float, float> position{0.0f, 0.0f};
        std::pair<float, float> previousPosition{0.0f, 0.0f};
        uint8_t skipOnce = 0;
        int32_t shadowFollow = -1;
        uint8_t turret = 0;
        uint8_t lean = 0;
        uint8_t tank = 0;
        uint8_t item = 0;
        uint8_t savingPlot = 0;
        uint8_t enemy = 0;
        uint8_t graphicUpdateNeeded = 0;
        uint8_t foreground = 0; // in ground
        uint8_t groundDetail = 0;
        uint8_t advancedThisFrame = 0;
        int32_t leanValue = 0; // -15..15 for "cop", -1..1 for "burner"
        int32_t leanKind = 0;  // 22 "cop", 26 "burner"
        uint64_t soundEmitter = 0;
        uint8_t queued = 0; // listed in dirtyChannels
    };

    // One animated terrain object in one slot of a cell.
    struct TerrainChannel {
        uint32_t column = 0;
        uint32_t row = 0;
        uint32_t layer = 0;
        uint32_t animation = 0; // index into the level's tile sources; never 0
        const GafAnimation* bank = nullptr;
        uint32_t sequence = 0;
        int32_t kind = 0;
        uint32_t startDelay = 0; // ms; still until the terrain clock passes it
        AnimationCursorState cursor;
        uint64_t cueId = 0;
    };

    bool reactorEffects = true;
    bool groundDetails = true;
    bool shadows = true;
    std::vector<ObjectDisplayCache> objectDisplay;
    BankPlan bankPlan;
    PlayerHeadingState playerTurn;
    std::optional<uint64_t> playerActor; // the content's player object as last synced
    std::optional<std::pair<float, float>> playerCentre;
    SceneTextureCache textureCache;
    bool phaseDriven = false;
    bool phaseItemAnimation = true;
    bool advanceBound = false;
    const std::vector<ActorState>* boundActors = nullptr;
    uint64_t boundActorCount = 0;
    uint64_t boundRevision = 0;
    std::vector<std::vector<uint64_t>> actorEnemyChannels;
    std::vector<std::vector<uint64_t>> actorChannels;
    std::vector<uint64_t> actorAttachedChannel; // into attachedChannels; kNoChannel when none
    std::vector<uint64_t> dirtyChannels;
    EnemyAnimationView view;
    bool viewStored = false;
    bool useStoredView = true;
    uint64_t nextCueId = 1;
    uint64_t cueCount = 0;
    std::vector<SceneSoundCue> soundCues;
    std::map<std::string, SceneBank> banks;
    std::vector<TerrainChannel> terrainChannels;
    std::vector<uint64_t> terrainChannelIndex; // four per cell, row by row; kNoChannel when none
    uint32_t terrainColumns = 0;
    uint32_t terrainRows = 0;
    double terrainClock = 0.0;
    std::vector<Channel> channels;
    std::vector<ChannelBinding> channelBindings;
    std::vector<uint64_t> channelOrder;
    bool channelOrderDirty = true;
    std::vector<Channel> attachedChannels; // the firing channels
    bool refreshAttached = false;
    ContentFileReader resourceReader;
    std::array<VerticalOscillation, kOrbitSlotCount> orbitOscillation{};
    std::array<std::pair<std::string, uint32_t>, kOrbitSlotCount> orbitBanks{};
    std::vector<OrbitEffect> orbitEffects;
    double worldClock = 0.0;
    uint64_t actorCount = 0;
    std::unordered_map<const GafAnimation*, SceneBank*> bankByAnimation; // rebuilt when banks change

    SceneRenderer() = default;
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    SceneRenderer(SceneRenderer&&) = default;
    SceneRenderer& operator=(SceneRenderer&&) = default;
    ~SceneRenderer() = default;

    // Loading and banks.
    // Plans the banks, syncs the channels, decodes the time warp and the nine orbit slots. Refused
    // while banks exist; on failure what was inserted stays for clear.
    bool load(const SceneContent& content, ContentFileReader reader, std::string& error);
    // One channel per animated slot of every cell; random is a copy, so the world's stream is left
    // alone. On failure no terrain channel is kept.
    bool loadTerrain(const NativeTileSections& tiles, std::string& error, NativeRandomState random);
    // False without a reader or when the bank cannot be read or decoded; honours the bank plan.
    bool decodeBank(const std::string& path, GafAnimation& out);
    // Decodes the banks of the effect classes not yet decoded; failures are skipped.
    void loadEffectBanks(const SceneContent& content);
    // Back to empty, keeping the option copies and what the record says lives on.
    void clear(Gfx& gfx);
    // Deletes every bank texture and empties the texture cache; the decoded banks stay.
    void releaseTextures(Gfx& gfx);
    bool addTerrainChannel(const NativeTileSections& tiles, uint32_t column, uint32_t row, uint32_t layer,
                           uint16_t animation, NativeRandomState& random, std::vector<TerrainChannel>& out,
                           std::vector<uint64_t>& index, std::string& error);

    // Channels and sync.
    // Channels for the objects added since the last call; false on a bank or sequence it cannot use.
    bool sync(const SceneContent& content, std::string& error);
    void syncActorChannel(Channel& channel, const ActorState& actor);
    void syncActorBindings(const std::vector<ActorState>& actors);
    void rebuildBindings(uint64_t first);
    const ObjectDisplayCache& renderInfoForObject(const ContentObject& object);
    void rebuildChannelIndices();

    // Animation.
    // The per-tick step; does nothing for a time that is not finite or not positive. A negative or
    // NaN effect clock runs the stored clock on by ms.
    void advance(double ms, const std::vector<ActorState>* actors, double effectClock, const SurpriseState* surprise,
                 std::optional<uint64_t> revision);
    // A phase pass over terrain and the actors of the view; the last argument is unused.
    void advancePhase(double ms, const std::vector<ActorState>* actors, const EnemyAnimationView& phaseView,
                      EnemyAnimationPhase phase, std::optional<uint64_t> actor = std::nullopt);
    void advanceNativeItem(uint64_t actor, double ms, const std::vector<ActorState>& actors,
                           const EnemyAnimationView& phaseView, EnemyAnimationPhase phase, bool pass);
    void advanceEnemyChannels(uint64_t actor, double ms, const std::vector<ActorState>& actors,
                              EnemyAnimationPhase phase, bool sceneShown);
    void advanceTerrain(double ms, const EnemyAnimationView& phaseView);
    void stepActorInPhase(uint64_t actor, bool foreground, double ms, const std::vector<ActorState>& actors,
                          const EnemyAnimationView& phaseView, EnemyAnimationPhase phase);
    void stepTerrainChannel(double ms, TerrainChannel& channel);
    void queueTerrainSoundCue(TerrainChannel& channel, std::pair<float, float> position, const GafSubframe& step);

    // What goes back to the world.
    std::vector<uint64_t> collectExhaustedActors(const std::vector<ActorState>& actors) const;
    std::vector<std::pair<uint64_t, uint64_t>> collectFinishedAnimations(const std::vector<ActorState>& actors) const;
    std::optional<AnimationCursorState> findChannelCursor(uint64_t owner, uint32_t sequence) const;

    // Drawing.
    // The level part of one frame: builds the frame as data, then draws its sprites and hands the
    // raised tiles that cover them to drawForeground; trims the texture cache at the end.
    void draw(Gfx& gfx, const SceneContent& content, const Level& level, float cameraX, float cameraY, float playerX,
              float playerY, int32_t playerDirection, int32_t forcedImage,
              const std::function<void(const ForegroundTile&)>& drawForeground, const std::vector<ActorState>* actors,
              const std::vector<ContentPosition>* previousPositions, float alpha, const SurpriseState* surprise,
              bool playerOnly, std::optional<uint64_t> revision);
    // The GL-free part of draw: entries, sprites, commands and order. Like draw it restarts channels
    // whose sequence changes, stores leans and the drawn extra channels' values.
    void buildFrame(const SceneDrawArgs& args, SceneFrame& frame);
    void noteActorBinding(const std::vector<ActorState>* actors, std::optional<uint64_t> revision);
    // The bank holding that animation; null when none does.
    SceneBank* bankOfAnimation(const GafAnimation* animation);

    // Saved render state.
    // Always with detail.
    SceneRenderSnapshot captureRenderState() const;
    // What checkSavedRenderChannels holds a snapshot of this scene against.
    RenderChannelLayout renderChannelLayout() const;
    // Applies a snapshot to a renderer freshly loaded and synced for the same content: all or
    // nothing. On false only the actor-binding-valid flag has changed and error holds the reason;
    // on true error is emptied.
    bool restoreRenderState(const SceneRenderSnapshot& snapshot, std::string& error);

    // Sound cues.
    std::vector<SceneSoundCue> takeSoundCues();
    void queueSubframeSound(Channel& channel, const GafSubframe& step);
    void refreshChannelSound(Channel& channel);
    void stopChannelSound(Channel& channel);
    // Queues the sound of each pending subframe in order, then empties the list.
    void flushPending(Channel& channel);
};

// The common saved part of a channel; bankName is its bank's key in banks.
RenderChannelState saveChannelState(const SceneRenderer::Channel& channel, const std::string& bankName);
// The channel takes the saved state, or false with the channel unchanged.
bool restoreChannelState(const SceneRenderer& scene, const HiddenRenderChannelState& saved,
                         SceneRenderer::Channel& channel);

// The subframe callback of the sync: keeps at most 256 subframes until they are flushed.
void recordPendingSubframe(SceneRenderer::Channel& channel, const GafSubframe& step);

} // namespace kavel
