/*
 * Paints the sample world's HUD, menu, cursor, notification, effect and loading-screen pictures in
 * code and packs them into GAF banks. A builder draws onto an RgbaImage, stores it through
 * addImage or addStill, appends any fonts, then passes the animation through keyed to a writer;
 * addHudMedia files the resulting bytes under their paths. A sequence's number is its place in
 * push order, so the order of the calls in a builder is part of the data. The notes beside the
 * calls count from 1 in the panel and surprise banks and from 0 in the menu, bonus, weapon and
 * time-warp banks.
 */
#include "sample_world/media_parts.h"

#include "content/resource_store.h"
#include "writers/chunk_writer.h"
#include "writers/gaf_writer.h"
#include "writers/sample_bank_writer.h"

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

namespace kavel {

namespace {

// Steps over transparent texels blend by alpha, as the game's own banks key them.
GafAnimation keyed(GafAnimation animation) {
    // Builders move their animation in as their last step, after images, sequences and fonts are
    // in place, so that the steps already exist when their blend modes are set.
    setKeyedBlendModes(animation, 1);
    return animation;
}

// Panel colours: dark gunmetal with cyan and amber lights.
constexpr Rgba kMetal{40, 46, 62};
// The light and dark metals serve as a pair: bevelRect takes them as the two edge colours around a
// face, and the dark one alone frames the display windows.
constexpr Rgba kMetalLight{120, 134, 160};
constexpr Rgba kMetalDark{12, 14, 22};
constexpr Rgba kWindow{6, 14, 12};
constexpr Rgba kCyan{90, 220, 255};
constexpr Rgba kAmber{255, 180, 50};
constexpr Rgba kGreen{90, 255, 120};
constexpr Rgba kRed{255, 60, 50};
constexpr Rgba kWhite{255, 255, 255};
constexpr Rgba kBlack{0, 0, 0};

// Takes the steps by value, so a caller can move its list in or, as weaponIconBank does, pass the
// same list twice. Without kGafSequenceLoop in the flags the sequence is not marked as looping,
// although a loop target is filled in either way.
GafSequence sequenceOf(std::vector<GafSubframe> steps, uint32_t flags = 0) {
    GafSequence sequence;
    sequence.steps = std::move(steps);
    sequence.flags = flags;
    sequence.loopTarget = 1;
    return sequence;
}

// A still that only fills a sequence number the HUD does not draw: a small rivet.
void addRivet(GafAnimation& animation) {
    // The picture itself does not matter, but the entry does: dropping one rivet would move each
    // later sequence down by one, and the HUD would draw the wrong pictures.
    RgbaImage canvas = makeCanvas(6, 6);
    fillDisc(canvas, 3, 3, 2.6, kMetalLight);
    fillDisc(canvas, 3.6, 3.6, 1.2, kMetalDark);
    addStill(animation, canvas);
}

// Draws a dark bezel over the full size, then a lens 1.5 smaller in radius. An unlit lens is the
// same colour mixed three quarters of the way to black, so it still shows its hue; a lit one gets
// a pale highlight up and left of the centre. For size 10 the bezel has radius 5, the lens 3.5 and
// the highlight about 1.7.
RgbaImage lamp(int size, Rgba colour, bool lit) {
    RgbaImage canvas = makeCanvas(static_cast<uint32_t>(size), static_cast<uint32_t>(size));
    const double c = size / 2.0;
    fillDisc(canvas, c, c, c, kMetalDark);
    fillDisc(canvas, c, c, c - 1.5, lit ? colour : mixRgba(colour, kBlack, 0.75));
    if (lit) {
        fillDisc(canvas, c - 1.2, c - 1.2, c / 3.0, mixRgba(colour, kWhite, 0.7));
    }
    return canvas;
}

// A lamp sequence: `first` shown first, the other state second, looping (a blink).
void addLamp(GafAnimation& animation, int size, Rgba colour, bool litFirst, int32_t x, int32_t y) {
    // Both states have the same size and offset, so only the light changes and the bezel stays
    // still while the lamp blinks.
    const uint32_t a = addImage(animation, lamp(size, colour, litFirst), x, y);
    const uint32_t b = addImage(animation, lamp(size, colour, !litFirst), x, y);
    animation.sequences.push_back(sequenceOf({gafStep(a, 18), gafStep(b, 18)}, kGafSequenceLoop));
}

RgbaImage centrePiece(bool alarm) {
    RgbaImage canvas = makeCanvas(200, 44);
    const Rgba face = alarm ? Rgba{120, 30, 30} : kMetal;
    // A trapezoid hanging from the top edge.
    fillTriangle(canvas, 0, 0, 14, 43, 14, 0, face);
    // Mirrors the left triangle. Each fills a side strip 14 wide, and the bevelled block between
    // them spans x 14 to 185 of the 200 columns.
    fillTriangle(canvas, 199, 0, 185, 43, 185, 0, face);
    bevelRect(canvas, 14, 0, 172, 44, face, alarm ? Rgba{255, 120, 110} : kMetalLight, kMetalDark);
    const TextStyle label{1, false, kCyan, mixRgba(kCyan, kBlack, 0.3), kClear, 1};
    drawText(canvas, 24, 3, "SHIELD  /  ENERGY", label);
    // The gauge slots (the gauges draw over them).
    fillRect(canvas, 19, 16, 162, 8, kMetalDark);
    fillRect(canvas, 19, 26, 162, 8, kMetalDark);
    // The inner windows must match the size and place of the gauges. The piece is placed 100 left
    // of its anchor, so x 20 here is -80 there, which is the x offset panelBank gives the 160x6
    // gauges; the rows 17 and 27 are their y offsets unchanged.
    fillRect(canvas, 20, 17, 160, 6, kWindow);
    fillRect(canvas, 20, 27, 160, 6, kWindow);
    // Tick marks at each tenth of the gauge: it starts at x 20 and is 160 wide, so a tenth is 16
    // and the marks fall at 36, 52 and so on up to 164. None is drawn at either end.
    for (int x = 36; x < 180; x += 16) {
        fillRect(canvas, x, 36, 1, 4, kMetalLight);
    }
    return canvas;
}

// Paints a full gauge that fits the window in centrePiece exactly. The top row is a lightened end
// colour and the bottom row a darkened start colour, which makes the bar look rounded.
RgbaImage gauge(Rgba from, Rgba to) {
    RgbaImage canvas = makeCanvas(160, 6);
    horizontalGradient(canvas, 0, 0, 160, 6, from, to);
    fillRect(canvas, 0, 0, 160, 1, mixRgba(to, kWhite, 0.6));
    fillRect(canvas, 0, 5, 160, 1, mixRgba(from, kBlack, 0.5));
    return canvas;
}

RgbaImage rightPiece() {
    RgbaImage canvas = makeCanvas(130, 96);
    fillTriangle(canvas, 0, 0, 20, 60, 20, 0, kMetal);
    bevelRect(canvas, 20, 0, 110, 60, kMetal, kMetalLight, kMetalDark);
    bevelRect(canvas, 44, 56, 86, 40, kMetal, kMetalLight, kMetalDark);
    // Ammunition window (the count is drawn at W - 108, 9).
    fillRect(canvas, 20, 5, 74, 22, kMetalDark);
    // With the piece at W - 130, the count's pen at (W - 108, 9) is (22, 9) here, one column
    // inside this window, which covers x 21 to 92 and y 6 to 25.
    fillRect(canvas, 21, 6, 72, 20, kWindow);
    // Labels: the speed lamps' stand right of their lamps (at W - 34), clear of the window, which a
    // count of up to five digits fills.
    const TextStyle small{1, false, kMetalLight, kMetalLight, kClear, 1};
    drawText(canvas, 24, 31, "AMMO", small);
    // Keep the labels in step with the lamps in panelBank. A lamp placed at x -33 covers x 97 to
    // 106 here, so a label at 110 clears it, and each label starts one row below the top of its
    // lamp (16 for 15, 31 for 30).
    drawText(canvas, 110, 16, "LO", small);
    drawText(canvas, 110, 31, "HI", small);
    // Weapon icon window, centred on (W - 61, 70).
    fillRect(canvas, 45, 57, 48, 30, kMetalDark);
    // Weapon pictures are 40x24 and drawn around their centre, so at (W - 61, 70) they cover x 49
    // to 88 and y 58 to 81 of this canvas, inside the 46x28 opening.
    fillRect(canvas, 46, 58, 46, 28, kWindow);
    return canvas;
}

RgbaImage topLeftPiece() {
    RgbaImage canvas = makeCanvas(180, 58);
    bevelRect(canvas, 0, 0, 166, 58, kMetal, kMetalLight, kMetalDark);
    fillTriangle(canvas, 165, 0, 180, 0, 165, 40, kMetal);
    fillRect(canvas, 30, 25, 132, 24, kMetalDark);
    fillRect(canvas, 31, 26, 130, 22, kWindow);
    return canvas;
}

RgbaImage scanLight() {
    RgbaImage canvas = makeCanvas(24, 3);
    // The transparent ends keep the red, green and blue of kCyan and only lower the alpha, so the
    // streak fades out without turning dark on its way.
    horizontalGradient(canvas, 0, 0, 12, 3, Rgba{90, 220, 255, 0}, kCyan);
    horizontalGradient(canvas, 12, 0, 12, 3, kCyan, Rgba{90, 220, 255, 0});
    return canvas;
}

RgbaImage radarPiece() {
    RgbaImage canvas = makeCanvas(170, 112);
    bevelRect(canvas, 0, 8, 150, 104, kMetal, kMetalLight, kMetalDark);
    fillTriangle(canvas, 149, 40, 170, 112, 149, 112, kMetal);
    // The dish must stay under the rings of sequence 18. This piece is placed at (0, -112) and the
    // rings at (32, -98) with their centre at 40, so the rings centre on x 72 and row 54 here.
    // Their largest radius, 33, stays inside the green disc of radius 35.
    fillDisc(canvas, 72.5, 54.5, 38, kMetalDark);
    fillDisc(canvas, 72.5, 54.5, 35, Rgba{4, 30, 16});
    // Speed window: "%03d" stands on H - 5 from x 105.
    fillRect(canvas, 101, 94, 30, 14, kMetalDark);
    // The piece is 112 tall and placed at H - 112, so the pen line H - 5 is row 107, the first row
    // below this window (95 to 106). Digits standing on that line therefore fall within it.
    fillRect(canvas, 102, 95, 28, 12, kWindow);
    return canvas;
}

RgbaImage radarRings() {
    RgbaImage canvas = makeCanvas(80, 80);
    const Rgba ringColour{40, 160, 80, 200};
    // Three rings at equal steps of 11. The outermost is the least transparent, and the cross
    // hairs are fainter still, so the grid stays behind whatever is drawn over it.
    ring(canvas, 40, 40, 33, 1, ringColour);
    ring(canvas, 40, 40, 22, 1, Rgba{40, 160, 80, 140});
    ring(canvas, 40, 40, 11, 1, Rgba{40, 160, 80, 140});
    line(canvas, 40, 6, 40, 74, 1, Rgba{40, 160, 80, 110});
    line(canvas, 6, 40, 74, 40, 1, Rgba{40, 160, 80, 110});
    return canvas;
}

RgbaImage bottomRightPiece() {
    RgbaImage canvas = makeCanvas(96, 76);
    bevelRect(canvas, 0, 0, 96, 76, kMetal, kMetalLight, kMetalDark);
    fillRect(canvas, 4, 4, 88, 44, kWindow);
    fillRect(canvas, 4, 50, 88, 11, kWindow);
    fillRect(canvas, 4, 63, 88, 11, kWindow);
    return canvas;
}

RgbaImage mapIcon(char letter, Rgba colour) {
    RgbaImage canvas = makeCanvas(13, 13);
    fillRect(canvas, 0, 0, 13, 13, kBlack);
    frameRect(canvas, 0, 0, 13, 13, 1, colour);
    const TextStyle style{1, false, colour, colour, kClear, 1};
    // A capital is 5 columns wide and 7 rows tall at this scale, so starting at (4, 3) leaves 4
    // columns and 3 rows on each side of the 13x13 icon. The offset of -6 used in panelBank then
    // puts the middle texel on the map position.
    drawText(canvas, 4, 3, std::string(1, letter), style);
    return canvas;
}

// Fonts are known by their place in the returned vector, so a new one belongs at the end. The
// glyph pictures go into the same animation as the panel pieces.
std::vector<FontGlyph> panelFonts(GafAnimation& animation) {
    std::vector<FontGlyph> fonts;
    // 0: money and ammunition counters, green segments.
    fonts.push_back(appendFont(animation, {{2, false, Rgba{170, 255, 170}, kGreen, Rgba{0, 70, 20}, 1}, false, 1, 0}));
    // 1: the speedometer, amber, standing on the pen.
    fonts.push_back(appendFont(animation, {{1, true, Rgba{255, 220, 120}, kAmber, kClear, 1}, false, 1, 0, -9}));
    // 2: small white text for the panel, the legend, the terminal and the status line, standing on
    // the pen: the status line's baseline is H - 20, just above the speed window.
    fonts.push_back(appendFont(
        animation, {{1, false, kWhite, Rgba{200, 220, 255}, Rgba{0, 0, 0, 200}, 1}, true, 1, 2, baselineGlyphY(1)}));
    return fonts;
}

ByteVector panelBank() {
    GafAnimation animation;
    // Sequence 1: the centre piece; blinking red with the alarm sample while the shield is low.
    const uint32_t centre = addImage(animation, centrePiece(false), -100, 0);
    const uint32_t alarm = addImage(animation, centrePiece(true), -100, 0);
    // Only the alarm steps carry the extra argument, the sample number, so the sound is tied to
    // the red face and the plain face stays silent.
    animation.sequences.push_back(sequenceOf(
        {gafStep(centre, 20), gafStep(alarm, 20, 1), gafStep(centre, 20), gafStep(alarm, 20, 1)}, kGafSequenceLoop));
    addStill(animation, rightPiece(), -130, 0);                // 2
    addRivet(animation);                                       // 3
    addLamp(animation, 10, Rgba{80, 140, 255}, true, -33, 15); // 4 low speed
    addLamp(animation, 10, kGreen, true, -33, 30);             // 5 high speed
    // The 8 wide lamp covers x 8 to 15 of the right piece, on the slanted metal just left of the
    // ammunition window's frame, which begins at x 20.
    addLamp(animation, 8, kRed, true, -122, 12);               // 6 empty ammunition
    for (int i = 7; i <= 10; ++i) {
        addRivet(animation);
    }
    addStill(animation, gauge(Rgba{20, 60, 160}, kCyan), -80, 17);  // 11 shield
    addStill(animation, gauge(Rgba{160, 50, 10}, kAmber), -80, 27); // 12 energy
    // This lamp starts unlit, unlike the other three. It covers W - 16 to W - 5, clear of the
    // bottom-right piece, which ends just before W - 18.
    addLamp(animation, 12, kRed, false, -16, -62);                  // 13 danger
    addStill(animation, bottomRightPiece(), -114, -78);             // 14
    // 15: the top-left piece, then a light running along its edge for ever.
    const uint32_t topLeft = addImage(animation, topLeftPiece());
    const uint32_t light = addImage(animation, scanLight());
    std::vector<GafSubframe> run{gafStep(topLeft, 6)};
    // Gives 12 positions, x 6 to 138 in steps of 12. The streak is 24 wide, so the last one ends
    // at x 161, inside the 166 wide bevelled part, and neighbouring positions overlap by half,
    // which keeps the motion smooth.
    for (int x = 6; x < 150; x += 12) {
        GafSubframe step = gafStep(light, 3);
        step.x = x;
        step.y = 52;
        run.push_back(step);
    }
    animation.sequences.push_back(sequenceOf(std::move(run), kGafSequenceLoop));
    {
        RgbaImage label = makeCanvas(90, 10);
        drawText(label, 0, 0, "CREDITS", {1, false, kCyan, kCyan, kClear, 1});
        addStill(animation, label, 36, 12); // 16
    }
    addStill(animation, radarPiece(), 0, -112); // 17
    addStill(animation, radarRings(), 32, -98); // 18
    {
        RgbaImage label = makeCanvas(40, 10);
        drawText(label, 0, 0, "KM/H", {1, false, kMetalLight, kMetalLight, kClear, 1});
        addStill(animation, label, 133, -15); // 19, beside the speed window, below the status line
    }
    addRivet(animation); // 20
    {
        RgbaImage player = makeCanvas(11, 11);
        fillDisc(player, 5.5, 5.5, 5.5, kBlack);
        fillDisc(player, 5.5, 5.5, 4, Rgba{255, 230, 40});
        // The disc is centred in the middle of texel 5 of 11, and the offset of -5 places that
        // texel on the map point.
        addStill(animation, player, -5, -5); // 21
    }
    addRivet(animation);                                           // 22
    addStill(animation, mapIcon('L', Rgba{80, 160, 255}), -6, -6); // 23 lift
    addStill(animation, mapIcon('A', Rgba{80, 160, 255}), -6, -6); // 24 lift (French)
    addStill(animation, mapIcon('S', kGreen), -6, -6);             // 25 saving plot
    addStill(animation, mapIcon('S', Rgba{160, 255, 80}), -6, -6); // 26 saving plot (French)

    // The numbered sequences must be complete before the fonts are appended, so that nothing added
    // for the glyphs can shift their numbers. It must also happen before the next line, which
    // moves the animation away.
    const std::vector<FontGlyph> fonts = panelFonts(animation);
    // This bank stops at the layout and the chunk tree instead of calling writeGafWithFonts,
    // because the alarm needs sample chunks added to the tree before it is turned into bytes.
    GafFileLayout layout = layoutGaf(keyed(std::move(animation)));
    addGafFonts(layout, fonts);
    ChunkNode tree = gafChunkTree(layout);
    const std::vector<PcmData> samples = panelSamples();
    ByteVector records;
    // The records are joined back to back with nothing between them. The count passed to both
    // sample chunks comes from the same vector, so it always agrees with the number of records.
    for (const PcmData& sample : samples) {
        const ByteVector record = writeSndRecord(sample);
        records.insert(records.end(), record.begin(), record.end());
    }
    const auto count = static_cast<uint32_t>(samples.size());
    // Relies on the order in which gafChunkTree creates the children: the sample count goes under
    // the first and the sample data under the second. A change to that order must be followed
    // here.
    tree.children[0].children.push_back(sampleCountChunk(count));
    tree.children[1].children.push_back(sampleDataChunk(count, records));
    return writeChunkFile(tree);
}

// The vignette edges darken the frame through "dst * (1 - src)": bright at the edge, black inside.
RgbaImage vignetteEdge(bool horizontal, bool flip) {
    constexpr int kDepth = 28;
    RgbaImage canvas = horizontal ? makeCanvas(8, kDepth) : makeCanvas(kDepth, 8);
    for (int d = 0; d < kDepth; ++d) {
        const double t = 1.0 - static_cast<double>(d) / (kDepth - 1);
        // The square makes the shade fall off quickly at first and softly towards the inside. At d
        // 0 the value is 150, which leaves about 41 percent of the frame's light; at d 9, t is 2/3
        // and the value is 67; at d 27 it is 0, so the strip ends without a visible edge.
        const auto v = static_cast<uint8_t>(std::lround(150.0 * t * t));
        // For the bottom and right edges the brightest line has to be the last one, so the same
        // ramp is laid down in reverse.
        const int at = flip ? kDepth - 1 - d : d;
        if (horizontal) {
            fillRect(canvas, 0, at, 8, 1, Rgba{v, v, v});
        } else {
            fillRect(canvas, at, 0, 1, 8, Rgba{v, v, v});
        }
    }
    return canvas;
}

ByteVector vPanelBank() {
    GafAnimation animation;
    addRivet(animation); // 1
    addRivet(animation); // 2
    {
        // 3: a bracket over the bottom-right piece.
        RgbaImage bracket = makeCanvas(100, 80);
        frameRect(bracket, 0, 0, 100, 80, 1, Rgba{90, 220, 255, 160});
        fillRect(bracket, 0, 0, 14, 3, kCyan);
        fillRect(bracket, 0, 0, 3, 14, kCyan);
        // The bracket is 4 larger each way than the 96x76 bottom-right piece and placed 2 further
        // out, at (-116, -80) against (-114, -78), so it leaves a margin of 2 all round.
        addStill(animation, bracket, -116, -80);
    }
    addRivet(animation);                                    // 4
    addRivet(animation);                                    // 5
    addRivet(animation);                                    // 6
    addStill(animation, vignetteEdge(true, false), 0, 0);   // 7 top
    // The offset equals the strip's depth, kDepth in vignetteEdge, so the strip ends exactly at
    // its anchor. Change both together; the right edge does the same in x.
    addStill(animation, vignetteEdge(true, true), 0, -28);  // 8 bottom
    addStill(animation, vignetteEdge(false, false), 0, 0);  // 9 left
    addStill(animation, vignetteEdge(false, true), -28, 0); // 10 right
    return writeGaf(keyed(std::move(animation)));
}

RgbaImage menuBackground(Rgba skyTop, Rgba skyBottom, Rgba floor, Rgba grid, uint32_t seed, std::string_view subtitle) {
    RgbaImage canvas = paintBackdrop(skyTop, skyBottom, floor, grid, seed);
    // The name and subtitle end above y 72, where the frame-rate box of the options begins.
    drawText(canvas, 28, 8, "OSTRA", {5, true, kWhite, Rgba{120, 200, 255}, Rgba{0, 0, 0, 200}, 1});
    // Glyphs are 8 rows tall times the scale: the name covers rows 8 to 47 and this line rows 52
    // to 67, plus a small shadow, which keeps both above y 72.
    drawText(canvas, 32, 52, subtitle, {2, false, kAmber, Rgba{255, 120, 40}, Rgba{0, 0, 0, 200}, 1});
    // The panel under the page's texts: the title at y 50, the rows from x 270, the help and the
    // descriptions reaching x 635 and y 475.
    fillRect(canvas, 250, 30, 389, 448, Rgba{0, 0, 0, 150});
    frameRect(canvas, 250, 30, 389, 448, 1, Rgba{90, 220, 255, 200});
    return canvas;
}

RgbaImage pointerArrow(Rgba colour) {
    RgbaImage canvas = makeCanvas(18, 16);
    // The larger black triangle goes down first and the coloured one on top of it, leaving a dark
    // rim that keeps the pointer readable on a bright background.
    fillTriangle(canvas, 1, 1, 17, 8, 1, 15, kBlack);
    fillTriangle(canvas, 2, 3, 14, 8, 2, 13, colour);
    return canvas;
}

ByteVector menuBank(Rgba skyTop, Rgba skyBottom, Rgba floor, Rgba grid, uint32_t seed, std::string_view subtitle) {
    GafAnimation animation;
    for (int i = 0; i < 3; ++i) {
        addRivet(animation); // 0..2
    }
    addStill(animation, menuBackground(skyTop, skyBottom, floor, grid, seed, subtitle)); // 3
    for (int i = 4; i < 7; ++i) {
        addRivet(animation);
    }
    // 7: the pointer, pulsing from amber to white.
    std::vector<GafSubframe> steps;
    for (int i = 0; i < 6; ++i) {
        // A cosine wave over six steps: t is 0, 0.25, 0.75, 1, 0.75, 0.25. The step after the last
        // would be 0 again, so the loop has no jump.
        const double t = 0.5 - 0.5 * std::cos(i * std::numbers::pi / 3.0);
        const uint32_t image = addImage(animation, pointerArrow(mixRgba(kAmber, kWhite, t)), -22, -2);
        steps.push_back(gafStep(image, 5));
    }
    animation.sequences.push_back(sequenceOf(std::move(steps), kGafSequenceLoop));
    return writeGaf(keyed(std::move(animation)));
}

std::vector<FontGlyph> menuFonts(GafAnimation& animation) {
    const Rgba shadow{0, 0, 0, 220};
    std::vector<FontGlyph> fonts;
    // 1 entries, 2 selected entry, 3 list entries, 4 the selected list entry, help and
    // descriptions, 5 the build line. The menu places every text by its baseline, and a
    // description's first line one line height less the gap below its top.
    fonts.push_back(appendFont(
        animation, {{2, false, Rgba{200, 230, 255}, Rgba{110, 160, 220}, shadow, 1}, true, 2, 4, baselineGlyphY(2)}));
    // Same scale, weight and spacing as the font before it, with only the colours changed, so an
    // entry keeps its width and position when it becomes selected. Fonts 3 and 4 form such a pair
    // too. The argument of baselineGlyphY has to follow the scale of the style.
    fonts.push_back(
        appendFont(animation, {{2, false, Rgba{255, 240, 140}, kAmber, shadow, 1}, true, 2, 4, baselineGlyphY(2)}));
    fonts.push_back(appendFont(
        animation, {{1, true, Rgba{150, 170, 195}, Rgba{110, 130, 160}, shadow, 1}, true, 1, 2, baselineGlyphY(1)}));
    fonts.push_back(appendFont(
        animation, {{1, true, Rgba{255, 245, 190}, Rgba{255, 215, 110}, shadow, 1}, true, 1, 2, baselineGlyphY(1)}));
    fonts.push_back(appendFont(
        animation, {{1, false, Rgba{140, 150, 170}, Rgba{110, 120, 140}, kClear, 1}, true, 1, 2, baselineGlyphY(1)}));
    return fonts;
}

ByteVector vMenuBank() {
    GafAnimation animation;
    // 0: the sweep, drawn additively across the canvas: black stays invisible.
    {
        RgbaImage strip = makeCanvas(64, 10, kBlack);
        for (int y = 0; y < 10; ++y) {
            // Brightness peaks between rows 4 and 5 and falls off evenly both ways. Row 4 gives t
            // 0.9 and a mix of 0.81, row 0 gives t 0.1 and a mix of 0.01, so the outer rows are
            // almost black and add next to nothing.
            const double t = 1.0 - std::abs(y - 4.5) / 5.0;
            fillRect(strip, 0, y, 64, 1, mixRgba(kBlack, Rgba{60, 140, 200}, t * t));
        }
        addStill(animation, strip);
    }
    for (int i = 1; i < 5; ++i) {
        addRivet(animation);
    }
    // 5: the spark flash, additive over the whole menu.
    {
        RgbaImage flash = makeCanvas(640, 480, Rgba{14, 18, 34});
        uint32_t state = 0x1234567u;
        // A small generator with a fixed start value, so the bolts and therefore the bank's bytes
        // are the same on each run. It takes the upper bits because the low bits of such a
        // generator repeat after short periods. The range must be above zero, since it is the
        // divisor.
        auto next = [&state](int range) {
            state = state * 1103515245u + 12345u;
            return static_cast<int>((state >> 16) % static_cast<uint32_t>(range));
        };
        for (int bolt = 0; bolt < 5; ++bolt) {
            double x = 60 + next(520);
            double y = 0;
            // Each segment goes down by 20 to 49 and sideways by at most 30, so the loop always
            // ends, after 24 segments at the latest. The last one may finish below the canvas, as
            // far down as y 528.
            while (y < 480) {
                const double nx = x + next(61) - 30;
                const double ny = y + 20 + next(30);
                // The wide blue line has to come before the thin bright one, or it would cover the
                // core of the bolt.
                line(flash, x, y, nx, ny, 3, Rgba{40, 70, 140});
                line(flash, x, y, nx, ny, 1, Rgba{150, 200, 255});
                x = nx;
                y = ny;
            }
        }
        addStill(animation, flash);
    }
    const std::vector<FontGlyph> fonts = menuFonts(animation);
    return writeGafWithFonts(keyed(std::move(animation)), fonts);
}

ByteVector vInventoryBank() {
    GafAnimation animation;
    // Darkening tiles ("dst * (1 - src)"), under the inventory, the briefing and the information
    // page (all three use the first): light grey keeps a seventh of what lies below, so the menu
    // picture and any world message beneath stay in the background; the lines darken a little more.
    for (int variant = 0; variant < 2; ++variant) {
        RgbaImage tile = makeCanvas(64, 64, Rgba{220, 220, 220});
        const Rgba lineColour = variant == 0 ? Rgba{240, 240, 240} : Rgba{236, 236, 244};
        // Lines run along the top and left only. When tiles are laid side by side, a line on all
        // four sides would come out twice as thick.
        fillRect(tile, 0, 0, 64, 1, lineColour);
        fillRect(tile, 0, 0, 1, 64, lineColour);
        fillRect(tile, 31, 31, 2, 2, lineColour);
        addStill(animation, tile);
    }
    std::vector<FontGlyph> fonts;
    // The style has no shadow colour, and a black one could not show here anyway, because additive
    // blending adds nothing for black.
    fonts.push_back(appendFont(
        animation,
        {{1, true, Rgba{200, 255, 220}, Rgba{120, 230, 170}, kClear, 1}, true, 1, 4, 0, kFontAdditiveBlend}));
    return writeGafWithFonts(keyed(std::move(animation)), fonts);
}

ByteVector cursorBank() {
    GafAnimation animation;
    RgbaImage arrow = makeCanvas(14, 20);
    // The tip sits in the canvas corner, at texel (0, 0), and the lighter arrow lies wholly inside
    // this one, which leaves a darker rim.
    fillTriangle(arrow, 0, 0, 13, 13, 0, 19, Rgba{40, 90, 140});
    fillTriangle(arrow, 1, 3, 10, 12, 1, 16, kCyan);
    addStill(animation, arrow);
    return writeGaf(keyed(std::move(animation)));
}

RgbaImage scrollArrow(bool up, Rgba colour) {
    RgbaImage canvas = makeCanvas(16, 16);
    if (up) {
        fillTriangle(canvas, 8, 1, 15, 14, 1, 14, kBlack);
        fillTriangle(canvas, 8, 3, 13, 12, 3, 12, colour);
    } else {
        fillTriangle(canvas, 1, 1, 15, 1, 8, 14, kBlack);
        fillTriangle(canvas, 3, 3, 13, 3, 8, 12, colour);
    }
    return canvas;
}

std::vector<FontGlyph> notificationFonts(GafAnimation& animation) {
    const Rgba shadow{0, 0, 0, 220};
    std::vector<FontGlyph> fonts;
    // 1 pick-up messages, 2 larger messages, 3 the briefing terminal, 4 story and ending pages,
    // 5 warnings, 6 the level banner, the saving-zone prompt and most world messages (tinted by the
    // message colour, so drawn white). The prompt starts 200 left of its zone and shows while the
    // zone is up to two columns (191 units) from the player: the English one stays whole on a
    // 640-wide screen throughout, the longer French one while the player is near the zone.
    fonts.push_back(appendFont(animation, {{1, true, kWhite, Rgba{200, 220, 255}, shadow, 1}, true, 1, 2}));
    fonts.push_back(appendFont(animation, {{2, false, kWhite, Rgba{190, 220, 255}, shadow, 1}, true, 2, 3}));
    fonts.push_back(appendFont(animation, {{1, true, Rgba{160, 255, 170}, Rgba{80, 220, 110}, kClear, 1}, true, 1, 6}));
    fonts.push_back(
        appendFont(animation, {{2, false, Rgba{230, 240, 255}, Rgba{150, 190, 240}, shadow, 1}, true, 2, 4}));
    fonts.push_back(appendFont(animation, {{2, true, Rgba{255, 210, 120}, Rgba{255, 110, 60}, shadow, 1}, true, 2, 3}));
    fonts.push_back(appendFont(animation, {{2, false, kWhite, Rgba{220, 220, 220}, shadow, 1}, true, 2, 4}));
    return fonts;
}

ByteVector vBonusBank() {
    GafAnimation animation;
    {
        // 0: the player marker, a chevron turned by the HUD.
        RgbaImage marker = makeCanvas(20, 20);
        // The two halves share the edge from (10, 1) to (10, 13) and differ in shade, which gives
        // the chevron a fold. The offset of -10 on a 20x20 canvas puts the turning point in its
        // middle.
        fillTriangle(marker, 10, 1, 19, 18, 10, 13, Rgba{255, 230, 90});
        fillTriangle(marker, 10, 1, 10, 13, 1, 18, Rgba{255, 190, 40});
        addStill(animation, marker, -10, -10);
    }
    // Counts down so that the up arrow is pushed first and becomes sequence 1, with the down arrow
    // as sequence 2.
    for (int up = 1; up >= 0; --up) {
        // 1 up and 2 down: the scroll arrows, nudging in their direction.
        const uint32_t a = addImage(animation, scrollArrow(up == 1, kCyan), -8, -8);
        const uint32_t b = addImage(animation, scrollArrow(up == 1, kWhite), -8, -8);
        GafSubframe moved = gafStep(b, 12);
        moved.y = up == 1 ? -2 : 2;
        animation.sequences.push_back(sequenceOf({gafStep(a, 12), moved}, kGafSequenceLoop));
    }
    const std::vector<FontGlyph> fonts = notificationFonts(animation);
    return writeGafWithFonts(keyed(std::move(animation)), fonts);
}

ByteVector bigTextBank(std::string_view text, int scale, Rgba top, Rgba bottom, bool withDarkBand) {
    GafAnimation animation;
    const TextStyle style{scale, true, top, bottom, Rgba{0, 0, 0, 255}, 1};
    const int width = textWidth(text, style) + 8;
    // Leaves 4 on each side of the glyphs for the shadow. At scale 4 this is 8 * 4 + 8 = 40, the
    // greatest height the pause picture may have, so neither the margin nor that scale can grow.
    const int height = 8 * scale + 8;
    RgbaImage canvas = makeCanvas(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    drawText(canvas, 4, 4, text, style);
    addStill(animation, canvas, -width / 2, -height / 2);
    if (withDarkBand) {
        // Drawn with "dst * (1 - src)": two grey bars darken the scene above and below the text.
        RgbaImage band = makeCanvas(static_cast<uint32_t>(width + 80), static_cast<uint32_t>(height + 40));
        // The band is 40 taller than the text picture and centred like it, so the text starts 20
        // below its top. A bar 12 thick leaves a gap of 8. At scale 4 the bars take rows 0 to 11
        // and 68 to 79 and the text picture rows 20 to 59. Grey 170 leaves a third of the scene's
        // light.
        fillRect(band, 0, 0, width + 80, 12, Rgba{170, 170, 170});
        fillRect(band, 0, height + 28, width + 80, 12, Rgba{170, 170, 170});
        addStill(animation, band, -(width + 80) / 2, -(height + 40) / 2);
    }
    return writeGaf(keyed(std::move(animation)));
}

struct SurpriseIcon {
    const char* label;
    bool bonus;
};

// By sequence: types 2..10 at 1..9, sequence 10 unused, types 11..19 at 11..19.
constexpr std::array<SurpriseIcon, 19> kSurpriseIcons = {{
    {"REV", false},  {"TRAP", false}, {"JAM", false},  {"DARK", false}, {"XTC", false},
    {"SLOW", false}, {"PIN", false},  {"SLIP", false}, {"STOP", false}, {"?", false},
    {"BOOM", true},  {"TOUCH", true}, {"SHLD", true},  {"GHOST", true}, {"RING", true},
    {"TIME", true},  {"AMMO", true},  {"INVUL", true}, {"X3", true},
}};

RgbaImage surpriseIcon(const SurpriseIcon& icon, double glow) {
    RgbaImage canvas = makeCanvas(44, 30);
    const Rgba base = icon.bonus ? Rgba{30, 150, 70} : Rgba{170, 40, 40};
    // Glow runs from 0 to 1 and lightens the face by at most 35 percent. The bevel and frame
    // colours are derived from the face, so the whole icon brightens together.
    const Rgba face = mixRgba(base, kWhite, glow * 0.35);
    bevelRect(canvas, 0, 0, 44, 30, face, mixRgba(face, kWhite, 0.5), mixRgba(face, kBlack, 0.6));
    frameRect(canvas, 2, 2, 40, 26, 1, mixRgba(face, kBlack, 0.3));
    const TextStyle style{1, true, kWhite, Rgba{230, 230, 230}, Rgba{0, 0, 0, 200}, 1};
    drawTextCentred(canvas, 22, 11, icon.label, style);
    return canvas;
}

ByteVector surpriseBank() {
    GafAnimation animation;
    // Each table entry yields exactly one sequence, so the table's order is the numbering. The "?"
    // entry holds the unused tenth place and keeps BOOM at 11.
    for (const SurpriseIcon& icon : kSurpriseIcons) {
        const uint32_t a = addImage(animation, surpriseIcon(icon, 0.0), 4, -8);
        const uint32_t b = addImage(animation, surpriseIcon(icon, 1.0), 4, -8);
        animation.sequences.push_back(sequenceOf({gafStep(a, 14), gafStep(b, 14)}, kGafSequenceLoop));
    }
    return writeGaf(keyed(std::move(animation)));
}

ByteVector darkZoneBank() {
    // The top-left quarter of the light window, drawn with "dst * (1 - src)" and mirrored into the
    // other three quarters: white (full dark) at the far corner, black (no dark) at the centre.
    GafAnimation animation;
    RgbaImage quarter = makeCanvas(188, 155, kBlack);
    for (int y = 0; y < 155; ++y) {
        for (int x = 0; x < 188; ++x) {
            // Each distance is divided by its own side, so the light is an ellipse that fits the
            // 188x155 quarter instead of a circle. Counting from 188 and 155 puts the centre at
            // the bottom-right corner of this quarter.
            const double dx = (188.0 - x) / 188.0;
            const double dy = (155.0 - y) / 155.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            // Full light up to 55 percent of the way out, full dark from 100 percent on. Near the
            // bottom row at x 47 the distance is 0.75, so t is about 0.44 and the value 113. At
            // the top-left corner the distance is about 1.41, which the clamp holds at 1.
            const double t = std::clamp((d - 0.55) / 0.45, 0.0, 1.0);
            const auto v = static_cast<uint8_t>(std::lround(255.0 * t));
            setPixel(quarter, x, y, Rgba{v, v, v});
        }
    }
    addStill(animation, quarter);
    return writeGaf(keyed(std::move(animation)));
}

ByteVector circularFxBank() {
    GafAnimation animation;
    std::vector<GafSubframe> steps;
    for (int i = 0; i < 8; ++i) {
        RgbaImage canvas = makeCanvas(64, 64);
        // The radius grows from 8 to 29 while the fade falls from 1 to 0.3. A spark of radius 2.5
        // at the widest ring still ends within 32 of the centre, so the 64x64 canvas does not cut
        // it.
        const double radius = 8.0 + i * 3.0;
        const double fade = 1.0 - i / 10.0;
        ring(canvas, 32, 32, radius, 6, Rgba{255, 90, 20, static_cast<uint8_t>(220 * fade)});
        ring(canvas, 32, 32, radius, 2, Rgba{255, 230, 120, static_cast<uint8_t>(255 * fade)});
        for (int k = 0; k < 8; ++k) {
            // Eight sparks stand 45 degrees apart and turn by 22.5 degrees per step, so they swirl
            // outwards as the ring opens.
            const double a = (k + i * 0.5) * std::numbers::pi / 4.0;
            fillDisc(canvas, 32 + std::cos(a) * radius, 32 + std::sin(a) * radius, 2.5, Rgba{255, 255, 200});
        }
        steps.push_back(gafStep(addImage(animation, canvas, -32, -32), 4));
    }
    animation.sequences.push_back(sequenceOf(std::move(steps), kGafSequenceLoop));
    return writeGaf(keyed(std::move(animation)));
}

// Weapon pictures, 40x24, drawn around their centre.
RgbaImage weaponPicture(int weapon, double glint) {
    RgbaImage canvas = makeCanvas(40, 24);
    const Rgba steel{150, 160, 180};
    const Rgba dark{50, 56, 70};
    switch (weapon) {
    case 0: // gatling: a bundle of barrels
        for (int b = 0; b < 3; ++b) {
            bevelRect(canvas, 10, 6 + b * 4, 28, 3, steel, kWhite, dark);
        }
        // Drawn after the barrels so that the housing, x 2 to 13, covers their left ends, which
        // begin at x 10.
        bevelRect(canvas, 2, 4, 12, 16, dark, steel, kBlack);
        break;
    case 1: // grenade
        fillDisc(canvas, 20, 14, 9, Rgba{70, 110, 60});
        fillRect(canvas, 17, 2, 6, 5, steel);
        ring(canvas, 26, 5, 3, 1, steel);
        break;
    case 2: // rocket
        fillTriangle(canvas, 32, 12, 38, 12, 32, 8, kRed);
        fillTriangle(canvas, 32, 12, 38, 12, 32, 16, kRed);
        bevelRect(canvas, 8, 8, 24, 8, steel, kWhite, dark);
        fillTriangle(canvas, 8, 8, 2, 3, 12, 8, kRed);
        fillTriangle(canvas, 8, 16, 2, 21, 12, 16, kRed);
        break;
    case 3: // flame thrower
        bevelRect(canvas, 2, 9, 18, 7, steel, kWhite, dark);
        fillTriangle(canvas, 20, 12, 38, 4, 38, 20, kAmber);
        fillTriangle(canvas, 20, 12, 34, 8, 34, 16, Rgba{255, 240, 150});
        break;
    case 4: // saw
        fillDisc(canvas, 20, 12, 10, steel);
        // Twelve teeth, one each 30 degrees, centred on the rim of the blade so that half of each
        // sticks out.
        for (int k = 0; k < 12; ++k) {
            const double a = k * std::numbers::pi / 6.0;
            fillDisc(canvas, 20 + std::cos(a) * 10, 12 + std::sin(a) * 10, 1.6, kWhite);
        }
        fillDisc(canvas, 20, 12, 3, dark);
        break;
    case 5: // homing missile
        bevelRect(canvas, 6, 9, 26, 6, Rgba{230, 230, 240}, kWhite, dark);
        fillTriangle(canvas, 32, 9, 38, 12, 32, 15, kCyan);
        fillTriangle(canvas, 6, 9, 2, 4, 12, 9, kCyan);
        fillTriangle(canvas, 6, 15, 2, 20, 12, 15, kCyan);
        break;
    case 6: // laser
        bevelRect(canvas, 2, 8, 16, 8, steel, kWhite, dark);
        fillRect(canvas, 18, 11, 20, 2, Rgba{255, 80, 200});
        fillRect(canvas, 18, 10, 20, 1, Rgba{255, 80, 200, 120});
        fillRect(canvas, 18, 13, 20, 1, Rgba{255, 80, 200, 120});
        break;
    case 7: // pulsar
        for (int r = 3; r <= 11; r += 4) {
            ring(canvas, 20, 12, r, 2, Rgba{140, 120, 255});
        }
        fillDisc(canvas, 20, 12, 2.5, kWhite);
        break;
    // Weapon 8 arrives here, as would any number without a case of its own.
    default: // mine
        fillDisc(canvas, 20, 13, 8, dark);
        for (int k = 0; k < 6; ++k) {
            const double a = k * std::numbers::pi / 3.0;
            line(canvas, 20, 13, 20 + std::cos(a) * 11, 13 + std::sin(a) * 11, 2, steel);
        }
        fillDisc(canvas, 20, 13, 3, kRed);
        break;
    }
    // A glint travelling across the picture.
    const int gx = static_cast<int>(glint * 48) - 4;
    for (int y = 0; y < 24; ++y) {
        // A slanted stripe 3 wide that moves one column left each three rows. With glint 0 it
        // starts at x -4, wholly outside the picture, so that image shows none; with glint 1 it
        // starts at 44 and only touches the lower right corner.
        for (int x = gx - (y / 3); x < gx - (y / 3) + 3; ++x) {
            if (x >= 0 && x < 40) {
                uint8_t* p = canvas.pixels.data() + (static_cast<size_t>(y) * 40 + static_cast<size_t>(x)) * 4;
                // Only texels that are at least half opaque are brightened, so the glint stays on
                // the weapon and does not appear on the empty background. The sum is capped at 255
                // because a byte would otherwise wrap round to a dark value.
                if (p[3] >= 128) {
                    for (int c = 0; c < 3; ++c) {
                        p[c] = static_cast<uint8_t>(std::min(255, p[c] + 70));
                    }
                }
            }
        }
    }
    return canvas;
}

ByteVector weaponIconBank(int weapon) {
    GafAnimation animation;
    std::vector<GafSubframe> steps;
    for (int i = 0; i < 4; ++i) {
        const uint32_t image = addImage(animation, weaponPicture(weapon, i / 3.0), -20, -12);
        // The first image has no glint and rests for 60; the other three pass in 4 each, so the
        // icon flashes briefly once per loop.
        steps.push_back(gafStep(image, i == 0 ? 60 : 4));
    }
    // Sequence 0 for the inventory, 1 for the panel; the same steps so one cursor fits both.
    animation.sequences.push_back(sequenceOf(steps, kGafSequenceLoop));
    // Both sequences refer to the same four images, as the list is copied and not moved. A change
    // to the steps must reach both, or a cursor carried from one to the other would no longer fit.
    animation.sequences.push_back(sequenceOf(steps, kGafSequenceLoop));
    return writeGaf(keyed(std::move(animation)));
}

RgbaImage loadingPicture(int variant) {
    static constexpr std::array<std::array<Rgba, 4>, 4> kThemes = {{
        {{{8, 10, 40}, {60, 40, 110}, {16, 12, 40}, {120, 80, 255}}},
        {{{40, 8, 8}, {140, 60, 20}, {30, 12, 8}, {255, 140, 40}}},
        {{{4, 30, 24}, {20, 110, 90}, {6, 24, 20}, {60, 255, 180}}},
        {{{20, 20, 24}, {90, 100, 120}, {20, 20, 26}, {200, 210, 230}}},
    }};
    // The variant indexes both this table and the titles, so it must be 0 to 3. A theme lists sky
    // top, sky bottom, floor and grid; the grid colour is used again for the heading and the frame
    // of the progress bar.
    const auto& theme = kThemes[static_cast<size_t>(variant)];
    RgbaImage canvas = paintBackdrop(theme[0], theme[1], theme[2], theme[3], 77u + static_cast<uint32_t>(variant));
    static constexpr std::array<const char*, 4> kTitles = {"ENTERING THE UNDERGROUND", "STOKING THE REACTORS",
                                                           "MAPPING THE TUNNELS", "COUNTING THE DRONES"};
    drawTextCentred(canvas, 320, 150, "LOADING", {6, true, kWhite, theme[3], Rgba{0, 0, 0, 220}, 1});
    drawTextCentred(canvas, 320, 220, kTitles[static_cast<size_t>(variant)],
                    {2, false, kWhite, kWhite, Rgba{0, 0, 0, 220}, 1});
    // The slot the progress bar fills.
    fillRect(canvas, 116, 432, 408, 22, Rgba{0, 0, 0, 200});
    frameRect(canvas, 116, 432, 408, 22, 1, theme[3]);
    return canvas;
}

ByteVector loadScreenBank() {
    GafAnimation animation;
    for (int variant = 0; variant < 4; ++variant) {
        addStill(animation, loadingPicture(variant));
    }
    RgbaImage bar = makeCanvas(400, 14);
    horizontalGradient(bar, 0, 0, 400, 14, Rgba{40, 200, 90}, Rgba{255, 230, 60});
    fillRect(bar, 0, 0, 400, 3, Rgba{255, 255, 255, 110});
    // Dark notches at x 19, 39 and on to 399 divide the bar into 20 equal parts, each the last
    // column of its part.
    for (int x = 19; x < 400; x += 20) {
        fillRect(bar, x, 0, 1, 14, Rgba{0, 0, 0, 90});
    }
    // Sequence 4, after the four pictures. It fits the slot drawn in loadingPicture with a margin
    // of 4: 116 + 4 is 120, 432 + 4 is 436, and 400x14 is 8 less each way than 408x22.
    addStill(animation, bar, 120, 436);
    return writeGaf(keyed(std::move(animation)));
}

// Sequence 0: 48 steps, two per heading of 24: a swirl turning with the vehicle, pulsing.
ByteVector timeWarpBank() {
    GafAnimation animation;
    std::vector<GafSubframe> steps;
    for (int step = 0; step < 48; ++step) {
        // Even steps are the calm picture and odd steps the pulse of the same heading, so heading
        // h owns steps 2h and 2h + 1. A heading is 15 degrees, and as y grows downwards, higher
        // headings turn clockwise on the screen.
        const int heading = step / 2;
        const bool pulse = step % 2 == 1;
        RgbaImage canvas = makeCanvas(48, 48);
        const double base = heading * std::numbers::pi / 12.0;
        ring(canvas, 24, 24, pulse ? 20 : 18, 2, Rgba{120, 160, 255, 160});
        for (int arm = 0; arm < 3; ++arm) {
            for (int k = 0; k < 14; ++k) {
                const double a = base + arm * 2.0 * std::numbers::pi / 3.0 + k * 0.12;
                const double r = 4.0 + k * 1.3;
                // Each arm is 14 dots that curl by 0.12 radians per dot and fade outwards, from
                // alpha 255 to 73. The last one lies at radius 20.9, so with its own 2.2 it stays
                // inside the 48x48 canvas. More dots would need a smaller step in both formulas.
                const auto alpha = static_cast<uint8_t>(255 - k * 14);
                fillDisc(canvas, 24 + std::cos(a) * r, 24 + std::sin(a) * r, 2.2, Rgba{180, 200, 255, alpha});
            }
        }
        // The heading mark: where the vehicle points.
        fillDisc(canvas, 24 + std::cos(base) * 21, 24 + std::sin(base) * 21, 2.5, kWhite);
        steps.push_back(gafStep(addImage(animation, canvas, -24, -24), 3));
    }
    animation.sequences.push_back(sequenceOf(std::move(steps), kGafSequenceLoop));
    return writeGaf(keyed(std::move(animation)));
}

ByteVector scoreBank() {
    GafAnimation animation;
    RgbaImage canvas = makeCanvas(640, 480);
    verticalGradient(canvas, 0, 0, 640, 480, Rgba{6, 10, 30}, Rgba{20, 30, 70});
    // Bands 18 tall repeat each 36, so shaded and plain lines of equal height alternate down the
    // table. The frame is drawn later and stays on top of them.
    for (int y = 106; y < 470; y += 36) {
        fillRect(canvas, 24, y, 592, 18, Rgba{255, 255, 255, 14});
    }
    frameRect(canvas, 16, 36, 608, 436, 2, Rgba{80, 200, 140});
    fillRect(canvas, 16, 98, 608, 1, Rgba{80, 200, 140});
    addStill(animation, canvas);
    return writeGaf(keyed(std::move(animation)));
}

} // namespace

// The returned index stays valid for as long as images are only appended, which holds for the code
// here; steps store it through gafStep.
uint32_t addImage(GafAnimation& animation, const RgbaImage& canvas, int32_t xOffset, int32_t yOffset) {
    animation.images.push_back(toGafImage(canvas, xOffset, yOffset));
    return static_cast<uint32_t>(animation.images.size() - 1);
}

void addStill(GafAnimation& animation, const RgbaImage& canvas, int32_t xOffset, int32_t yOffset) {
    const uint32_t image = addImage(animation, canvas, xOffset, yOffset);
    // A single step without the loop flag. Since one image and one sequence are added together,
    // each call takes the next sequence number.
    animation.sequences.push_back(sequenceOf({gafStep(image, 10)}));
}

RgbaImage paintBackdrop(Rgba skyTop, Rgba skyBottom, Rgba floor, Rgba grid, uint32_t seed) {
    RgbaImage canvas = makeCanvas(640, 480);
    constexpr int kHorizon = 300;
    verticalGradient(canvas, 0, 0, 640, kHorizon, skyTop, skyBottom);
    verticalGradient(canvas, 0, kHorizon, 640, 480 - kHorizon, floor, mixRgba(floor, kBlack, 0.5));
    // A skyline of blocks on the horizon.
    uint32_t state = seed * 2654435761u + 1;
    // The sequence depends on the seed alone, so a given seed always paints the same skyline. The
    // calls share one state: one more or one fewer next() changes each block and window painted
    // after it.
    auto next = [&state](int range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<uint32_t>(range));
    };
    const Rgba block = mixRgba(skyTop, kBlack, 0.6);
    // The step is the block's own width, 24 to 63, so the loop always moves on. Blocks are drawn 2
    // narrower than their step, which leaves a gap of sky between them.
    for (int x = 0; x < 640;) {
        const int width = 24 + next(40);
        const int height = 30 + next(110);
        fillRect(canvas, x, kHorizon - height, width - 2, height, block);
        for (int wy = kHorizon - height + 8; wy < kHorizon - 6; wy += 14) {
            // Window columns keep clear of the block's sides: a block 24 wide gets columns at 5
            // and 15 from its left edge and no third. Roughly one window in three is lit.
            for (int wx = x + 5; wx < x + width - 8; wx += 10) {
                if (next(3) == 0) {
                    fillRect(canvas, wx, wy, 4, 5, mixRgba(grid, kWhite, 0.3));
                }
            }
        }
        x += width;
    }
    // The floor grid, converging on the centre of the horizon.
    for (int k = -12; k <= 12; ++k) {
        // Lines are 12 apart at the horizon and 80 apart at the bottom. The outer ones end far
        // outside the canvas, at 320 plus or minus 960, so that the sides of the floor are covered
        // as well.
        line(canvas, 320 + k * 12, kHorizon, 320 + k * 80, 480, 1, mixRgba(grid, floor, 0.3));
    }
    for (int row = 1; row < 10; ++row) {
        // The power above 1 crowds the rows near the horizon and spreads them towards the viewer:
        // row 1 falls at y 302, row 5 at 351 and row 9 at 448.
        const int y = kHorizon + static_cast<int>(180.0 * std::pow(row / 10.0, 1.8));
        fillRect(canvas, 0, y, 640, 1, mixRgba(grid, floor, 0.3));
    }
    // Drawn last, in the pure grid colour, so that the horizon crosses the feet of the blocks and
    // the tops of the grid lines.
    fillRect(canvas, 0, kHorizon, 640, 1, grid);
    return canvas;
}

void addHudMedia(SampleWorld& world) {
    const std::string data = "COMMON/DATA/";
    world.add(data + "PANEL/V-PANEL.GAF", vPanelBank());
    world.add(data + "PANEL/PANEL.GAF", panelBank());
    world.add(data + "MENU/MENU.GAF",
              menuBank(Rgba{6, 10, 40}, Rgba{50, 40, 110}, Rgba{14, 10, 36}, Rgba{110, 90, 255}, 1, "SAMPLE WORLD"));
    // The same layout as the common menu under another root, with its own colours, subtitle and
    // seed, so the skyline differs too.
    world.add("UNDERGROUND/DATA/MENU/MENU.GAF",
              menuBank(Rgba{30, 8, 4}, Rgba{120, 50, 20}, Rgba{26, 12, 6}, Rgba{255, 140, 50}, 2, "THE UNDERGROUND"));
    world.add(data + "MENU/V-MENU.GAF", vMenuBank());
    // Centred, and no taller than 40: the need-cash message's first line starts at (120, 240) and
    // its next lines 22 below, beside and under the picture.
    world.add(data + "MENU/PAUSE.GAF", bigTextBank("PAUSE", 4, kWhite, kCyan, false));
    world.add(data + "EXTRA/FAILED.GAF", bigTextBank("MISSION FAILED", 4, Rgba{255, 220, 120}, kRed, true));
    world.add(data + "EXTRA/COINS.GAF", bigTextBank("DEMO - PRESS A KEY", 3, kWhite, kAmber, true));
    world.add(data + "EXTRA/SCORE.GAF", scoreBank());
    world.add(data + "OBJECT/ITEM/SURPRISE.GAF", surpriseBank());
    world.add(data + "OBJECT/FX/DARKZONE.GAF", darkZoneBank());
    world.add(data + "OBJECT/FX/CIRCULAR-FX.GAF", circularFxBank());
    world.add(data + "MENU/V-INVENTORY.GAF", vInventoryBank());
    world.add(data + "MENU/CURSOR.GAF", cursorBank());
    world.add(data + "EXTRA/V-BONUS.GAF", vBonusBank());
    static constexpr std::array<const char*, 9> kWeaponWords = {"GATLING", "GRENADE", "ROCKET", "FIRE", "SAW",
                                                                "MISSILE", "LASER",   "PULSAR", "MINE"};
    // The position in the word list is also the case number in weaponPicture, so the two orders
    // must match: FIRE is 3, the flame thrower, and MINE is 8, which the default case draws.
    for (size_t weapon = 0; weapon < kWeaponWords.size(); ++weapon) {
        world.add(data + "OBJECT/ITEM/ICON-" + kWeaponWords[weapon] + ".GAF", weaponIconBank(static_cast<int>(weapon)));
    }
    world.add(data + "MENU/LOADSCREEN.GAF", loadScreenBank());
    world.add(data + "OBJECT/FX/TIME-WARP.GAF", timeWarpBank());
}

// Gives code outside this unnamed namespace the same bytes that addHudMedia stores as
// TIME-WARP.GAF; they are built anew on each call.
ByteVector sampleTimeWarpBank() {
    return timeWarpBank();
}

} // namespace kavel
