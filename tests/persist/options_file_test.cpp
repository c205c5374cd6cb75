/*
 * Pins the options text format from both sides: the exact bytes a record is written as, and what
 * the parser takes, refuses and reports. Most tests work on text in memory through
 * formatOptionsText and parseOptionsText; the default-record test and the last two go through
 * files in a temporary directory, to cover missing paths, unreadable ones and failed writes. Three
 * rules recur: a failed read leaves the caller's record as it was, a successful one clears the old
 * error text, and keys absent from the file keep the caller's values.
 */
#include "persist/options_file.h"

#include "writers/rsc_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <locale>

namespace kavel {
namespace {

namespace fs = std::filesystem;

// The default file, typed from the format's key table.
const char* const kDefaultFile = R"(# Kavel port preferences
version=1
video.width=1280
video.height=960
video.window_mode=0
video.vsync=1
video.frame_cap=60
video.gamma=50
video.fps_counter=0
video.sprite_filtering=0
video.vignette=1
video.crt=0
video.crt_retro=0
video.crt_bright=0
video.fxaa=0
video.smaa=0
video.bloom=0
video.sharpen=0
hud.language=1
video.hud_aspect=0
video.shadows=1
video.reactor_fx=1
video.ground_details=1
audio.effects=1
audio.voices=1
audio.music=1
audio.menu_sounds=1
audio.effects_volume=1
audio.voices_volume=1
audio.music_volume=1
audio.voice_type=0
audio.bits=32
audio.rate=48000
audio.channels=2
audio.balanced_mix=1
audio.scene=1
audio.resampling=1
audio.ambience=0.5
audio.ducking=0.5
audio.fx_mix=0.699999988
session.difficulty=1
mouse.fire=1
mouse.thrust=3
controller.move_sensitivity=100
controller.aim_sensitivity=100
controller.deadzone=22
controller.aim_assist=0
controls.crosshair=1
session.name="Player"
session.save_profile=""
key.forward=26
controller.forward=11
key.reverse=22
controller.reverse=12
key.left=4
controller.left=13
key.right=7
controller.right=14
key.fire=44
controller.fire=0
key.next_weapon=8
controller.next_weapon=10
key.previous_weapon=20
controller.previous_weapon=9
key.map=16
controller.map=4
key.inventory=12
controller.inventory=3
key.pause=19
controller.pause=2
key.panel_help=60
controller.panel_help=-1
key.speed_mode=78
controller.speed_mode=-1
)";

// Equal, and every float equal bit for bit.
void expectSameBits(const GameOptions& a, const GameOptions& b, const std::string& what) {
    // Record equality alone is too weak for the floats: -0.0f == 0.0f holds, so a lost sign would
    // pass. The bit patterns compared below differ in that case.
    EXPECT_EQ(a, b) << what;
    const float GameOptions::*floats[] = {&GameOptions::effectsVolume, &GameOptions::voicesVolume,
                                          &GameOptions::musicVolume,   &GameOptions::ambience,
                                          &GameOptions::ducking,       &GameOptions::fxMix};
    for (const auto field : floats) {
        EXPECT_EQ(std::bit_cast<uint32_t>(a.*field), std::bit_cast<uint32_t>(b.*field)) << what;
    }
}

// Binary mode keeps line ends as they are on disk, so the result can be compared byte for byte. A
// file that cannot be opened reads as an empty string.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ASSERT needs a function that returns void, and a failure leaves only this helper: the calling
// test is marked failed but runs on.
void writeText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(writeBinaryFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

// A valid record that differs from the defaults in every kind of field.
GameOptions changedOptions() {
    GameOptions o;
    o.width = 800;
    o.vsync = false;
    o.effectsVolume = 0.25f;
    o.playerName = "Someone";
    o.saveProfile = "slot";
    // Key code 100 and button 15 are used by no other action in the default table, so the record
    // has no duplicate binding. The index is the action number: 0 is forward, 11 is speed mode.
    o.keys[0] = 100;
    o.buttons[11] = 15;
    return o;
}

TEST(OptionsFileTest, DefaultRecordWritesTheWholeFormatAndReadsBack) {
    EXPECT_EQ(formatOptionsText(GameOptions{}), kDefaultFile);
    // A second hold on the literal itself: the byte count moves as soon as a line is added or a
    // value gets longer or shorter.
    EXPECT_EQ(std::string(kDefaultFile).size(), 1384u);

    ScopedTempDir dir("options");
    const std::string path = dir / "options.cfg";
    // The old text shows that success clears the error instead of leaving it alone.
    std::string error = "stale";
    ASSERT_TRUE(writeOptionsFile(path, GameOptions{}, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(readAll(path), kDefaultFile);

    // Reading starts from a record that is not the default. A reader that skipped lines would
    // leave width 800 or key 100 behind, while a default record would hide it.
    GameOptions read = changedOptions();
    ASSERT_TRUE(readOptionsFile(path, read, error)) << error;
    expectSameBits(read, GameOptions{}, "defaults");
}

// Nine significant digits are enough to tell any two 32-bit floats apart, so the text reads back
// to the same bits. Trailing zeros are dropped, and very small or large values take an exponent:
// 1e9f gives "1e+09". 123456789 is not a float; the nearest one is 123456792, and that is what
// gets written.
TEST(OptionsFileTest, AwkwardFloatsAreWrittenWithNineDigitsAndReadBackExactly) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {1e-5f, "9.99999975e-06"},
        {0.25f, "0.25"},
        {0.7f, "0.699999988"},
        {1.0f, "1"},
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f / 3.0f, "0.333333343"},
        {0.0001f, "9.99999975e-05"},
        {123456789.0f, "123456792"},
        {1e9f, "1e+09"},
        {3.4e38f, "3.39999995e+38"},
        {FLT_MAX, "3.40282347e+38"},
        {FLT_MIN, "1.17549435e-38"},
        {std::numeric_limits<float>::denorm_min(), "1.40129846e-45"},
    };
    for (const auto& c : cases) {
        GameOptions options;
        options.ambience = c.value;
        const std::string text = formatOptionsText(options);
        // The line feeds on both sides make this match a whole line, so "0" cannot be found as the
        // start of "0.25". The number is then read back on its own by parseWholeFloat, so a row
        // such as FLT_MAX need not pass the rules for a whole record.
        EXPECT_NE(text.find(std::string("\naudio.ambience=") + c.text + "\n"), std::string::npos) << c.text;
        // No row has the value 0.5, so a parser that reports success without storing its result is
        // caught.
        float back = 0.5f;
        ASSERT_TRUE(parseWholeFloat(c.text, back)) << c.text;
        EXPECT_EQ(std::bit_cast<uint32_t>(back), std::bit_cast<uint32_t>(c.value)) << c.text;
    }

    // Through the file, with every float field awkward but valid.
    GameOptions awkward;
    awkward.effectsVolume = 1e-5f;
    awkward.voicesVolume = FLT_MIN;
    // The smallest subnormal float. A parser that took underflow for an out-of-range number would
    // refuse the file here.
    awkward.musicVolume = std::numeric_limits<float>::denorm_min();
    awkward.ambience = 1.0f / 3.0f;
    // Negative zero passes a 0..1 range test, since it compares equal to 0, and must keep its sign
    // through the text.
    awkward.ducking = -0.0f;
    awkward.fxMix = 0.25f;
    GameOptions read;
    std::string error;
    ASSERT_TRUE(parseOptionsText(formatOptionsText(awkward), read, error)) << error;
    expectSameBits(read, awkward, "awkward floats");
}

// Number punctuation that would break the file if it leaked in: with the "\3" grouping of three
// digits, 12345 would come out as "12.345" and 0.125 as "0,125".
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

TEST(OptionsFileTest, NumbersIgnoreTheGlobalLocale) {
    // The new locale owns the facet and frees it with its last copy, so there is no delete.
    // Streams made from here on take this locale, which is why formatting and parsing both happen
    // before it is put back.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    GameOptions options;
    options.musicVolume = 0.125f;
    options.width = 12345;
    const std::string text = formatOptionsText(options);
    GameOptions read;
    std::string error;
    const bool fileRead = parseOptionsText(text, read, error);
    float ducking = 0.0f;
    const bool pointRead = parseWholeFloat("0.75", ducking);
    // Uses the same variable as the call before, on purpose: the refused "0,75" must leave the
    // 0.75 already stored there, which the last check of the test looks at.
    const bool commaRead = parseWholeFloat("0,75", ducking);
    // Put back before the first check, so that neither a failure message nor a later test runs
    // under the altered locale.
    std::locale::global(previous);

    EXPECT_NE(text.find("\naudio.fx_mix=0.699999988\n"), std::string::npos);
    EXPECT_NE(text.find("\naudio.music_volume=0.125\n"), std::string::npos);
    EXPECT_NE(text.find("\nvideo.width=12345\n"), std::string::npos);
    EXPECT_TRUE(fileRead) << error;
    EXPECT_EQ(read, options);
    EXPECT_TRUE(pointRead);
    EXPECT_FALSE(commaRead);
    EXPECT_EQ(ducking, 0.75f);
}

TEST(OptionsFileTest, TextHelpers) {
    EXPECT_EQ(trimOptionText(" \t\r a b \r\t "), "a b");
    EXPECT_EQ(trimOptionText(" \t\r"), "");
    EXPECT_EQ(trimOptionText("\va\f"), "\va\f"); // only space, tab and carriage return are blanks

    // The whole text must be the number: a minus sign is allowed, a plus sign or blanks are not.
    // Leading zeros do not mean octal, so "007" is 7. Both ends of the 32-bit range are taken and
    // one step past either is refused.
    const struct {
        const char* text;
        bool ok;
        int32_t value;
    } ints[] = {
        {"0", true, 0},           {"-0", true, 0},
        {"007", true, 7},         {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0},
        {"-2147483649", false, 0}, {"+1", false, 0},
        {"-", false, 0},          {"", false, 0},
        {"1 ", false, 0},         {" 1", false, 0},
        {"1e3", false, 0},        {"0x10", false, 0},
        {"--1", false, 0},        {"12a", false, 0},
    };
    for (const auto& c : ints) {
        // 99 is the mark of an untouched output: a refused text must not store a partial result,
        // such as the 12 of "12a".
        int32_t value = 99;
        EXPECT_EQ(parseWholeInt(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 99) << c.text;
    }

    // Digits may be missing on one side of the point but not on both, and an exponent needs digits
    // of its own. Names such as "inf" and "nan" and hexadecimal text are refused, so a parsed
    // value is finite; 1e39 is refused because it exceeds the largest float, about 3.4e38.
    const struct {
        const char* text;
        bool ok;
        float value;
    } floats[] = {
        {".5", true, 0.5f},      {"5e-1", true, 0.5f},     {"5.", true, 5.0f},    {"-1.5E2", true, -150.0f},
        {"1e+2", true, 100.0f},  {"3.4e38", true, 3.4e38f}, {"1e39", false, 0},   {"-1e39", false, 0},
        {"inf", false, 0},       {"-inf", false, 0},       {"infinity", false, 0}, {"nan", false, 0},
        {"NaN", false, 0},       {"0x1p3", false, 0},      {"+1", false, 0},       {"1,5", false, 0},
        {"", false, 0},          {"-", false, 0},          {".", false, 0},        {"1e", false, 0},
        {" 1", false, 0},        {"1 ", false, 0},         {"e5", false, 0},       {"1.0f", false, 0},
    };
    for (const auto& c : floats) {
        float value = 9.0f;
        EXPECT_EQ(parseWholeFloat(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 9.0f) << c.text;
    }

    std::string error;
    // The helper returns false itself, so a parser can fill in the message and fail in a single
    // return statement.
    EXPECT_FALSE(setOptionsLineError(error, 17));
    EXPECT_EQ(error, "Invalid options at line 17");
}

TEST(OptionsFileTest, ReaderAcceptsOrNamesTheFirstFault) {
    // One '#' and 16383 letters make exactly 16384 bytes, the largest text accepted. The row that
    // adds a line feed is one byte over.
    const std::string bigComment = "#" + std::string(kOptionsFileMaxBytes - 1, 'x');
    // A row with an empty message must be accepted, and without an expect function it must leave
    // the record at its defaults. Errors in a line's syntax name the line; broken rules between or
    // within values have messages of their own. A known key may appear once, even with the same
    // value, while unknown keys are ignored however often they come. The NUL row gives its length,
    // 14, because a string built from the literal alone would end before the NUL.
    const struct {
        const char* what;
        std::string text;
        const char* message; // empty: accepted
        std::function<void(GameOptions&)> expect = [](GameOptions&) {};
    } cases[] = {
        {"empty file", "", ""},
        {"comments, blanks, header", "# Kavel port preferences\nversion=1\n\n   # note = x\n \t\r\n", ""},
        {"carriage returns", "video.width=1600\r\nvideo.height=1000\r\n", "",
         [](GameOptions& o) {
             o.width = 1600;
             o.height = 1000;
         }},
        {"blanks around =", "video.width = 1600", "", [](GameOptions& o) { o.width = 1600; }},
        {"last line without line feed", "video.gamma=0\naudio.rate=11025", "",
         [](GameOptions& o) {
             o.gamma = 0;
             o.rate = 11025;
         }},
        {"plus sign", "video.width=+1600", "Invalid options at line 1"},
        {"unit", "video.width=1600px", "Invalid options at line 1"},
        {"exponent integer", "video.width=1e3", "Invalid options at line 1"},
        {"empty value", "video.width=", "Invalid options at line 1"},
        {"switch true", "video.vsync=true", "Invalid options at line 1"},
        {"switch 2", "video.vsync=2", "Invalid options at line 1"},
        {"switch off", "video.vsync=0", "", [](GameOptions& o) { o.vsync = false; }},
        {"number .5", "audio.music_volume=.5", "", [](GameOptions& o) { o.musicVolume = 0.5f; }},
        {"number 5e-1", "audio.music_volume=5e-1", "", [](GameOptions& o) { o.musicVolume = 0.5f; }},
        {"number nan", "audio.music_volume=nan", "Invalid options at line 1"},
        {"number inf", "audio.music_volume=inf", "Invalid options at line 1"},
        {"number out of range", "audio.music_volume=1e39", "Invalid options at line 1"},
        {"volume 1.5", "audio.music_volume=1.5", "Audio volume must be 0..1"},
        {"quoted name", R"(session.name = "Ann \"the\" \\ \x"  )", "",
         [](GameOptions& o) { o.playerName = R"(Ann "the" \ x)"; }},
        {"white space after the quote", "session.name=\"Ann\"\v\f", "", [](GameOptions& o) { o.playerName = "Ann"; }},
        {"empty profile", "session.save_profile=\"\"", ""},
        {"no closing quote", "session.name=\"Ann", "Invalid options at line 1"},
        {"escaped closing quote", R"(session.name="Ann\")", "Invalid options at line 1"},
        {"text after the quote", "session.name=\"Ann\" x", "Invalid options at line 1"},
        {"no opening quote", "session.name=Ann", "Invalid options at line 1"},
        {"empty quoted name", "session.name=\"\"", "Player name must contain 1..32 characters"},
        {"version 2", "version=2", "Invalid options at line 1"},
        {"version twice", "version=1\nversion=1", "Invalid options at line 2"},
        {"key twice", "video.width=1600\nvideo.width=1600", "Invalid options at line 2"},
        {"bad value of a repeated key", "video.width=1600\nvideo.width=x", "Invalid options at line 2"},
        {"unknown key twice", "my.option=1\nmy.option=what ever", ""},
        {"case-sensitive keys", "Video.Width=1", ""},
        {"empty key", "=5", "Invalid options at line 1"},
        {"no =", "just some words", "Invalid options at line 1"},
        {"line number counts every line", "\n# c\nbad line", "Invalid options at line 3"},
        {"NUL byte", std::string("video.width=1\0", 14), "Options file contains a null byte"},
        {"16384 bytes", bigComment, ""},
        {"16385 bytes", bigComment + "\n", "Options file is unreadable or exceeds 16 KiB"},
        {"binding keys", "key.fire=57\ncontroller.fire=5\n", "",
         [](GameOptions& o) {
             o.keys[4] = 57;
             o.buttons[4] = 5;
         }},
        // Default panel-help (60) and speed-mode (78) keys clashing with a file's binding are unbound.
        {"map on F3", "key.map=60", "",
         [](GameOptions& o) {
             // Map takes code 60, which panel help holds by default. The file has no panel help
             // line, so that action gives way and becomes 0, unbound. In the next row the file
             // names both keys, nothing gives way, and the clash is an error.
             o.keys[7] = 60;
             o.keys[10] = 0;
         }},
        {"map on F3 and panel help line", "key.map=60\nkey.panel_help=60", "Duplicate keyboard binding"},
        {"fire on Page Down", "key.fire=78", "",
         [](GameOptions& o) {
             o.keys[4] = 78;
             o.keys[11] = 0;
         }},
        {"both unbound", "key.fire=78\nkey.map=60", "",
         [](GameOptions& o) {
             // Both defaults give way here and both end at 0, so the duplicate rule does not count
             // 0 as a shared key.
             o.keys[4] = 78;
             o.keys[7] = 60;
             o.keys[10] = o.keys[11] = 0;
         }},
        {"controller bindings are left alone", "controller.fire=-1\ncontroller.map=0", "",
         [](GameOptions& o) {
             // Fire gives up button 0 and map takes it. The value -1 now stands for three actions,
             // with panel help and speed mode, and the record is still accepted.
             o.buttons[4] = -1;
             o.buttons[7] = 0;
         }},
        {"rule after parse", "video.fxaa=1\nvideo.smaa=1", "FXAA and SMAA cannot both be enabled"},
    };
    for (const auto& c : cases) {
        const GameOptions start;
        GameOptions options = start;
        std::string error = "stale";
        const bool ok = parseOptionsText(c.text, options, error);
        EXPECT_EQ(ok, c.message[0] == '\0') << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        // Starts from the untouched record, so a refused text must have changed nothing: after
        // "video.width=1600" and a bad second line, the width is still the default 1280.
        GameOptions expected = start;
        if (ok) {
            c.expect(expected);
        }
        EXPECT_EQ(options, expected) << c.what;
    }
}

TEST(OptionsFileTest, UnbindingWorksOnTheCallersRecordAndInOrder) {
    // Panel help is checked first; once unbound, speed mode no longer clashes and keeps its key.
    GameOptions options;
    // Neither key is in the empty text, so both may give way. Panel help finds its 5 on speed mode
    // and drops to 0; speed mode then finds no other 5. Checked the other way round, the result
    // would be 5 and 0.
    options.keys[10] = options.keys[11] = 5;
    std::string error;
    ASSERT_TRUE(parseOptionsText("", options, error)) << error;
    EXPECT_EQ(options.keys[10], 0);
    EXPECT_EQ(options.keys[11], 5);

    // Keys missing from the file keep the caller's values, not the defaults.
    GameOptions caller = changedOptions();
    ASSERT_TRUE(parseOptionsText("video.height=700", caller, error)) << error;
    GameOptions expected = changedOptions();
    expected.height = 700;
    EXPECT_EQ(caller, expected);
}

// A path that leads to no file is a success that changes nothing, as on a first start. A path that
// exists but cannot be inspected, opened or held within the size limit is a failure with its own
// message.
TEST(OptionsFileTest, ReaderFileCases) {
    ScopedTempDir dir("options");
    GameOptions invalid;
    invalid.width = 1; // a missing file leaves even an invalid record untouched
    std::string error = "stale";
    EXPECT_TRUE(readOptionsFile(dir / "missing.cfg", invalid, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(invalid.width, 1);

    // An ordinary file used as a directory in the next path, so the lookup fails on the way rather
    // than at the last name.
    writeText(dir / "plain", "x");
    EXPECT_TRUE(readOptionsFile(dir / "plain/options.cfg", invalid, error)); // ENOTDIR: does not exist
    EXPECT_TRUE(readOptionsFile(dir / std::string(5000, 'n'), invalid, error)); // ENAMETOOLONG
    EXPECT_TRUE(readOptionsFile("", invalid, error));

    const GameOptions start = changedOptions();
    GameOptions options = start;
    fs::create_directory(dir.path / "folder.cfg");
    EXPECT_FALSE(readOptionsFile(dir / "folder.cfg", options, error));
    EXPECT_EQ(error, "Cannot open options file");

    // The target is relative to the link's own directory, so the link points at itself. That
    // lookup error does not mean "missing", and the system's text for it is passed on.
    fs::create_symlink("loop.cfg", dir.path / "loop.cfg");
    EXPECT_FALSE(readOptionsFile(dir / "loop.cfg", options, error));
    EXPECT_EQ(error, "Cannot inspect options: Too many levels of symbolic links");

    writeText(dir / "big.cfg", std::string(kOptionsFileMaxBytes + 100, '#'));
    EXPECT_FALSE(readOptionsFile(dir / "big.cfg", options, error));
    EXPECT_EQ(error, "Options file is unreadable or exceeds 16 KiB");
    // Exactly at the limit, and a single comment line, so the file is read and sets nothing.
    writeText(dir / "full.cfg", std::string(kOptionsFileMaxBytes, '#'));
    EXPECT_TRUE(readOptionsFile(dir / "full.cfg", options, error)) << error;

    // The first line is good and the second is not. The width must stay 800 as in the starting
    // record, not 640: values reach the caller only once the whole file is accepted.
    writeText(dir / "bad.cfg", "video.width=640\nvideo.gamma=x\n");
    EXPECT_FALSE(readOptionsFile(dir / "bad.cfg", options, error));
    EXPECT_EQ(error, "Invalid options at line 2");
    EXPECT_EQ(options, start);

    writeText(dir / "good.cfg", "video.width=640\n");
    ASSERT_TRUE(readOptionsFile(dir / "good.cfg", options, error)) << error;
    EXPECT_EQ(options.width, 640);
}

TEST(OptionsFileTest, WriterKeepsTheOldFileOnFailure) {
    ScopedTempDir dir("options");
    const std::string path = dir / "options.cfg";
    writeText(path, "old content");
    GameOptions invalid;
    // One above the highest deadzone allowed. The record is judged before the file is touched, so
    // the old content survives.
    invalid.deadzone = 51;
    std::string error;
    EXPECT_FALSE(writeOptionsFile(path, invalid, error));
    EXPECT_EQ(error, "Joystick deadzone must be 0..50");
    EXPECT_EQ(readAll(path), "old content");

    // The writer does not create missing parent directories; it fails with the system's message.
    EXPECT_FALSE(writeOptionsFile(dir / "no/such/options.cfg", GameOptions{}, error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(fs::exists(dir.path / "no"));

    GameOptions quoted;
    // Both the quote and the backslash need a backslash in the file: a"b\c is written as a\"b\\c.
    // Left bare, the backslash would be lost on reading, since the reader turns \c into c.
    quoted.playerName = R"(a"b\c)";
    ASSERT_TRUE(writeOptionsFile(path, quoted, error)) << error;
    EXPECT_NE(readAll(path).find("\nsession.name=\"a\\\"b\\\\c\"\n"), std::string::npos);
    GameOptions read;
    ASSERT_TRUE(readOptionsFile(path, read, error)) << error;
    EXPECT_EQ(read, quoted);
}

} // namespace
} // namespace kavel
