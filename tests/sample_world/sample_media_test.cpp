/*
 * Builds the sample world's media in memory and runs the content decoders over it, checking
 * sequence counts, picture sizes, glyph tables, sound lengths and text limits. The tests share one
 * world, built on first use and looked up by exact path. Small helpers turn a path into bytes, a
 * decoded bank or its fonts, and report a missing or undecodable file as a failure of the calling
 * test. The last test also reads the copies on disk, so the generated world has to be written
 * before it runs.
 */
#include "content/font.h"
#include "content/gaf.h"
#include "content/sample_bank.h"
#include "content/tga.h"
#include "content/wav.h"
#include "sample_world/levels_catalogue.h"
#include "sample_world/media_bitmap_font.h"
#include "sample_world/media_parts.h"
#include "sample_world/sample_world.h"
#include "sample_world/sample_world_dir.h"
#include "writers/avi_writer.h"
#include "writers/intro_movie.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>

namespace kavel {
namespace {

// The lambda fills the world on the first call and later calls return the same const object. This
// spares each test a rebuild and keeps the references handed out by fileOf valid for the whole
// run.
const SampleWorld& media() {
    static const SampleWorld world = [] {
        SampleWorld w;
        addSampleMedia(w);
        return w;
    }();
    return world;
}

// EXPECT_NE does not stop the test, so a missing path still needs something to return by
// reference: the static empty vector. The lookup is case-sensitive and takes the path as it was
// added, so "story.tga" and "STORY.TGA" would be different keys.
const std::vector<uint8_t>& fileOf(const std::string& path) {
    static const std::vector<uint8_t> none;
    const auto it = media().files.find(path);
    EXPECT_NE(it, media().files.end()) << path;
    return it == media().files.end() ? none : it->second;
}

// A failed decode is recorded but is not fatal, so the caller still receives the animation as
// decodeGaf left it, possibly with no sequences.
GafAnimation gafOf(const std::string& path, int mode) {
    GafAnimation animation;
    EXPECT_TRUE(decodeGaf(fileOf(path), animation, mode)) << path;
    return animation;
}

// decodeFont needs the number of images in the bank, so the bank is decoded twice: first for its
// image headers, whose count is then passed along, and then for the font tables.
std::vector<FontGlyph> fontsOf(const std::string& path) {
    GafAnimation headers;
    EXPECT_TRUE(decodeGaf(fileOf(path), headers, kGafModeHeadersOnly)) << path;
    std::vector<FontGlyph> fonts;
    EXPECT_TRUE(decodeFont(fileOf(path), static_cast<uint32_t>(headers.images.size()), fonts)) << path;
    return fonts;
}

TEST(SampleMedia, BuildsWithoutErrorsAndTheSameBytesEveryTime) {
    EXPECT_TRUE(media().errors.empty());
    // A second world built from scratch in the same process must match the shared one in both
    // names and bytes. State carried over between two builds, or a random or time-based value in a
    // writer, would show up here.
    SampleWorld again;
    addSampleMedia(again);
    EXPECT_EQ(again.files, media().files);
}

// Every bank the HUD loads decodes in the HUD's mode, with the counts it requires, and the pictures
// it draws have pixels.
TEST(SampleMedia, HudBanksDecodeInTheirModes) {
    const std::string data = "COMMON/DATA/";
    struct Bank {
        std::string path;
        int mode;
        size_t minimumSequences;
    };
    // Each row holds the path under COMMON/DATA/, the decode mode and the least number of
    // sequences. The counts are lower bounds, so a bank may gain sequences without breaking the
    // test.
    const std::vector<Bank> banks = {
        {"PANEL/V-PANEL.GAF", 4, 10},
        {"MENU/MENU.GAF", 0, 8},
        {"MENU/V-MENU.GAF", 0, 6},
        {"PANEL/PANEL.GAF", 0, 26},
        {"MENU/PAUSE.GAF", 2, 1},
        {"EXTRA/FAILED.GAF", 4, 2},
        {"MENU/V-INVENTORY.GAF", 0, 1},
        {"EXTRA/COINS.GAF", 4, 2},
        {"EXTRA/SCORE.GAF", 3, 1},
        {"MENU/CURSOR.GAF", 3, 1},
        {"EXTRA/V-BONUS.GAF", 0, 3},
        {"OBJECT/ITEM/SURPRISE.GAF", 0, 19},
        {"OBJECT/FX/DARKZONE.GAF", 2, 1},
        {"OBJECT/FX/CIRCULAR-FX.GAF", 0, 1},
        {"OBJECT/ITEM/ICON-GATLING.GAF", 0, 2},
        {"OBJECT/ITEM/ICON-GRENADE.GAF", 0, 2},
        {"OBJECT/ITEM/ICON-ROCKET.GAF", 0, 2},
        {"OBJECT/ITEM/ICON-FIRE.GAF", 0, 2},
        {"OBJECT/ITEM/ICON-SAW.GAF", 0, 2},
        {"OBJECT/ITEM/ICON-MISSILE.GAF", 0, 2},
        {"OBJECT/ITEM/ICON-LASER.GAF", 0, 2},
        {"OBJECT/ITEM/ICON-PULSAR.GAF", 0, 2},
        {"OBJECT/ITEM/ICON-MINE.GAF", 0, 2},
    };
    for (const Bank& bank : banks) {
        SCOPED_TRACE(bank.path);
        const GafAnimation animation = gafOf(data + bank.path, bank.mode);
        // These checks are fatal because the lines after them index what they prove: a sequence
        // needs a step before steps[0] is read, and the step's image number must lie inside the
        // image list.
        ASSERT_GE(animation.sequences.size(), bank.minimumSequences);
        for (const GafSequence& sequence : animation.sequences) {
            ASSERT_FALSE(sequence.steps.empty());
            const uint32_t image = sequence.steps[0].image;
            ASSERT_LT(image, animation.images.size());
            // Only banks decoded in modes 0 and 4 are held to one pixel entry per picture
            // position, width times height. For modes 2 and 3 the test stops at a valid image
            // number.
            if (bank.mode == 0 || bank.mode == 4) {
                EXPECT_EQ(animation.images[image].pixels.size(),
                          static_cast<size_t>(animation.images[image].width) * animation.images[image].height);
            }
        }
    }
    // Indexing sequences 3 and 7 is covered by the table above, which demands at least 8 sequences
    // of this bank in the same mode; lowering that minimum would remove the guard. Sequence 7
    // needs two or more steps, and sequence 3 has to start with a full 640 by 480 picture.
    const GafAnimation menu = gafOf(data + "MENU/MENU.GAF", 0);
    EXPECT_GE(menu.sequences[7].steps.size(), 2u);
    const GafSequence& background = menu.sequences[3];
    EXPECT_EQ(menu.images[background.steps[0].image].width, 640u);
    EXPECT_EQ(menu.images[background.steps[0].image].height, 480u);
    const GafAnimation world = gafOf("UNDERGROUND/DATA/MENU/MENU.GAF", 0);
    EXPECT_GE(world.sequences.size(), 8u);
    // The UNDERGROUND folder has its own menu bank under the same file name. It must differ from
    // the common one, or a test could not tell which of the two was loaded.
    EXPECT_NE(world, menu);
}

TEST(SampleMedia, FontTablesCoverAsciiAndTheAccentedGlyphs) {
    const std::string data = "COMMON/DATA/";
    const std::vector<std::tuple<std::string, size_t>> files = {
        {"PANEL/PANEL.GAF", 3}, {"EXTRA/V-BONUS.GAF", 6}, {"MENU/V-INVENTORY.GAF", 1}, {"MENU/V-MENU.GAF", 5}};
    std::vector<uint8_t> codes;
    // Codes 33 to 126 are the printable ASCII characters without the space, 94 in all.
    for (int c = 33; c < 127; ++c) {
        codes.push_back(static_cast<uint8_t>(c));
    }
    for (const char* french : {"àâäçèéêëîïôöùûü", "áíìóòú"}) {
        // The literals are UTF-8 and each letter in them takes two bytes, hence the step of 2. The
        // Latin-1 code is rebuilt from the low two bits of the first byte and the low six of the
        // second: é is C3 A9, which gives C0 | 29 = E9. A letter outside Latin-1, or a plain ASCII
        // one, would break this pairing.
        for (const char* p = french; *p != 0; p += 2) {
            const auto latin1 = static_cast<uint8_t>(((static_cast<uint8_t>(p[0]) & 0x3) << 6) | (p[1] & 0x3F));
            codes.push_back(accentedGlyphCode(latin1));
            EXPECT_GE(codes.back(), 0x80) << int{latin1};
            EXPECT_LT(codes.back(), 0xE0) << int{latin1};
        }
    }
    // One fixed pair anchors the mapping: é, 0xE9 in Latin-1, has glyph code 0x82. The bitmap font
    // test below uses the same code directly.
    EXPECT_EQ(accentedGlyphCode(0xE9), 0x82);
    for (const auto& [path, minimum] : files) {
        SCOPED_TRACE(path);
        // The font tables hold only image numbers, so the bank's own image list is needed to see
        // that each number exists and that its picture has a width.
        const GafAnimation headers = gafOf(data + path, kGafModeAll);
        const std::vector<FontGlyph> fonts = fontsOf(data + path);
        ASSERT_GE(fonts.size(), minimum);
        for (const FontGlyph& font : fonts) {
            EXPECT_GT(font.fixedAdvance(), 0);
            EXPECT_GT(font.lineHeight(), 0);
            for (uint8_t code : codes) {
                // The character table starts at code 1, so code 33 is entry 32. The subtraction is
                // unsigned: a code of 0 would wrap to a huge number and fail this check instead of
                // reading before the table.
                ASSERT_LT(code - 1u, font.characters.size()) << int{code};
                const uint32_t image = font.characters[code - 1u].image;
                ASSERT_LT(image, headers.images.size()) << int{code};
                EXPECT_GT(headers.images[image].width, 0u);
            }
        }
    }
    // Sizes differ between the fonts the HUD chooses from.
    const std::vector<FontGlyph> notification = fontsOf(data + "EXTRA/V-BONUS.GAF");
    // The set keeps one entry per distinct line height, so the bank's six or more fonts must come
    // in at least three heights.
    std::set<int32_t> heights;
    for (const FontGlyph& font : notification) {
        heights.insert(font.lineHeight());
    }
    EXPECT_GE(heights.size(), 3u);
}

// The bitmap font draws letters: distinct glyphs, the accent above the letter body.
TEST(SampleMedia, BitmapGlyphsAreDistinctAndAccentsSitAbove) {
    // Only the pixel rows form the key. Two codes with the same rows count as a repeat even if
    // their widths differ.
    std::set<std::array<uint8_t, kBitmapGlyphHeight>> seen;
    for (uint8_t code : bitmapFontCodes()) {
        BitmapGlyph glyph;
        ASSERT_TRUE(bitmapGlyph(code, glyph)) << int{code};
        EXPECT_GT(glyph.width, 0);
        EXPECT_TRUE(seen.insert(glyph.rows).second) << "glyph " << int{code} << " repeats another";
    }
    BitmapGlyph e;
    BitmapGlyph eAcute;
    ASSERT_TRUE(bitmapGlyph('e', e));
    ASSERT_TRUE(bitmapGlyph(0x82, eAcute));
    // The plain letter leaves the top two rows empty, and that is where the accent goes. From row
    // 2 down both glyphs must be identical, so the accent changes nothing in the letter body.
    EXPECT_EQ(e.rows[0] | e.rows[1], 0);
    EXPECT_NE(eAcute.rows[0] | eAcute.rows[1], 0);
    for (int row = 2; row < kBitmapGlyphHeight; ++row) {
        EXPECT_EQ(e.rows[static_cast<size_t>(row)], eAcute.rows[static_cast<size_t>(row)]);
    }
}

TEST(SampleMedia, PanelCarriesItsAlarmSamples) {
    std::vector<PcmData> samples;
    std::string error;
    ASSERT_TRUE(parseGafSampleBank(fileOf("COMMON/DATA/PANEL/PANEL.GAF"), samples, error)) << error;
    ASSERT_GE(samples.size(), 1u);
    const GafAnimation panel = gafOf("COMMON/DATA/PANEL/PANEL.GAF", kGafModeHeadersOnly);
    bool alarm = false;
    for (const GafSubframe& step : panel.sequences[0].steps) {
        const uint32_t sound = gafStepSound(step);
        // Zero means that the step plays nothing, so sound numbers count from 1 and the last valid
        // one equals the number of samples. That is why the bound is less-or-equal.
        EXPECT_LE(sound, samples.size());
        alarm = alarm || sound != 0;
    }
    EXPECT_TRUE(alarm);
}

TEST(SampleMedia, LoadingScreenAndTimeWarp) {
    const GafAnimation loading = gafOf("COMMON/DATA/MENU/LOADSCREEN.GAF", 4);
    // The count is exact, and the first four sequences must be full-screen pictures. The fifth is
    // only required to exist, as its size is not checked.
    ASSERT_EQ(loading.sequences.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        const GafImage& picture = loading.images[loading.sequences[i].steps[0].image];
        EXPECT_EQ(picture.width, 640u);
        EXPECT_EQ(picture.height, 480u);
    }
    GafAnimation warp;
    // This bank is taken straight from its generator and not from the world's files. Its first
    // sequence must have exactly 48 steps.
    ASSERT_TRUE(decodeGaf(sampleTimeWarpBank(), warp, kGafModeAll));
    ASSERT_GE(warp.sequences.size(), 1u);
    EXPECT_EQ(warp.sequences[0].steps.size(), 48u);
}

TEST(SampleMedia, SoundsVoicesAndMusic) {
    std::set<std::tuple<uint32_t, uint16_t, uint16_t>> formats;
    // An ASSERT inside the lambda returns from the lambda only, so one bad sound is reported and
    // the loop goes on with the next. The format is recorded at the end, which means that a sound
    // that fails to parse adds nothing to the format checks further down.
    auto sound = [&](const std::string& path, double minSeconds, double maxSeconds) {
        SCOPED_TRACE(path);
        PcmData pcm;
        ASSERT_TRUE(parseWav(fileOf(path), pcm));
        // A frame is one sample for each channel: 16-bit stereo gives 2 * 2 = 4 bytes. The integer
        // division in the next line drops an incomplete last frame before the length in seconds is
        // worked out.
        const size_t frameBytes = static_cast<size_t>(pcm.channels) * (pcm.bitsPerSample / 8);
        const double seconds = static_cast<double>(pcm.bytes.size() / frameBytes) / pcm.sampleRate;
        EXPECT_GE(seconds, minSeconds);
        EXPECT_LE(seconds, maxSeconds);
        // Not silence: the samples move well away from the midpoint.
        int peak = 0;
        for (size_t i = 0; i + frameBytes <= pcm.bytes.size(); i += frameBytes) {
            // Both depths are brought to the 16-bit scale, reading the first channel only. 8-bit
            // samples are unsigned around 128, so 144 becomes 16 * 256 = 4096 and passes the limit
            // of 4000, while 143 gives 3840 and does not. 16-bit samples are little-endian and
            // signed: bytes 00 F0 read as -4096.
            const int value = pcm.bitsPerSample == 8 ? (pcm.bytes[i] - 128) * 256
                                                     : static_cast<int16_t>(pcm.bytes[i] | (pcm.bytes[i + 1] << 8));
            peak = std::max(peak, std::abs(value));
        }
        EXPECT_GT(peak, 4000);
        formats.insert({pcm.sampleRate, pcm.channels, pcm.bitsPerSample});
    };
    for (const char* name : {"pickup-heavy.wav", "weapon-switch.wav", "kv-motor.wav", "start-engine.wav", "aaaa.wav",
                             "shield-alarm.wav", "money.wav", "select.wav", "bip.wav", "techno.wav", "darken.wav",
                             "hardcore.wav", "electric.wav", "fade.wav", "V-INTRO-UK.WAV", "V-INTRO-FR.WAV"}) {
        sound(std::string("COMMON/DATA/SOUND/") + name, 0.2, 0.6);
    }
    std::set<std::vector<uint8_t>> voices;
    for (const char* language : {"ENGLISH", "FRENCH"}) {
        size_t count = 0;
        const std::string folder = std::string("COMMON/DATA/SOUND/") + language + "/";
        // The folder is scanned instead of a fixed list, so a voice added for one language alone
        // breaks the exact count of 48.
        for (const auto& [path, bytes] : media().files) {
            if (path.starts_with(folder)) {
                sound(path, 0.2, 0.6);
                voices.insert(bytes);
                ++count;
            }
        }
        EXPECT_EQ(count, 48u);
        for (const char* name : {"V-KEY.WAV", "V-WELL-DONE.WAV", "V-SAD-MAN.WAV", "V-FORGET-MISSION.WAV"}) {
            EXPECT_TRUE(media().files.contains(folder + name)) << folder + name;
        }
    }
    // The set holds whole files, so 96 entries for 2 * 48 voices means that no two are alike, even
    // between the languages.
    EXPECT_EQ(voices.size(), 96u);
    // Each rate, channel count and sample depth has to occur somewhere among the effects and
    // voices, though not in every combination. The music below does not pass through the lambda,
    // so it cannot stand in for a missing format.
    for (uint32_t rate : {11025u, 22050u, 44100u, 48000u}) {
        EXPECT_TRUE(std::any_of(formats.begin(), formats.end(), [&](const auto& f) { return std::get<0>(f) == rate; }));
    }
    for (uint16_t value : {1, 2}) {
        EXPECT_TRUE(
            std::any_of(formats.begin(), formats.end(), [&](const auto& f) { return std::get<1>(f) == value; }));
    }
    for (uint16_t bits : {8, 16}) {
        EXPECT_TRUE(std::any_of(formats.begin(), formats.end(), [&](const auto& f) { return std::get<2>(f) == bits; }));
    }
    for (int track = 2; track <= 8; ++track) {
        const std::string path = "music/track0" + std::to_string(track) + ".wav";
        PcmData pcm;
        ASSERT_TRUE(parseWav(fileOf(path), pcm)) << path;
        EXPECT_EQ(pcm.sampleRate, 44100u);
        EXPECT_EQ(pcm.channels, 2u);
        EXPECT_EQ(pcm.bitsPerSample, 16u);
        // Three seconds exactly: 3 * 44100 frames of 4 bytes make 529200 bytes.
        EXPECT_EQ(pcm.bytes.size(), 3u * 44100u * 4u);
    }
    EXPECT_FALSE(media().files.contains("music/track09.wav"));
}

TEST(SampleMedia, PicturesAndTexts) {
    for (const char* path :
         {"COMMON/DATA/EXTRA/story.tga", "COMMON/DATA/EXTRA/THEEND.TGA", "SLIDES/SLIDE-001.TGA", "SLIDES/SLIDE-002.TGA",
          "SLIDES/SLIDE-003.TGA", "SLIDES/SLIDE-004.TGA", "SLIDES/SLIDE-005.TGA", "SLIDES/SLIDE-006.TGA"}) {
        RgbaImage image;
        EXPECT_TRUE(decodeTga(fileOf(path), image)) << path;
        EXPECT_LE(image.width, 640u);
        EXPECT_LE(image.height, 480u);
    }
    // Slides are numbered without a gap from 1 to 6, and the absence of a seventh fixes where the
    // series ends.
    EXPECT_FALSE(media().files.contains("SLIDES/SLIDE-007.TGA"));
    for (const char* path : {"COMMON/DATA/EXTRA/CREDITS.GAF", "COMMON/DATA/EXTRA/GAME-OVER.GAF"}) {
        const GafAnimation picture = gafOf(path, kGafModeFirstStepOfFirstSequence);
        ASSERT_FALSE(picture.sequences.empty());
        EXPECT_FALSE(picture.images[picture.sequences[0].steps[0].image].pixels.empty());
    }
    const std::vector<std::string> texts = {"COMMON/DATA/EXTRA/STORY-EN.TXT",   "COMMON/DATA/EXTRA/STORY-FR.TXT",
                                            "COMMON/DATA/EXTRA/CREDITS-EN.TXT", "COMMON/DATA/EXTRA/CREDITS-FR.TXT",
                                            "COMMON/DATA/EXTRA/THEEND-EN.TXT",  "COMMON/DATA/EXTRA/THEEND-EN-2.TXT",
                                            "COMMON/DATA/EXTRA/THEEND-FR.TXT",  "COMMON/DATA/EXTRA/THEEND-FR-2.TXT",
                                            "UNDERGROUND/T1U1-EN.TXT",          "UNDERGROUND/T1U1-FR.TXT"};
    // The fixed texts and the two briefings of each catalogue level go through the same checks, so
    // a level added to the catalogue needs both an -EN.TXT and an -FR.TXT file beside its map
    // name.
    std::vector<std::string> briefings = texts;
    for (const SampleLevelSpec& level : sampleLevelCatalogue()) {
        for (const char* language : {"-EN.TXT", "-FR.TXT"}) {
            briefings.push_back(level.folder + "/" + level.name + language);
        }
    }
    for (const std::string& path : briefings) {
        SCOPED_TRACE(path);
        const std::vector<uint8_t>& bytes = fileOf(path);
        ASSERT_FALSE(bytes.empty());
        EXPECT_LE(bytes.size(), 65536u);
        size_t lines = 0;
        size_t length = 0;
        for (uint8_t byte : bytes) {
            EXPECT_NE(byte, 0);
            // Upper-case Latin-1 letters have no glyph in the game's accent table.
            EXPECT_TRUE(byte < 0x80 || byte >= 0xE0) << int{byte};
            if (byte == '\n') {
                ++lines;
                length = 0;
            } else if (byte != '\r') {
                // Each byte is one character in Latin-1, so this counts characters. Carriage
                // returns are left out, and 48 is the longest line allowed.
                EXPECT_LE(++length, 48u);
            }
        }
        // Only line feeds are counted, so a last line without one is not included in the 16.
        EXPECT_LE(lines, 16u);
    }
    // French texts are Latin-1: é is one byte.
    const std::vector<uint8_t>& story = fileOf("COMMON/DATA/EXTRA/STORY-FR.TXT");
    EXPECT_NE(std::find(story.begin(), story.end(), 0xE9), story.end());
    // In UTF-8 é would begin with the byte C3, so finding one would mean that the text was stored
    // without conversion.
    EXPECT_EQ(std::find(story.begin(), story.end(), 0xC3), story.end());
}

} // namespace
} // namespace kavel

namespace kavel {
namespace {

// Binary mode keeps the bytes free of newline translation. A file that cannot be opened reads as
// empty, which then shows up as a mismatch with the movie.
std::vector<uint8_t> readGenerated(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The intro tests decode this movie frame by frame; here it must reach both generated forms loose.
TEST(SampleMedia, IntroMovieLiesLooseInBothForms) {
    // The movie is encoded afresh and compared with three copies: the one in the in-memory world
    // and the ones on disk in both forms. A generated folder left over from an older movie fails
    // here.
    const std::vector<uint8_t> movie = writeAvi(sampleIntroMovie());
    EXPECT_EQ(fileOf("Intro.avi"), movie);
    EXPECT_TRUE(staysLooseInArchiveForm("Intro.avi"));
    const std::filesystem::path root = sample_levels::sampleWorldDir();
    for (const char* form : {"tree", "archives"}) {
        EXPECT_EQ(readGenerated(root / form / "Intro.avi"), movie) << form;
    }
}

} // namespace
} // namespace kavel
