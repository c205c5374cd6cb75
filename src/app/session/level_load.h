#pragma once

// Loading a level into the App: the new terrain, content, world and renderers are built aside and
// moved in only once every step that can fail has succeeded, so a failed load leaves the level that
// was playing in place. Also the functions around it: restart, the session's level name, the voice
// language and the foreground tile atlas.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavel {

struct App;
struct GameOptions;
struct LevelTile;
struct PlayerCarry;
struct SavedLevel;

// Every tile picture of a level in one texture: 64 x 32 pictures in 66 x 34 cells whose one-pixel
// border repeats the picture's edge, so filtering never samples a neighbour.
inline constexpr int32_t kTileAtlasPerRow = 32;
inline constexpr int32_t kTileAtlasCellWidth = 66;
inline constexpr int32_t kTileAtlasCellHeight = 34;
// The largest texture side assumed when no GL context can be asked.
inline constexpr int32_t kTileAtlasFallbackLimit = 16384;

struct TileAtlas {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // RGBA, rows top to bottom
};

// Empty (0 x 0) when tilesPerRow is not positive. Tiles whose pixel count does not match their size
// leave their cell transparent.
TileAtlas buildTileAtlas(const std::vector<LevelTile>& tiles, int tilesPerRow);
// The height buildTileAtlas gives for that many tiles; 0 when tilesPerRow is not positive.
int64_t tileAtlasHeight(size_t tileCount, int tilesPerRow);
// GL_MAX_TEXTURE_SIZE of the current context, kTileAtlasFallbackLimit without one.
int32_t maxTextureSide();

// Loads `level` ("WORLD/NAME.3DG") into the App. False with the reason in app.loadError; the playing
// level then goes on, only its scene textures are released. With validateOnly nothing of the playing
// level changes (true still means the level is loadable). difficulty -1 keeps the one in force.
bool loadLevelData(App& app, const std::string& level, const SavedLevel* saved, bool placeAtStart,
                   bool validateOnly, bool showBriefing, int difficulty, const PlayerCarry* carry,
                   bool wellDoneVoice);
// Moves the loading bar on (never back) while a load shows it; redraws only when a 1/325 step changes.
void setLoadingProgress(App& app, float progress, float stepEnd);
// The store's read; a successful read moves the bar a little within the current step.
bool readResourceWithProgress(App& app, const std::string& name, std::vector<uint8_t>& bytes);

// Starts the current level again: from the retry session when one is stored, else from the
// level-start checkpoint, else fresh.
bool restartLevel(App& app);
// The display name of the level levelStartPath names; the path itself when its objects file names none.
std::string sessionLevelName(App& app);
// "FRENCH" or "ENGLISH": the options' voice type, or the start-up language for voice type 0.
const char* voiceLanguageName(const GameOptions& options, bool audioFrench);

} // namespace kavel
