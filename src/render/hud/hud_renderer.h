#pragma once

// Everything drawn over the scene stands on this record: the HUD's picture banks and fonts, its
// animation clocks and the drawing primitives every HUD screen uses. Main thread only; textures are
// made on first draw and belong to the bank that holds their name until clear.

#include "content/font.h"
#include "content/gaf.h"
#include "app/model/inventory_lines.h"
#include "app/model/presentation_screen.h"
#include "content/gaf_playback.h"
#include "persist/score_table.h"
#include "render/hud/hud_text.h"
#include "render/hud/menu_exit_effect.h"
#include "world/gameplay/automap.h"
#include "world/records/held_class_entry.h"
#include "world/records/native_random.h"
#include "world/records/world_messages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

struct ActorCellGrid;
struct Gfx;
struct GameMenu;
struct GameWorld;
struct Level;
struct SceneContent;

// Told of each step an exit-show explosion comes to, with the GAF path of its kind.
using MenuExitSubframeCallback = std::function<void(const std::string& gafPath, const GafSubframe& step)>;

// Reads a game-data file by its resource path; false when it cannot.
using HudResourceReader = std::function<bool(const std::string& name, std::vector<uint8_t>& bytes)>;

// The scene's cursor of the actor that shows a held item's object, when there is one.
using HeldItemCursorSource = std::function<std::optional<AnimationCursorState>(size_t objectIndex)>;

inline constexpr size_t kPanelCursorCount = 26;
inline constexpr size_t kWeaponIconCount = 9;
inline constexpr uint32_t kHudRandomValue = 0xFEABCEFEu;
inline constexpr int32_t kHudRandomCounter = static_cast<int32_t>(0xABCDEFDAu);

// Text alignment in a box (drawAlignedText); any other value is left-aligned.
inline constexpr int32_t kAlignCentre = 1;
inline constexpr int32_t kAlignRight = 2;

// Where a picture's top-left texel sits in its bank's shared texture.
struct HudAtlasPlace {
    uint32_t x = 0;
    uint32_t y = 0;
    bool packed = false;
};

// Pictures up to this size on each side share their bank's texture, itself at most
// kHudAtlasMaxSide on a side; larger ones, and those that do not fit, get a texture of their own.
inline constexpr uint32_t kHudAtlasMaxPicture = 256;
inline constexpr uint32_t kHudAtlasMaxSide = 1024;

// One loaded GAF file of the HUD with a texture slot per picture (0 until first drawn). The first
// drawBankImage packs the bank's pictures into one shared texture, so that a run of glyphs or icons
// of one bank is a single draw.
struct HudBank {
    GafAnimation animation;
    std::vector<uint32_t> textures;
    uint32_t atlasTexture = 0;
    uint32_t atlasWidth = 0;
    uint32_t atlasHeight = 0;
    std::vector<HudAtlasPlace> atlasPlaces; // one per picture once packed, empty before

    // Packs the pictures (those with pixels that fill their size) into atlasTexture, each with a
    // one-texel border copied from its edge; the rest keep their own textures. Once per bank.
    void packAtlas(Gfx& gfx);

    HudBank() = default;
    HudBank(HudBank&& other) noexcept;
    HudBank& operator=(HudBank&& other) noexcept;
    HudBank(const HudBank&) = delete;
    HudBank& operator=(const HudBank&) = delete;
};

// Object indices of the map screen's lifts and saving plots.
struct HudMapMarkers {
    std::vector<size_t> lifts;
    std::vector<size_t> savingPlots;

    // Lifts and saving plots of the grid's actors, rows and columns walked from the last.
    void rebuild(const SceneContent& content, const ActorCellGrid& grid);
};

// "Saving-plot" value marks a saving plot: "true", "yes" or "1" in any case, one trailing ';' allowed.
bool isSavingPlotValue(std::string_view value);

// A held item's own animation in the inventory.
struct HeldItemAnimation {
    std::string bankPath; // key into heldItemBanks
    AnimationCursorState cursor;
    int32_t sequence = 0; // counted from 1
    uint64_t generation = 0;
};

// Level path, object index, body path and body sequence: equal keys share one animation.
std::string heldItemKey(const CarriedItem& item);

// The scissor state that pushScissor replaced, in window pixels as GL reports them.
struct ScissorScope {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool wasEnabled = false;
    bool armed = false;

    void restore() const;
    // restore, once, while armed.
    void release();
};

struct HudRenderer {
    bool showInfo = true;
    int32_t language = 1; // 1 English, 2 French
    HudResourceReader resourceReader;
    HudMapMarkers mapMarkers;
    bool mapMarkersBuilt = false;
    std::vector<AutomapCategoryCache> markerCache; // one per content object
    std::array<AnimationCursorState, kPanelCursorCount> panelCursors{};
    std::array<AnimationCursorState, 2> scrollArrowCursors{};
    uint64_t heldItemGeneration = 0;
    std::map<std::string, HeldItemAnimation> heldItemAnimations;
    std::map<std::string, HudBank> heldItemBanks;
    HudBank coins;
    double blinkCountdownMs = 500.0;
    bool blinkOn = false;
    HudBank score;
    HudBank panel;
    HudBank vPanel;
    HudBank pause;
    HudBank failed;
    HudBank vInventory;
    HudBank menu;
    HudBank vMenu;
    HudBank cursor;
    HudBank vBonus;
    HudBank surprise;
    HudBank darkZone;
    HudBank circularFx;
    float wavePhase = 0.0f;
    float waveLastY = 0.0f;
    bool waveActive = false;
    int32_t effectPage = 0;
    int32_t sweepRow = 0;
    bool sparkShown = false;
    uint32_t effectSteps = 0;
    NativeRandomState menuRandom{kHudRandomValue, kHudRandomCounter};
    MenuExitEffect menuExit;
    std::array<HudBank, 2> explosionBanks; // 0 "Small-Explosion", 1 "Explosion"
    std::array<GafSequenceRef, 2> explosionRefs;
    uint64_t marqueeClockMs = 0;
    uint64_t marqueeStartMs = 0;
    int32_t marqueeItem = -1;
    std::string marqueeText;
    AnimationCursorState menuPointerCursor;
    int32_t minimapWidth = 0;
    int32_t minimapHeight = 0;
    std::vector<uint8_t> minimapPixels; // RGBA
    uint32_t minimapTexture = 0;
    int32_t levelPixelWidth = 1;
    int32_t levelPixelHeight = 1;
    std::array<HudBank, kWeaponIconCount> weaponIcons;
    std::array<AnimationCursorState, kWeaponIconCount> weaponIconCursors{};
    std::vector<FontGlyph> panelFonts;
    std::vector<FontGlyph> inventoryFonts;
    std::vector<FontGlyph> menuFonts;
    std::vector<FontGlyph> notificationFonts;
    // The status line as last fitted.
    struct FittedMenuText {
        std::string text;
        float width = 0.0f;
        size_t maxLines = 0;
        std::string fitted;
    } fittedStatus;

    HudRenderer() = default;
    HudRenderer(const HudRenderer&) = delete;
    HudRenderer& operator=(const HudRenderer&) = delete;
    // The moved-from record keeps nothing: no texture name, bank, font, map or reader.
    HudRenderer(HudRenderer&& other) noexcept;
    HudRenderer& operator=(HudRenderer&& other) noexcept;

    // Deletes every texture the HUD made and empties its content; keeps the settings, the blink
    // and wave state, the level size, heldItemGeneration and the panel, scroll-arrow and weapon-icon
    // cursors. Needs the GL context.
    void clear(Gfx& gfx);

    // Resource loading. Fills every bank, font list and weapon icon, keeps a copy of the reader
    // (even on failure) and starts the cursors. No GL call. False with the first failure's message.
    bool loadResources(const HudResourceReader& reader, const std::string& world, std::string& error);
    struct LoadContext {
        const HudResourceReader& reader;
        const std::string& world;
        std::string& error;
    };
    // The world's copy (world + "/DATA/" + path) wins over "COMMON/DATA/" + path.
    bool loadHudBank(const LoadContext& context, HudBank& destination, const std::string& relativePath,
                     bool withFont);

    // Drawing primitives. Nothing is drawn for an index outside a bank, an empty bank or font list,
    // a zero-sized picture or a zero width fraction.

    // The picture's left `widthFraction` (clamped to 0..1, cut at a whole pixel) at its natural
    // size, top-left at (x, y); the picture's own offsets are the caller's.
    static void drawBankImage(Gfx& gfx, HudBank& bank, uint32_t picture, float x, float y, float widthFraction);
    // Glyph by glyph from the pen (x, y); ends at a control byte and at the first glyph that would
    // pass lineStartX + maxWidth. Colour, blending and alpha test are the caller's.
    static void drawGlyphRun(Gfx& gfx, std::string_view text, float x, float y, const FontGlyph& font,
                             HudBank& pictures, bool upperCase, float lineStartX, float maxWidth);
    // One line's width, every byte taken as it is.
    static float textWidth(const FontGlyph& font, const HudBank& pictures, std::string_view text);
    // Menu-font text placed in a box (pictures of vMenu), colour 0xRRGGBB, cut at canvas x 640.
    void drawAlignedText(Gfx& gfx, const FontGlyph& font, std::string_view text, float x, float y, float boxWidth,
                         int32_t alignment, uint32_t colour);
    void drawWorldMessage(Gfx& gfx, const WorldMessage& message, float cameraX, float cameraY, const HudFrame& frame);
    // Limits drawing to a rectangle of the 640x480 area centred in the canvas (inside any scissor
    // already active).
    static ScissorScope pushScissor(Gfx& gfx, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    // Text lines, caret and messages.
    // Menu font `fontNumber` (counted from 1) with vMenu's pictures, wrapped at maxWidth when asked
    // and always cut there; returns the height of the lines, 0 for a font number out of range.
    float drawTextLines(Gfx& gfx, std::string_view text, float x, float y, int32_t fontNumber, float maxWidth,
                        bool wrap);
    static void drawFontText(Gfx& gfx, std::string_view text, float x, float y, HudBank& bank, const FontGlyph& font,
                             bool additive, bool upperCase, float maxWidth);
    // Inventory style: inventoryFonts, additive, mixed case; else panelFonts, upper case.
    // fontIndex counts from 0 and is reduced to the last font.
    void drawHudText(Gfx& gfx, std::string_view text, float x, float y, size_t fontIndex, bool inventoryStyle,
                     float maxWidth);
    void drawTextCaret(std::string_view text, float x, float y);
    // The visible, shown, unexpired saving-zone prompts, then the message feed in order.
    void drawMessages(Gfx& gfx, const GameWorld& world, float viewX, float viewY);

    // Clocks: drawing never advances time.
    // Once per tick: weapon icon, ever-running panel piece, indicator lamps, XTC wave, held items.
    // Nothing without a world; std::out_of_range for a player index outside the actors.
    void advance(double ms, const GameWorld* world);
    void advanceBlink(double ms);
    void resetBlink();
    // Once per frame; returns how many electric sparks began (the caller plays one sound each).
    uint32_t advanceMenuEffects(int32_t page, uint32_t elapsedMs, int32_t fps, bool animatePointer);

    // Held items, sequence steps and the level map.
    // Mirrors the player's carried items; a missing bank is read again at every call.
    void syncHeldItemAnimations(const GameWorld& world, const HeldItemCursorSource& restoreCursor);
    // One step of the 1-based sequence (its first step when `step` is null), placed by the step's
    // and the picture's offsets.
    static void drawSequenceStep(Gfx& gfx, HudBank& bank, int32_t sequenceNumber, float x, float y,
                                 float widthFraction, const GafSubframe* step);
    void prepareLevelMap(const Level& level);

    // In-game HUD, screens, inventory and overlays.
    // The map screen while the map is open (and pictured), else the panel HUD; then the debug line,
    // the status text and the pause hint, in a HUD frame of W x H. std::out_of_range for a player
    // index outside the actors, before anything is drawn.
    void drawHud(Gfx& gfx, const GameWorld& world, const SceneContent& content, bool showPauseHint, float W, float H);
    // The panel HUD and its radar (parts of drawHud, for a valid player index).
    void drawPanel(Gfx& gfx, const GameWorld& world, const SceneContent& content, float W, float H);
    void drawRadar(const GameWorld& world, const SceneContent& content, ContentPosition centre, float H);
    // The help legend in the HUD frame; needs three panel fonts.
    void drawHelpLegend(Gfx& gfx);
    // Labels and leader lines of every HUD element in a frame of W x H (language 2 French).
    void drawLegendLines(Gfx& gfx, int32_t W, int32_t H, int32_t legendLanguage, const FontGlyph& font);
    // White, panel pictures, mixed case; returns the pen x after the label.
    float drawLegendLabel(Gfx& gfx, std::string_view text, float x, float y, const FontGlyph& font);
    // Green segments through the points and a one-unit dot at the last; the colour stays green.
    static void drawLeaderLine(const float (*points)[2], size_t count);
    // A presentation screen's text, in the centred 640x480 frame.
    void drawScreen(Gfx& gfx, const PresentationScreen& screen);
    // The vignette, in canvas coordinates whatever the current transform.
    void drawPanelFrame(Gfx& gfx);
    // The running surprise's icon and countdown at the HUD frame's bottom-right corner.
    void drawSurpriseIndicator(Gfx& gfx, const GameWorld& world, float right, float bottom);
    // The flash, the darkness of "No Light !" and the wave of "XTC !", in canvas coordinates.
    void drawSurpriseEffects(Gfx& gfx, const GameWorld& world, float viewX, float viewY);
    // A white flash of `level` (0..255) over the canvas while both values are above 0.
    static void drawScreenFlash(float W, float H, float timerMs, float level);
    // The arrow over the player at a canvas position, turned to one of the 24 directions.
    void drawPlayerMarker(Gfx& gfx, float x, float y, int32_t direction);
    // The inventory panel in a W x H area while the view is open; keyName is the inventory key's name.
    void drawInventory(Gfx& gfx, const GameWorld& world, const InventoryScroll& view, int32_t W, int32_t H,
                       std::string_view keyName);
    // While the inventory is open: the icons and item pictures from the first shown line on, and the
    // arrows that show. std::out_of_range for a player index outside the actors.
    void advanceInventory(double ms, const GameWorld& world, const InventoryScroll& view);
    void drawInformationPage(Gfx& gfx, const std::vector<InfoRow>& lines, int32_t firstLine);
    // The table, and below it notice (what happened to the score file) when not empty: whole
    // between the last row's glyphs and the picture's bottom frame line at 470, centred there, in
    // menu font 4, or, when it needs more lines than font 4 has room for there, in menu font 5
    // (4 without a fifth), its lines as far apart as the room lets them. Nothing without four
    // menu fonts.
    void drawScoreTable(Gfx& gfx, const ScoreTable& table, const std::string& notice = {});
    void drawMouseCursor(Gfx& gfx, float x, float y);
    void drawFailedOverlay(Gfx& gfx);
    void drawDemoBanner(Gfx& gfx);

    // Menus, drawn in the 640x480 frame centred in the canvas (the caller translates).
    // The model's window queries store its scroll position, hence not const.
    void drawMenu(Gfx& gfx, GameMenu& model, bool backgroundOnly);
    void drawMenuPointer(Gfx& gfx, float x, float y);
    // The light strip across the whole canvas width at sweepRow.
    void drawMenuSweep(Gfx& gfx);
    // The menu background and the exit show's explosions; drops the finished ones.
    void drawMenuExit(Gfx& gfx);
    // Widest right edge of the first line in menu font `fontNumber` (from 1), tabs measured from
    // canvas x 293; 0 for a font number out of range.
    float measureMenuText(std::string_view text, int32_t fontNumber) const;
    // A notice for the status line in lines that fit beside the description on every page and
    // above its bottom edge, the last one ending in "..." when some are left out. As it is without
    // a fourth menu font (nothing is drawn then).
    std::string fitMenuNotice(std::string_view text) const;
    // Text in menu font 4 broken into lines of at most width (a long file name after a slash or
    // before a dot, dash or underscore), at most maxLines of them, the last one ending in "..."
    // when some are left out. As it is without a fourth menu font.
    std::string fitMenuText(std::string_view text, float width, size_t maxLines) const;
    // How many lines of menu font 4 fit from a first line at top down to bottom (at least 1 when
    // fitted; unlimited without the font or a line step).
    size_t menuLinesBetween(float top, float bottom) const;
    // fitMenuText, kept for the text drawn frame after frame.
    const std::string& fittedMenuText(const std::string& text, float width, size_t maxLines);
    void drawBenchmarkMenu(Gfx& gfx, GameMenu& model);
    void drawDebugCommander(Gfx& gfx, GameMenu& model);

    // The exit show. False, with nothing started, when neither explosion kind is usable.
    bool loadExplosionBanks(const SceneContent& content);
    // Once per frame while menuExit.active.
    void advanceMenuExit(uint32_t elapsedMs, int32_t fps, const MenuExitSubframeCallback& onSubframe);
};

} // namespace kavel
