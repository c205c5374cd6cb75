// The in-game HUD: the panel with its gauges, counters, lamps and radar, the map screen that
// replaces it while the map is open, and the help legend that labels every panel element.

#include "content/property_readers.h"
#include "render/gfx.h"
#include "render/hud/hud_gl.h"
#include "render/hud/hud_renderer.h"
#include "world/infrastructure/cell_grids.h"
#include "world/game_world.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace kavel {

namespace {

// Draws the HUD of one frame from the world's state, in layers where later draws cover earlier
// ones. drawHud picks either the map screen or the panel, then puts the debug, status and pause
// texts on top; drawPanel ends with the radar, and drawHelpLegend is a separate entry with its own
// scaled transform. Sprites and text go through the quad batch, while radar dots and leader lines
// go straight to GL, so the batch must be flushed before each switch or the layers change order.
// Animation cursors are only read here. The map's marker lists are built on the first map frame
// and kept while mapMarkersBuilt stays set.
constexpr size_t kMaxStatusBytes = 75;
constexpr float kTextWidthLimit = 10000.0f;
constexpr float kRadarRange = 960.0f;
constexpr float kCellWidth = 64.0f;
constexpr float kCellHeight = 32.0f;
// Widened from float on purpose of comparison in double: 0.01f is slightly less than 0.01, so a
// shield of 1 out of 100 does not yet count as low.
constexpr double kShieldLowRatio = static_cast<double>(0.01f);

// Panel sequences, counted from 1.
constexpr int32_t kCentrePiece = 1;
constexpr int32_t kRightPiece = 2;
constexpr int32_t kLowSpeedLamp = 4;
constexpr int32_t kHighSpeedLamp = 5;
constexpr int32_t kEmptyAmmoLamp = 6;
constexpr int32_t kShieldGauge = 11;
constexpr int32_t kEnergyGauge = 12;
constexpr int32_t kDangerLamp = 13;
constexpr int32_t kBottomRightPiece = 14;
constexpr int32_t kRunningPiece = 15;
constexpr int32_t kLeftPiece = 16;
constexpr int32_t kBottomLeftPieces[] = {17, 18, 19};
constexpr int32_t kMapPlayerIcon = 21;
constexpr int32_t kMapLiftIcon = 23;
constexpr int32_t kMapLiftIconFrench = 24;
constexpr int32_t kMapPlotIcon = 25;
constexpr int32_t kMapPlotIconFrench = 26;
constexpr int32_t kRadarCornerPiece = 3; // of vPanel

// Finds the step a cursor stands at in a sequence numbered from 1, so number 1 reads index 0. A
// number outside the bank gives null, which callers testing the result take as nothing to draw.
const GafSubframe* cursorStep(const HudBank& bank, int32_t sequenceNumber, const AnimationCursorState& cursor) {
    const std::vector<GafSequence>& sequences = bank.animation.sequences;
    if (sequenceNumber < 1 || static_cast<size_t>(sequenceNumber) > sequences.size()) {
        return nullptr;
    }
    return animationCursorSubframe(cursor, sequences[static_cast<size_t>(sequenceNumber) - 1]);
}

float gaugeFraction(float value, float maximum) {
    // Written as a negated comparison so that a NaN maximum also ends here, along with zero and
    // negative ones.
    if (!(maximum > 0.0f)) {
        return 0.0f;
    }
    const float f = value / maximum;
    // A value above the maximum fills the gauge and no more: 150 of 100 gives 1, and -5 of 100
    // gives 0. NaN is caught first because clamp would pass it through.
    return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
}

// Whole seconds of a clock; a negative or non-finite clock reads 0.
uint64_t clockSeconds(double ms) {
    const double s = std::trunc(ms / 1000.0);
    // The upper bound lies just below 2^64 (about 1.845e19), which keeps the cast defined. NaN
    // fails the first comparison and reads 0.
    return s >= 0.0 && s < 1.8e19 ? static_cast<uint64_t>(s) : 0;
}

// A coordinate's whole part for the panel; 0 when it is not a number.
int32_t wholeCoordinate(float v) {
    // The clamp comes before the cast because converting a float outside the int32_t range is
    // undefined; 1e9 fits. Fractions drop towards zero, so -12.7 reads -12.
    return std::isfinite(v) ? static_cast<int32_t>(std::clamp(std::trunc(v), -1e9f, 1e9f)) : 0;
}

// Changes only A to Z, whatever the locale: 'A' (65) becomes 97, and bytes above 127 stay as they
// are.
uint8_t lowerAscii(char c) {
    const auto b = static_cast<uint8_t>(c);
    return b >= 'A' && b <= 'Z' ? static_cast<uint8_t>(b + 32) : b;
}

} // namespace

bool isSavingPlotValue(std::string_view value) {
    // One trailing semicolon is dropped, so "Yes;" counts as true while "yes;;" does not. Spaces
    // are not trimmed, and an empty value is false.
    if (!value.empty() && value.back() == ';') {
        value.remove_suffix(1);
    }
    for (const std::string_view yes : {"true", "yes", "1"}) {
        // The sizes must match first: this form of std::equal reads as many characters from the
        // word as the value has. Only the value is lowered, so the words in the list must stay in
        // lower case.
        if (value.size() == yes.size() &&
            std::equal(value.begin(), value.end(), yes.begin(), [](char a, char b) { return lowerAscii(a) == b; })) {
            return true;
        }
    }
    return false;
}

// Collects the object indexes of lifts and saving plots by walking each cell's actor chain. Cells
// are visited from the last row and column back to the first, and drawHud reads the lists in
// reverse, so icons are drawn from the first cell onwards.
void HudMapMarkers::rebuild(const SceneContent& content, const ActorCellGrid& grid) {
    lifts.clear();
    savingPlots.clear();
    const auto columns = static_cast<size_t>(std::max(grid.width, 0));
    const auto rows = static_cast<size_t>(std::max(grid.height, 0));
    // The test decrements the unsigned counter after comparing it, so the body sees rows - 1 down
    // to 0 and an empty grid gets no pass.
    for (size_t row = rows; row-- > 0;) {
        for (size_t column = columns; column-- > 0;) {
            // Cells are stored column by column: with 10 rows, column 3 and row 4 give cell 34.
            // drawRadar uses the same formula, so the two must change together.
            const size_t cell = column * rows + row;
            if (cell >= grid.cellHeads.size()) {
                continue;
            }
            // The walk is bounded by the actor count: a broken link cannot loop forever.
            size_t guard = grid.nextInCell.size() + 1;
            for (uint64_t actor = grid.cellHeads[cell]; actor != kNoIndex && guard-- > 0;
                 actor = actor < grid.nextInCell.size() ? grid.nextInCell[actor] : kNoIndex) {
                if (actor >= content.objects.size()) {
                    // The continue still runs the loop's step, so an actor without an object is
                    // passed over and the rest of its chain is read.
                    continue;
                }
                const ContentObject& object = content.objects[actor];
                const TextNodeList& properties = textNodesOrEmpty(object.properties);
                std::string type = readSubType(properties, object.body.path);
                std::transform(type.begin(), type.end(), type.begin(), [](char c) { return static_cast<char>(lowerAscii(c)); });
                // Type is tested before the property, so a lift never enters savingPlots even if
                // it carries a true Saving-plot value.
                if (type == "lift") {
                    lifts.push_back(actor);
                } else if ((type == "fx" || type == "item" || type == "gate") &&
                           isSavingPlotValue(propertyValueOr(properties, "Saving-plot", {}))) {
                    savingPlots.push_back(actor);
                }
            }
        }
    }
}

// Draws the whole HUD for a W by H area. The player index is checked before the batch opens, so a
// bad one throws with nothing drawn, and drawPanel can index the player without a test of its own.
void HudRenderer::drawHud(Gfx& gfx, const GameWorld& world, const SceneContent& content, bool showPauseHint,
                          float W, float H) {
    if (world.player >= world.actors.size()) {
        throw std::out_of_range("invalid vector subscript");
    }
    // The destructor closes the batch on each way out of the function, an exception included.
    const QuadBatchScope batch(gfx);
    const ActorState& player = world.actors[world.player];
    const ContentPosition position = world.playerPosition();
    // The third font, or the last one if there are fewer; null without fonts, in which case the
    // map caption and the debug line are left out.
    const FontGlyph* bodyFont = panelFonts.empty() ? nullptr : &panelFonts[std::min<size_t>(2, panelFonts.size() - 1)];
    char text[96];

    // An open map with a dead player or no raster falls through to the normal panel.
    if (world.automapOpen && player.alive && !minimapPixels.empty()) {
        // The texture is made on the first map frame that needs it. If creation returns 0, the
        // picture is skipped, the icons are still drawn, and the next frame tries again.
        if (minimapTexture == 0) {
            minimapTexture = gfx.createTexture(minimapPixels.data(), minimapWidth, minimapHeight, false);
        }
        if (minimapTexture != 0) {
            gfx.beginQuads(minimapTexture, false, nullptr);
            // Four corners clockwise from the top left, each as x, y, u, v, which stretches the
            // picture over the whole area whatever its own proportions.
            gfx.emitQuad(0.0f, 0.0f, 0.0f, 0.0f, W, 0.0f, 1.0f, 0.0f, W, H, 1.0f, 1.0f, 0.0f, H, 0.0f, 1.0f);
            gfx.endQuads();
        }
        // Built once, since the walk reads the properties of every listed object. The lists hold
        // indexes, so the icons' positions are still looked up in content on each frame.
        if (!mapMarkersBuilt) {
            mapMarkers.rebuild(content, world.cells);
            mapMarkersBuilt = true;
        }
        const float sx = W / static_cast<float>(levelPixelWidth);
        const float sy = H / static_cast<float>(levelPixelHeight);
        auto icon = [&](int32_t sequence, ContentPosition p) {
            // Level pixels are scaled to the screen and cut to whole units: with W 640 and a level
            // 6400 wide, x 1234 becomes 123.
            const double x = std::trunc(static_cast<double>(sx) * static_cast<double>(p.x));
            const double y = std::trunc(static_cast<double>(sy) * static_cast<double>(p.y));
            drawSequenceStep(gfx, panel, sequence, static_cast<float>(x), static_cast<float>(y), 1.0f, nullptr);
        };
        icon(kMapPlayerIcon, position);
        const bool french = language == kHudLanguageFrench;
        for (auto i = mapMarkers.lifts.rbegin(); i != mapMarkers.lifts.rend(); ++i) {
            // The lists outlive the frame they were built in, so each index is checked again
            // against the content passed now.
            if (*i < content.objects.size()) {
                icon(french ? kMapLiftIconFrench : kMapLiftIcon, content.objects[*i].position);
            }
        }
        for (auto i = mapMarkers.savingPlots.rbegin(); i != mapMarkers.savingPlots.rend(); ++i) {
            if (*i < content.objects.size()) {
                icon(french ? kMapPlotIconFrench : kMapPlotIcon, content.objects[*i].position);
            }
        }
        if (bodyFont != nullptr) {
            std::snprintf(text, sizeof text, "MAP   CREDITS %" PRId64 "   M/ESC - CLOSE", player.money);
            drawGlyphRun(gfx, text, 12.0f, 18.0f, *bodyFont, panel, true, 12.0f, kTextWidthLimit);
        }
    } else {
        drawPanel(gfx, world, content, W, H);
    }

    if (showInfo && (world.godMode || !world.enemyAIEnabled) && bodyFont != nullptr) {
        std::snprintf(text, sizeof text, "DEBUG  %s%s", world.godMode ? "GOD ON  " : "",
                      world.enemyAIEnabled ? "" : "ENEMY AI OFF");
        drawGlyphRun(gfx, text, 16.0f, 52.0f, *bodyFont, panel, true, 16.0f, kTextWidthLimit);
    }
    if (player.alive && !world.statusText.empty()) {
        const std::string_view status = world.statusText;
        drawHudText(gfx, status.substr(0, std::min(status.size(), kMaxStatusBytes)), 16.0f, H - 20.0f, 2, false,
                    kTextWidthLimit);
    }
    if (player.alive && showPauseHint) {
        if (!pause.animation.images.empty()) {
            const GafImage& image = pause.animation.images[0];
            beginHudAdditive(gfx);
            // The image is centred: with W 640 and a width of 200 it starts at 220. It must be
            // drawn between the two additive calls, since each flushes the batch and so decides
            // which quads get which blending.
            drawBankImage(gfx, pause, 0, (W - static_cast<float>(image.width)) / 2.0f,
                          (H - static_cast<float>(image.height)) / 2.0f, 1.0f);
            endHudAdditive(gfx);
        }
        drawHudText(gfx, "P - RESUME    ESC - MENU", W / 2.0f - 92.0f, H - 24.0f, 2, false, kTextWidthLimit);
    }
}

// Draws the panel piece by piece, each anchored to an edge, a corner or the middle of the top. A
// resting piece is drawn first without a cursor step, and its animated step goes over it only
// while its condition holds. The caller must have checked the player index and opened the batch.
void HudRenderer::drawPanel(Gfx& gfx, const GameWorld& world, const SceneContent& content, float W, float H) {
    const ActorState& player = world.actors[world.player];
    const float centre = W / 2.0f;
    const float right = W - 1.0f;
    const float bottom = H - 1.0f;
    char text[64];

    // The maximum is tested first to avoid dividing by zero; a player without a shield capacity
    // gets no warning.
    const bool shieldLow = player.shieldMax > 0.0f &&
                           static_cast<double>(player.shield) / static_cast<double>(player.shieldMax) <= kShieldLowRatio;
    drawSequenceStep(gfx, panel, kCentrePiece, centre, 0.0f, 1.0f, nullptr);
    if (shieldLow) {
        if (const GafSubframe* step = cursorStep(panel, kCentrePiece, panelCursors[0])) {
            drawSequenceStep(gfx, panel, kCentrePiece, centre, 0.0f, 1.0f, step);
        }
    }
    drawSequenceStep(gfx, panel, kShieldGauge, centre, 0.0f, gaugeFraction(player.shield, player.shieldMax), nullptr);
    drawSequenceStep(gfx, panel, kEnergyGauge, centre, 0.0f, gaugeFraction(player.energy, player.energyMax), nullptr);
    drawSequenceStep(gfx, panel, kRightPiece, right, 0.0f, 1.0f, nullptr);
    // Cursors are indexed by sequence number less one, so lamp 4 uses cursor 3. The literal
    // indexes 0, 5, 12 and 14 in this function follow the same rule and must move with their
    // sequences.
    const int32_t speedLamp = world.isLowSpeedMode() ? kLowSpeedLamp : kHighSpeedLamp;
    drawSequenceStep(gfx, panel, speedLamp, right, 0.0f, 1.0f,
                     cursorStep(panel, speedLamp, panelCursors[static_cast<size_t>(speedLamp - 1)]));
    drawSequenceStep(gfx, panel, kRunningPiece, 0.0f, 0.0f, 1.0f, nullptr);
    if (const GafSubframe* step = cursorStep(panel, kRunningPiece, panelCursors[14])) {
        drawSequenceStep(gfx, panel, kRunningPiece, 0.0f, 0.0f, 1.0f, step);
    }
    // Shares its anchor with the running piece and comes after it, so it covers that piece where
    // they overlap.
    drawSequenceStep(gfx, panel, kLeftPiece, 0.0f, 0.0f, 1.0f, nullptr);

    // Padded to eight places: 1234 shows as "00001234 $". A minus sign takes one of the eight.
    std::snprintf(text, sizeof text, "%08" PRId64 " $", player.money);
    drawHudText(gfx, text, 36.0f, 30.0f, 0, false, kTextWidthLimit);

    const GafSubframe* emptyLamp = cursorStep(panel, kEmptyAmmoLamp, panelCursors[5]);
    if (player.weapons.empty()) {
        drawSequenceStep(gfx, panel, kEmptyAmmoLamp, right, 0.0f, 1.0f, emptyLamp);
    } else {
        // A current weapon outside the player's weapons reads as a weapon without stock or icon.
        const bool known = player.currentWeapon < player.weapons.size();
        // An unknown weapon gives the end iterator, the same result as a weapon with no matching
        // stock, so a single test covers both.
        const auto stock = known ? player.findAmmoFor(player.weapons[player.currentWeapon]) : player.ammoStocks.end();
        const bool hasStock = stock != player.ammoStocks.end();
        // hasStock must be tested first because the end iterator cannot be read. A missing stock
        // and an empty one both light the lamp and show 0.
        if (!hasStock || stock->count == 0) {
            drawSequenceStep(gfx, panel, kEmptyAmmoLamp, right, 0.0f, 1.0f, emptyLamp);
        }
        std::snprintf(text, sizeof text, "%" PRIu32, hasStock ? static_cast<uint32_t>(stock->count) : 0u);
        drawHudText(gfx, text, W - 108.0f, 9.0f, 0, false, kTextWidthLimit);
        // Icons and their cursors are indexed by the weapon's place in the player's list, so
        // places from kWeaponIconCount up show a count but no icon.
        if (known && player.currentWeapon < kWeaponIconCount) {
            HudBank& icon = weaponIcons[player.currentWeapon];
            if (const GafSubframe* step = cursorStep(icon, 1, weaponIconCursors[player.currentWeapon])) {
                drawSequenceStep(gfx, icon, 1, W - 61.0f, 70.0f, 1.0f, step);
            }
        }
    }

    drawSequenceStep(gfx, panel, kDangerLamp, right, bottom, 1.0f, nullptr);
    // The lamp's resting picture is always there; the animated step covers it only during a lock
    // warning.
    if (world.lockWarning) {
        if (const GafSubframe* step = cursorStep(panel, kDangerLamp, panelCursors[12])) {
            drawSequenceStep(gfx, panel, kDangerLamp, right, bottom, 1.0f, step);
        }
    }
    drawSequenceStep(gfx, panel, kBottomRightPiece, right, bottom, 1.0f, nullptr);
    drawSequenceStep(gfx, vPanel, kRadarCornerPiece, right, bottom, 1.0f, nullptr);

    const ContentPosition position = world.playerPosition();
    // The surprise indicator uses this corner from the pick-up on, start delay included.
    if (world.surprise.type == 0) {
        const bool french = language == kHudLanguageFrench;
        std::snprintf(text, sizeof text, "%04d", wholeCoordinate(position.x));
        drawHudText(gfx, text, W - 108.0f, H - 71.0f, 2, false, kTextWidthLimit);
        std::snprintf(text, sizeof text, "%04d", wholeCoordinate(position.y));
        drawHudText(gfx, text, W - 73.0f, H - 71.0f, 2, false, kTextWidthLimit);
        std::snprintf(text, sizeof text, "%s%" PRIu64, french ? "TUES " : "KILLED ", world.killCount);
        drawHudText(gfx, text, W - 108.0f, H - 61.0f, 2, false, kTextWidthLimit);
        std::snprintf(text, sizeof text, "%s%zu", french ? "ENNEMIS " : "ENEMY ", world.countLiveEnemies());
        drawHudText(gfx, text, W - 108.0f, H - 51.0f, 2, false, kTextWidthLimit);
        const uint64_t s = clockSeconds(world.clockMs);
        // A clock of 3725000 ms gives 3725 seconds and shows 01:02:05. Hours are not wrapped at 24
        // and simply grow wider past 99.
        std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64, s / 3600, s / 60 % 60, s % 60);
        drawHudText(gfx, text, W - 108.0f, H - 41.0f, 2, false, kTextWidthLimit);
    }

    for (const int32_t piece : kBottomLeftPieces) {
        drawSequenceStep(gfx, panel, piece, 0.0f, bottom, 1.0f, nullptr);
    }
    std::snprintf(text, sizeof text, "%03d", speedometerReading(world.playerMotion.speed));
    drawHudText(gfx, text, 105.0f, H - 5.0f, 1, false, kTextWidthLimit);

    // The radar draws directly, so the panel quads still waiting must go out first; otherwise they
    // would be drawn later, over the dots.
    gfx.flushQuads();
    drawRadar(world, content, position, H);
    // drawRadar has no access to the batch and resets only GL's own colour, so the batch's quad
    // colour is set to white here.
    gfx.setQuadColour(255, 255, 255, 255);
}

// Draws a one-unit dot for each valid marker near the centre, walking only the grid cells within
// kRadarRange instead of all actors. markerCache gets one slot per object, handed to automapMarker
// by actor index; once it has the right size, the resize changes nothing.
void HudRenderer::drawRadar(const GameWorld& world, const SceneContent& content, ContentPosition centre, float H) {
    markerCache.resize(content.objects.size());
    const ActorCellGrid& grid = world.cells;
    auto span = [](float from, float to, float cell, int32_t limit) {
        const auto clampTo = [limit](double v) {
            return static_cast<int32_t>(std::clamp(v, 0.0, static_cast<double>(std::max(limit, 0))));
        };
        // Gives a half-open range of cells, clamped as doubles before the cast. With the centre at
        // x 100 the range runs from -860 to 1060, so columns 0 up to but not including 17 are
        // visited, or fewer in a narrower grid.
        return std::pair{clampTo(std::floor(static_cast<double>(from) / cell)),
                         clampTo(std::floor(static_cast<double>(to) / cell) + 1.0)};
    };
    const auto [column0, column1] = span(centre.x - kRadarRange, centre.x + kRadarRange, kCellWidth, grid.width);
    const auto [row0, row1] = span(centre.y - kRadarRange, centre.y + kRadarRange, kCellHeight, grid.height);
    const int32_t baseY = wholeCoordinate(H);
    const auto rows = static_cast<size_t>(std::max(grid.height, 0));

    // Texturing is off so the dots show their plain colour. All of them share one glBegin, inside
    // which GL allows colour and vertex calls but no state changes.
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (int32_t column = column0; column < column1; ++column) {
        for (int32_t row = row0; row < row1; ++row) {
            const size_t cell = static_cast<size_t>(column) * rows + static_cast<size_t>(row);
            if (cell >= grid.cellHeads.size()) {
                continue;
            }
            size_t guard = grid.nextInCell.size() + 1;
            for (uint64_t actor = grid.cellHeads[cell]; actor != kNoIndex && guard-- > 0;
                 actor = actor < grid.nextInCell.size() ? grid.nextInCell[actor] : kNoIndex) {
                // The same index is used in both lists, so it must be valid in each.
                if (actor >= world.actors.size() || actor >= content.objects.size()) {
                    continue;
                }
                const AutomapMarker marker = automapMarker(content.objects[actor], world.actors[actor].alive,
                                                           actor == world.player, centre, baseY, &markerCache[actor]);
                if (!marker.valid) {
                    continue;
                }
                // The legend's radar row in drawLegendLines names red, yellow and blue with their
                // meanings, so a colour changed here must be changed there too.
                switch (marker.category) {
                case 0:
                    glColor4ub(255, 0, 0, 255);
                    break;
                case 1:
                    glColor4ub(0, 255, 0, 255);
                    break;
                case 2:
                    glColor4ub(255, 255, 0, 255);
                    break;
                case 3:
                    glColor4ub(0, 0, 255, 255);
                    break;
                default:
                    break;
                }
                const auto x = static_cast<float>(marker.x);
                const auto y = static_cast<float>(marker.y);
                glVertex2f(x, y);
                glVertex2f(x + 1.0f, y);
                glVertex2f(x + 1.0f, y + 1.0f);
                glVertex2f(x, y + 1.0f);
            }
        }
    }
    glEnd();
    // Restores white and texturing, which later HUD drawing relies on; this has to wait until
    // after glEnd.
    setHudColour(kHudWhite);
    glEnable(GL_TEXTURE_2D);
}

// Draws the legend in the layout frame's own units, scaled and shifted to the screen by a pushed
// matrix. It needs the third font and draws nothing without it.
void HudRenderer::drawHelpLegend(Gfx& gfx) {
    if (panelFonts.size() < 3) {
        return;
    }
    const HudFrame frame = hudLayoutFrame(gfx);
    const QuadBatchScope batch(gfx);
    gfx.flushQuads(); // what an enclosing batch gathered keeps its own transform
    glPushMatrix();
    glTranslatef(frame.x, frame.y, 0.0f);
    glScalef(frame.scale, frame.scale, 1.0f);
    drawLegendLines(gfx, static_cast<int32_t>(frame.width), static_cast<int32_t>(frame.height), language,
                    panelFonts[2]);
    setHudColour(gfx, kHudWhite);
    // The gathered quads must be drawn before the matrix is popped, or they would lose the
    // legend's scale and offset.
    gfx.flushQuads();
    glPopMatrix();
}

// Returns the x where the label ends, from which drawLegendLines starts the leader line of rows
// that draw the label first. White is set each time because the leader lines leave GL's colour
// green.
float HudRenderer::drawLegendLabel(Gfx& gfx, std::string_view text, float x, float y, const FontGlyph& font) {
    setHudColour(gfx, kHudWhite);
    drawGlyphRun(gfx, text, x, y, font, panel, false, x, kTextWidthLimit);
    return x + textWidth(font, panel, text);
}

namespace {

// The segments of a leader line, inside glBegin(GL_LINES).
void emitLeaderSegments(const float (*points)[2], size_t count) {
    // GL_LINES takes vertices in pairs, so inner points are sent twice: 4 points give 3 segments
    // and 6 vertices. Fewer than two points give none.
    for (size_t i = 1; i < count; ++i) {
        glVertex2f(points[i - 1][0], points[i - 1][1]);
        glVertex2f(points[i][0], points[i][1]);
    }
}

// The one-unit dot at a leader line's last point, inside glBegin(GL_QUADS).
void emitLeaderDot(const float (*points)[2], size_t count) {
    // The count must be at least 1, since 0 would wrap the index; drawLeaderLine returns early for
    // that reason.
    const float x = points[count - 1][0];
    const float y = points[count - 1][1];
    glVertex2f(x, y);
    glVertex2f(x + 1.0f, y);
    glVertex2f(x + 1.0f, y + 1.0f);
    glVertex2f(x, y + 1.0f);
}

struct LegendRow {
    const char* english;
    const char* french;
    float x;
    float y;
    bool lineFirst; // the line goes under the label; else it starts 8 units after the label's end
    float points[4][2];
    // How many of the four points are used. The danger row has three, and its unused fourth is
    // zero, so reading past the count would run the line to the origin.
    size_t count;
};

// The leader lines of the rows whose lineFirst is `first`, as drawLeaderLine draws each, in two draws:
// one colour, no overlap that order could change.
void drawLeaderLines(const std::array<LegendRow, 13>& rows, bool first) {
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    for (const LegendRow& row : rows) {
        if (row.lineFirst == first) {
            emitLeaderSegments(row.points, row.count);
        }
    }
    glEnd();
    glBegin(GL_QUADS);
    for (const LegendRow& row : rows) {
        if (row.lineFirst == first) {
            emitLeaderDot(row.points, row.count);
        }
    }
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

} // namespace

// Draws a single leader line in green and its end dot, in two glBegin blocks because the primitive
// type cannot change inside one. The colour stays green afterwards, so the caller must set its
// own.
void HudRenderer::drawLeaderLine(const float (*points)[2], size_t count) {
    if (count == 0) {
        return;
    }
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    glBegin(GL_LINES);
    emitLeaderSegments(points, count);
    glEnd();
    glBegin(GL_QUADS);
    emitLeaderDot(points, count);
    glEnd();
    glEnable(GL_TEXTURE_2D);
}

// Draws all legend rows in three passes that keep each row's order of line and label while using
// few draws. Positions are in the layout's units, and the caller has already set the transform.
void HudRenderer::drawLegendLines(Gfx& gfx, int32_t W, int32_t H, int32_t legendLanguage, const FontGlyph& font) {
    const bool french = legendLanguage == kHudLanguageFrench;
    const auto w = static_cast<float>(W);
    const auto h = static_cast<float>(H);
    // Divided as integers, so an odd width still gives a whole coordinate: 641 gives 320.
    const auto c = static_cast<float>(W / 2);
    // A line that follows its label starts at the label's end, filled in once the label is drawn.
    constexpr float kEnd = 0.0f;
    // The last point of each line aims at an element placed in drawPanel. With w 640 the
    // ammunition line ends at x 530, just left of the count drawn at 532, so moving an element
    // there means moving its row's points here.
    std::array<LegendRow, 13> rows{{
        {"ENERGY", "ENERGIE", c - 72, 80, true, {{c - 80, 80}, {c - 95, 80}, {c - 95, 30}, {c - 80, 30}}, 4},
        {"SHIELD", "BOUCLIER", c - 72, 100, true, {{c - 80, 100}, {c - 105, 100}, {c - 105, 20}, {c - 80, 20}}, 4},
        {"MONEY", "ARGENT", c - 72, 120, true, {{c - 80, 120}, {140, 120}, {140, 28}, {120, 28}}, 4},
        {"AMMUNITIONS", "MUNITIONS", c + 30, 80, false, {{kEnd, 80}, {w - 140, 80}, {w - 140, 8}, {w - 110, 8}}, 4},
        {"LOW SPEED", "VITESSE LENTE", c + 30, 100, false,
         {{kEnd, 100}, {w - 130, 100}, {w - 130, 20}, {w - 25, 20}}, 4},
        {"HIGH SPEED", "VITESSE RAPIDE", c + 30, 120, false,
         {{kEnd, 120}, {w - 120, 120}, {w - 120, 35}, {w - 25, 35}}, 4},
        {"CURRENT WEAPON", "ARME COURANTE", c + 30, 140, false,
         {{kEnd, 140}, {w - 110, 140}, {w - 110, 55}, {w - 70, 55}}, 4},
        {"RADAR (RED: ENEMY, YELLOW: KEY/CODE, BLUE: LIFT)",
         "RADAR (ROUGE: ENNEMI, JAUNE: CLEF/CODE, BLEU: ASCENSEUR)", 158, h - 170, true,
         {{150, h - 170}, {130, h - 170}, {130, h - 60}, {90, h - 60}}, 4},
        {"DANGER WARNING", "INDICATEUR DE DANGER", c + 30, h - 130, false,
         {{kEnd, h - 130}, {w - 10, h - 130}, {w - 10, h - 55}}, 3},
        {"COORDINATES (X/Y)", "COORDONNEES (X/Y)", c - 72, h - 88, false,
         {{kEnd, h - 88}, {w - 150, h - 88}, {w - 150, h - 73}, {w - 120, h - 73}}, 4},
        {"DESTROYED ENEMIES", "ENNEMIS DETRUITS", c - 72, h - 68, false,
         {{kEnd, h - 68}, {w - 155, h - 68}, {w - 155, h - 63}, {w - 120, h - 63}}, 4},
        {"REMAINING ENEMIES", "ENNEMIS RESTANTS", c - 72, h - 48, false,
         {{kEnd, h - 48}, {w - 155, h - 48}, {w - 155, h - 53}, {w - 120, h - 53}}, 4},
        {"ELAPSED TIME", "TEMPS ECOULE", c - 72, h - 28, false,
         {{kEnd, h - 28}, {w - 150, h - 28}, {w - 150, h - 43}, {w - 120, h - 43}}, 4},
    }};
    // Each row keeps its own order of line and label; rows never overlap one another, so the lines
    // under their labels go first, then every label in one batch, then the lines after theirs.
    gfx.flushQuads();
    drawLeaderLines(rows, true);
    // Taken by reference because the start point filled in below must reach the array that the
    // last pass reads.
    for (LegendRow& row : rows) {
        const float end = drawLegendLabel(gfx, french ? row.french : row.english, row.x, row.y, font);
        if (!row.lineFirst) {
            // Only x is replaced, since the row already holds y. A label at 350 that is 90 wide
            // ends at 440, and its line starts at 448; the width depends on the language and the
            // font.
            row.points[0][0] = end + 8;
        }
    }
    // Sends the labels out before the direct line drawing, so these lines really come after their
    // labels.
    gfx.flushQuads();
    drawLeaderLines(rows, false);
}

} // namespace kavel
