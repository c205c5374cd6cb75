/*
 * Builds the text and picture entries of the sample world's story, credits, ending, briefing and
 * slide screens. addScreenMedia drives it: texts pass through dosText, which converts each line
 * with latin1, and pictures are painted by the helpers here, then encoded as TGA or GAF and added
 * to the world under their path. Each picture helper starts from its own canvas and paints from
 * back to front, so moving a call changes what covers what. Panels that keep text readable are
 * placed for fixed screen positions, so text columns and panels have to move together.
 */
#include "sample_world/levels_catalogue.h"
#include "sample_world/media_parts.h"

#include "writers/gaf_writer.h"
#include "writers/tga_writer.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

namespace kavel {

namespace {

// The alpha left out here takes Rgba's default of 255, so both colours are opaque.
constexpr Rgba kWhite{255, 255, 255};
constexpr Rgba kBlack{0, 0, 0};
// Slightly translucent, so a little of the picture shows through the text shadows.
constexpr Rgba kShadow{0, 0, 0, 220};

// The sources are UTF-8; the game's texts are Latin-1 (é is the single byte 0xE9).
std::string latin1(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<uint8_t>(utf8[i]);
        // In UTF-8 the lead byte 0xC3 covers U+00C0 to U+00FF, the accented letters used here. The
        // low six bits of the second byte, set on top of 0xC0, give the Latin-1 code: é is C3 A9,
        // 0xA9 & 0x3F is 0x29, and with 0xC0 that makes 0xE9. The length check leaves a lone 0xC3
        // at the end to be copied as it is.
        if (c == 0xC3 && i + 1 < utf8.size()) {
            out.push_back(static_cast<char>((static_cast<uint8_t>(utf8[i + 1]) & 0x3F) | 0xC0));
            // The second byte has been used up; without this step it would be copied as a
            // character of its own.
            ++i;
        } else {
            // ASCII passes through unchanged, tabs included. Other multi-byte characters, such as
            // curly quotes or a long dash, would be copied byte by byte and come out as several
            // wrong characters, so keep them out of the texts.
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// Lines end with CR LF as in the original files; the screens drop the CR.
std::string dosText(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view l : lines) {
        // Conversion happens here, so callers pass plain UTF-8 literals. An empty string becomes a
        // blank line, and the last line gets its line end too.
        text += latin1(l);
        text += "\r\n";
    }
    return text;
}

// A top-down hover tank facing right, centred on (cx, cy).
void drawTank(RgbaImage& canvas, double cx, double cy, double size, Rgba body) {
    // Both shades follow from the body colour, so one argument recolours the tank: a body red of
    // 80 gives 36 in the dark shade and 150 in the light one.
    const Rgba dark = mixRgba(body, kBlack, 0.55);
    const Rgba light = mixRgba(body, kWhite, 0.4);
    // The two side bands mirror each other around cy, from 0.45 to 0.75 of size away. The casts
    // cut to whole pixels: size 50 at cy 360 puts the upper band at y 322, 15 high.
    fillRect(canvas, static_cast<int>(cx - size), static_cast<int>(cy - size * 0.75), static_cast<int>(size * 2),
             static_cast<int>(size * 0.3), dark);
    fillRect(canvas, static_cast<int>(cx - size), static_cast<int>(cy + size * 0.45), static_cast<int>(size * 2),
             static_cast<int>(size * 0.3), dark);
    // The hull's rear corners reach 0.5 of size from the middle, just past the bands' inner edge
    // at 0.45, so the parts join there. It goes over the bands and under the turret disc and
    // barrel.
    fillTriangle(canvas, cx - size * 0.9, cy - size * 0.5, cx + size * 1.1, cy, cx - size * 0.9, cy + size * 0.5, body);
    fillDisc(canvas, cx - size * 0.1, cy, size * 0.35, light);
    line(canvas, cx - size * 0.1, cy, cx + size * 1.0, cy, size * 0.12, dark);
    fillDisc(canvas, cx - size * 1.1, cy, size * 0.22, Rgba{120, 200, 255, 200});
}

void drawDrone(RgbaImage& canvas, double cx, double cy, double size) {
    // Painted from the outside in, as the small bright disc would vanish under the darker one. The
    // ring is centred on size, so the drone reaches further than its size: 22 gives a band from
    // 19.25 to 24.75.
    ring(canvas, cx, cy, size, size * 0.25, Rgba{200, 60, 50});
    fillDisc(canvas, cx, cy, size * 0.45, Rgba{90, 20, 20});
    fillDisc(canvas, cx, cy, size * 0.2, Rgba{255, 120, 80});
}

void caption(RgbaImage& canvas, std::string_view text) {
    // Call this last, since it darkens whatever is already there. Alpha 170 of 255 lets a third of
    // the picture through. The strip fits a 640 x 480 canvas and covers rows 430 to 469.
    fillRect(canvas, 0, 430, 640, 40, Rgba{0, 0, 0, 170});
    drawTextCentred(canvas, 320, 442, text, {2, false, kWhite, Rgba{200, 220, 255}, kShadow, 1});
}

// Numbers 1 to 5 have their own 640 x 480 scene; any other number gets the smaller title slide.
// The calls to paintBackdrop end with a different seed for each scene.
RgbaImage slide(int number) {
    switch (number) {
    case 1: {
        RgbaImage canvas = paintBackdrop({8, 10, 40}, {60, 40, 110}, {16, 12, 40}, {120, 80, 255}, 11);
        drawTank(canvas, 320, 360, 50, Rgba{80, 150, 220});
        caption(canvas, "THE LAST HOVER-TANK");
        return canvas;
    }
    case 2: {
        RgbaImage canvas = paintBackdrop({40, 8, 8}, {140, 60, 20}, {30, 12, 8}, {255, 140, 40}, 12);
        for (int i = 0; i < 5; ++i) {
            // The sine spreads the row of drones over a wave of up to 40 pixels: the first is at y
            // 200, the second at about 239.
            drawDrone(canvas, 120 + i * 100, 200 + 40 * std::sin(i * 1.3), 22);
        }
        caption(canvas, "DRONES ON PATROL");
        return canvas;
    }
    case 3: {
        RgbaImage canvas = makeCanvas(640, 480, Rgba{6, 20, 16});
        // Large discs go first, because each smaller one covers the middle of the one before. At
        // radius 220 t is 1, the dark green; at the last radius, 20, it is about 0.09, close to
        // the pale yellow. Counting upwards would leave only the largest disc visible.
        for (int r = 220; r > 0; r -= 20) {
            const double t = r / 220.0;
            fillDisc(canvas, 320, 220, r, mixRgba(Rgba{255, 240, 160}, Rgba{10, 60, 40}, t));
        }
        // Twelve spokes, 30 degrees apart, run from 60 to 230 pixels from the centre, so the
        // bright core stays free and the tips pass the largest disc by 10.
        for (int k = 0; k < 12; ++k) {
            const double a = k * std::numbers::pi / 6.0;
            line(canvas, 320 + std::cos(a) * 60, 220 + std::sin(a) * 60, 320 + std::cos(a) * 230,
                 220 + std::sin(a) * 230, 3, Rgba{20, 80, 60});
        }
        caption(canvas, "THE REACTOR CORE");
        return canvas;
    }
    case 4: {
        RgbaImage canvas = makeCanvas(640, 480, Rgba{14, 14, 18});
        // Tunnels seen from above: a maze of lit corridors.
        for (int i = 0; i < 9; ++i) {
            // Nine corridors each way, 64 apart across and 45 apart down. The last upright one
            // ends at x 575 and the last level one at y 419, above the caption strip.
            fillRect(canvas, 40 + i * 64, 40, 24, 360, Rgba{50, 54, 70});
            fillRect(canvas, 40, 40 + i * 45, 560, 20, Rgba{50, 54, 70});
        }
        // The lights need a loop of their own: drawn in the first one, they would be cut by the
        // level corridors that follow. An offset of 51 against 40 centres 2 pixels in a corridor
        // of 24, with 11 on either side.
        for (int i = 0; i < 9; ++i) {
            fillRect(canvas, 51 + i * 64, 40, 2, 360, Rgba{255, 200, 80});
        }
        drawTank(canvas, 190, 230, 14, Rgba{80, 150, 220});
        drawDrone(canvas, 440, 140, 9);
        drawDrone(canvas, 500, 320, 9);
        caption(canvas, "MAPPING THE TUNNELS");
        return canvas;
    }
    case 5: {
        RgbaImage canvas = paintBackdrop({4, 30, 24}, {20, 110, 90}, {6, 24, 20}, {60, 255, 180}, 15);
        for (int i = 0; i < 3; ++i) {
            // Panels are 100 wide and 130 apart, so the first is centred at 140 + 50 = 190. The
            // labels below use that centre with the same step; change both together.
            bevelRect(canvas, 140 + i * 130, 300, 100, 60, Rgba{90, 90, 110}, Rgba{170, 170, 190}, Rgba{30, 30, 40});
            drawTextCentred(canvas, 190 + i * 130, 322, i == 1 ? "LIFT" : "GATE",
                            {2, false, Rgba{255, 230, 80}, Rgba{255, 180, 40}, kShadow, 1});
        }
        caption(canvas, "CODES OPEN THE GATES");
        return canvas;
    }
    // Slide 6 of the loop in addScreenMedia lands here.
    default: {
        // A smaller slide: the shows centre pictures of any size.
        RgbaImage canvas = makeCanvas(320, 240, Rgba{10, 10, 30});
        verticalGradient(canvas, 0, 0, 320, 240, Rgba{10, 10, 40}, Rgba{70, 20, 70});
        drawTextCentred(canvas, 160, 80, "OSTRA", {5, true, kWhite, Rgba{255, 140, 220}, kShadow, 1});
        drawTextCentred(canvas, 160, 150, "SAMPLE WORLD", {2, false, kWhite, kWhite, kShadow, 1});
        return canvas;
    }
    }
}

RgbaImage storyPicture() {
    RgbaImage canvas = paintBackdrop({4, 6, 20}, {30, 24, 70}, {10, 8, 24}, {80, 60, 180}, 21);
    // Darken where the story text runs (from x 128, ending by x 576) so it stays readable.
    fillRect(canvas, 112, 84, 480, 396, Rgba{0, 0, 0, 140});
    // Painted after the dark panel but clear of it: at size 22 the nose ends near x 84, and the
    // panel starts at 112.
    drawTank(canvas, 60, 420, 22, Rgba{80, 150, 220});
    return canvas;
}

RgbaImage endingPicture() {
    RgbaImage canvas = paintBackdrop({60, 30, 10}, {255, 170, 80}, {40, 20, 10}, {255, 200, 120}, 31);
    // The disc goes before the dark band, which then dims it along with the sky. The band ends at
    // y 359, so the lowest ten or so rows of the disc, down to about 370, keep their brightness.
    fillDisc(canvas, 320, 300, 70, Rgba{255, 240, 200, 200});
    fillRect(canvas, 0, 60, 640, 300, Rgba{0, 0, 0, 110});
    return canvas;
}

// The canvas should be opaque throughout, as GAF pictures turn transparent where alpha is below
// 128.
ByteVector fullScreenGaf(const RgbaImage& canvas) {
    GafAnimation animation;
    addStill(animation, canvas);
    return writeGaf(animation);
}

RgbaImage creditsPicture() {
    RgbaImage canvas = makeCanvas(640, 480);
    // makeCanvas starts out clear, so this opaque gradient has to cover the full canvas.
    // Translucent paint on top of it then leaves the alpha at 255, and the GAF picture gets no
    // holes.
    verticalGradient(canvas, 0, 0, 640, 480, Rgba{8, 8, 24}, Rgba{30, 10, 40});
    drawText(canvas, 30, 60, "OSTRA", {6, true, kWhite, Rgba{140, 200, 255}, kShadow, 1});
    drawText(canvas, 34, 120, "CREDITS", {3, false, Rgba{255, 210, 120}, Rgba{255, 140, 60}, kShadow, 1});
    drawTank(canvas, 170, 300, 60, Rgba{80, 150, 220});
    // The text scrolls in the column from x 380: keep it plain.
    fillRect(canvas, 370, 0, 270, 480, Rgba{0, 0, 0, 160});
    // A one-pixel line on the panel's left edge, drawn after the panel so that it isn't darkened.
    fillRect(canvas, 370, 0, 1, 480, Rgba{90, 220, 255, 180});
    return canvas;
}

RgbaImage gameOverPicture() {
    RgbaImage canvas = makeCanvas(640, 480);
    verticalGradient(canvas, 0, 0, 640, 480, Rgba{30, 0, 0}, Rgba{0, 0, 0});
    // Ten rings, from radius 40 to 364. The outer ones are larger than the 480-pixel height and
    // are clipped at the canvas edges; the largest shows only near the corners, which are 400 from
    // the centre.
    for (int r = 40; r < 400; r += 36) {
        ring(canvas, 320, 240, r, 2, Rgba{120, 20, 20, 120});
    }
    drawTextCentred(canvas, 320, 190, "GAME OVER", {8, true, Rgba{255, 230, 160}, Rgba{255, 40, 30}, kShadow, 1});
    return canvas;
}

} // namespace

void addScreenMedia(SampleWorld& world) {
    const std::string extra = "COMMON/DATA/EXTRA/";
    // The story screen draws from x 128: the lines end well before the right edge.
    world.addText(extra + "STORY-EN.TXT", dosText({
                                              "THE SAMPLE WORLD",
                                              "",
                                              "Deep below the city, the old",
                                              "transit tunnels belong to",
                                              "machines that no one remembers",
                                              "building. Drones patrol the",
                                              "platforms, turrets guard the",
                                              "lifts, and the reactor that",
                                              "feeds them all is running wild.",
                                              "",
                                              "You drive the last working",
                                              "hover-tank. Find the codes,",
                                              "open the gates and shut the",
                                              "reactor down.",
                                              "",
                                              "Good luck, pilot.",
                                          }));
    // Accented letters are written as they are; dosText stores each as one byte, so a line's
    // length in the file is its count of characters.
    world.addText(extra + "STORY-FR.TXT", dosText({
                                              "LE MONDE D'ESSAI",
                                              "",
                                              "Sous la ville, les vieux tunnels",
                                              "du métro appartiennent à des",
                                              "machines que personne ne se",
                                              "souvient d'avoir construites.",
                                              "Des drones gardent les quais,",
                                              "des tourelles les ascenseurs,",
                                              "et le réacteur s'emballe.",
                                              "",
                                              "Vous pilotez le dernier char à",
                                              "coussin d'air en état de marche.",
                                              "Trouvez les codes, ouvrez les",
                                              "portes et arrêtez le réacteur.",
                                              "",
                                              "Bonne chance, pilote.",
                                          }));
    world.addText(extra + "CREDITS-EN.TXT", dosText({
                                                "OSTRA",
                                                "",
                                                "THE SAMPLE WORLD",
                                                "",
                                                "Pictures",
                                                "drawn by code,",
                                                "pixel by pixel",
                                                "",
                                                "Sounds and music",
                                                "from a small",
                                                "tone synthesizer",
                                                "",
                                                "Levels and texts",
                                                "written for testing",
                                                "",
                                                "Thank you for playing",
                                            }));
    world.addText(extra + "CREDITS-FR.TXT", dosText({
                                                "OSTRA",
                                                "",
                                                "LE MONDE D'ESSAI",
                                                "",
                                                "Images",
                                                "dessinées par le code,",
                                                "pixel après pixel",
                                                "",
                                                "Sons et musique",
                                                "d'un petit",
                                                "synthétiseur",
                                                "",
                                                "Niveaux et textes",
                                                "écrits pour les essais",
                                                "",
                                                "Merci d'avoir joué",
                                            }));
    // Each language has its ending in two files, the second with -2 in its name.
    world.addText(extra + "THEEND-EN.TXT", dosText({
                                               "THE REACTOR IS SILENT.",
                                               "",
                                               "One by one the drones drop to the",
                                               "platforms, and the tunnels go dark",
                                               "and quiet for the first time in years.",
                                           }));
    world.addText(extra + "THEEND-EN-2.TXT", dosText({
                                                 "The city above never knew.",
                                                 "",
                                                 "Somewhere a lift hums back to",
                                                 "life, waiting for the next pilot.",
                                                 "",
                                                 "THE END",
                                             }));
    world.addText(extra + "THEEND-FR.TXT", dosText({
                                               "Le réacteur s'est tu.",
                                               "",
                                               "Un à un les drones tombent sur les",
                                               "quais, et les tunnels retrouvent le",
                                               "noir et le silence après des années.",
                                           }));
    world.addText(extra + "THEEND-FR-2.TXT", dosText({
                                                 "La ville, là-haut, n'a rien su.",
                                                 "",
                                                 "Quelque part, un ascenseur",
                                                 "se remet à ronronner,",
                                                 "prêt pour le suivant.",
                                                 "",
                                                 "FIN",
                                             }));
    // A tab parts the label from its text, and a line that starts with a tab carries on the entry
    // above it. This level's briefings are written by hand, so the loop over the level list below
    // leaves it out.
    world.addText("UNDERGROUND/T1U1-EN.TXT", dosText({
                                                 "SECTOR 1 - THE UNDERGROUND",
                                                 "",
                                                 "Goal:\tReach the lift at the end of the tunnel.",
                                                 "Fare:\tThe lift takes 500 credits: pick up",
                                                 "\tthe money bag below your start.",
                                                 "Watch:\tDrones patrol the platforms.",
                                                 "Tip:\tCollect credits and keys on the way.",
                                                 "",
                                                 "Press a key when you are ready.",
                                             }));
    world.addText("UNDERGROUND/T1U1-FR.TXT", dosText({
                                                 "SECTEUR 1 - LES SOUTERRAINS",
                                                 "",
                                                 "But :\tAtteindre l'ascenseur au bout du tunnel.",
                                                 "Prix :\tL'ascenseur coûte 500 crédits : prenez",
                                                 "\tle sac d'argent sous votre départ.",
                                                 "Danger :\tDes drones gardent les quais.",
                                                 "Conseil :\tRamassez crédits et clés en route.",
                                                 "",
                                                 "Appuyez sur une touche quand vous êtes prêt.",
                                             }));

    // Every other level of the level list gets a short briefing in both languages.
    for (const SampleLevelSpec& level : sampleLevelCatalogue()) {
        // Folder and name are compared together, so a level called T1U1 in another folder would
        // still get its short briefing. Without this test the generic texts would be added under
        // the same paths as the two above.
        if (level.folder == "UNDERGROUND" && level.name == "T1U1") {
            continue;
        }
        const std::string base = level.folder + "/" + level.name;
        // One title serves both languages, so it appears untranslated in the French briefing. It
        // goes through latin1 like the other lines, so it must be UTF-8 within the same range.
        const std::string title = level.folder + " " + level.id + " - " + level.title;
        world.addText(base + "-EN.TXT", dosText({
                                            title,
                                            "",
                                            "Goal:\tFind the lift to the next level.",
                                            "Watch:\tThe machines here shoot on sight.",
                                            "",
                                            "Press a key when you are ready.",
                                        }));
        world.addText(base + "-FR.TXT", dosText({
                                            title,
                                            "",
                                            "But :\tTrouver l'ascenseur suivant.",
                                            "Danger :\tIci les machines tirent à vue.",
                                            "",
                                            "Appuyez sur une touche quand vous êtes prêt.",
                                        }));
    }

    world.add(extra + "story.tga", writeTga(storyPicture(), {10, 24, true}));
    // This one is written with 32 bits a pixel, the story picture with 24, which leaves no room
    // for alpha.
    world.add(extra + "THEEND.TGA", writeTga(endingPicture(), {10, 32, false}));
    world.add(extra + "CREDITS.GAF", fullScreenGaf(creditsPicture()));
    world.add(extra + "GAME-OVER.GAF", fullScreenGaf(gameOverPicture()));
    // Slides in several TGA flavours: run-length and raw, 16 and 24 bits, both row orders.
    const std::array<TgaOptions, 6> kSlideOptions = {{
        {10, 24, true},
        {10, 16, true},
        {10, 24, false},
        {10, 16, false},
        {10, 32, true},
        {2, 16, false},
    }};
    // Slide numbers start at 1 and the options at 0, hence the - 1 below. The loop's end and the
    // array size must grow together, or the index runs past the options.
    for (int number = 1; number <= 6; ++number) {
        char name[32];
        // Numbers are padded to three digits: 3 gives SLIDES/SLIDE-003.TGA, 20 characters plus the
        // terminator, well within the 32 bytes.
        std::snprintf(name, sizeof name, "SLIDES/SLIDE-%03d.TGA", number);
        // Number and options pair up by position: slide 4 is run-length with 16 bits, and slide 6,
        // the small one, is the only raw file. Reordering the options changes which scene tests
        // which flavour.
        world.add(name, writeTga(slide(number), kSlideOptions[static_cast<size_t>(number - 1)]));
    }
}

} // namespace kavel
