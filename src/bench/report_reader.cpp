/*
 * Reads report.json back into a BenchmarkReport and finds the newest usable one among the run
 * folders. The work has two stages: a recursive parser turns the text into a tree of JsonValue,
 * then typed readers take the fields out of the tree and check kind, range and agreement between
 * fields. The parser functions share one JsonReader, which holds the position and the count of
 * values so far. Both stages report failure by throwing, and readBenchmarkReport turns that into
 * false and a message. Strings are moved out of the tree, so each one can be taken only once.
 */
#include "bench/report_reader.h"

#include "bench/report_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace kavel {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void invalidJson() {
    throw std::runtime_error("Invalid benchmark JSON");
}

// Skips just the four characters that JSON counts as whitespace. Reaching the end is no error
// here, so callers test for it themselves.
void skipWhitespace(JsonReader& reader) {
    while (reader.position < reader.size) {
        const char c = reader.text[reader.position];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return;
        }
        ++reader.position;
    }
}

bool atEnd(const JsonReader& reader) {
    return reader.position >= reader.size;
}

// Does no bounds check; callers test atEnd first.
char peek(const JsonReader& reader) {
    return reader.text[reader.position];
}

// Skips no whitespace itself, so callers do that first where JSON allows it.
void expect(JsonReader& reader, char c) {
    if (atEnd(reader) || peek(reader) != c) {
        invalidJson();
    }
    ++reader.position;
}

// Leaves the position alone on a mismatch, so several literals can be tried in turn. The
// subtraction cannot wrap, because the position never moves past size. What follows the literal is
// left to the caller: in "truex" the x fails as an unexpected character.
bool consumeLiteral(JsonReader& reader, std::string_view literal) {
    if (reader.size - reader.position < literal.size() ||
        std::string_view(reader.text + reader.position, literal.size()) != literal) {
        return false;
    }
    reader.position += literal.size();
    return true;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A run of digits; false when it is empty.
bool consumeDigits(JsonReader& reader) {
    const size_t start = reader.position;
    while (!atEnd(reader) && isDigit(peek(reader))) {
        ++reader.position;
    }
    return reader.position > start;
}

// Walks through the JSON grammar by hand before converting, because from_chars also takes forms
// that JSON forbids, such as "inf", ".5" and "01".
double parseNumber(JsonReader& reader) {
    const size_t start = reader.position;
    if (!atEnd(reader) && peek(reader) == '-') {
        ++reader.position;
    }
    // A leading zero ends the whole part. In "01" the number stops after the 0, and the 1 left
    // over fails in the caller.
    if (!atEnd(reader) && peek(reader) == '0') {
        ++reader.position;
    } else if (!consumeDigits(reader)) {
        invalidJson();
    }
    // A point needs at least one digit after it, so "1." is refused; the exponent below has the
    // same rule.
    if (!atEnd(reader) && peek(reader) == '.') {
        ++reader.position;
        if (!consumeDigits(reader)) {
            invalidJson();
        }
    }
    if (!atEnd(reader) && (peek(reader) == 'e' || peek(reader) == 'E')) {
        ++reader.position;
        if (!atEnd(reader) && (peek(reader) == '+' || peek(reader) == '-')) {
            ++reader.position;
        }
        if (!consumeDigits(reader)) {
            invalidJson();
        }
    }
    // from_chars reads the classic form whatever the global locale is.
    double value = 0.0;
    const char* first = reader.text + start;
    const char* last = reader.text + reader.position;
    const auto result = std::from_chars(first, last, value);
    // Refuses values outside the range of double, such as 1e999, and requires the conversion to
    // use up exactly the characters scanned above.
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(value)) {
        invalidJson();
    }
    return value;
}

// Returns -1 for anything but a hex digit, which parseHex4 turns into a failure.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

uint32_t parseHex4(JsonReader& reader) {
    // The length is checked once here, so the loop can read four characters without testing for
    // the end.
    if (reader.size - reader.position < 4) {
        invalidJson();
    }
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexDigit(reader.text[reader.position++]);
        if (digit < 0) {
            invalidJson();
        }
        // Each digit shifts the value by four bits: "00e9" gives 14 * 16 + 9 = 233.
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

// Expects a code point up to 0x10FFFF that is not a surrogate, which parseEscape ensures. Example:
// 0xE9 takes the two-byte form, 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void parseEscape(JsonReader& reader, std::string& out) {
    if (atEnd(reader)) {
        invalidJson();
    }
    const char letter = reader.text[reader.position++];
    switch (letter) {
    case '"':
    case '/':
    case '\\': out += letter; return;
    case 'b': out += '\x08'; return;
    case 'f': out += '\x0C'; return;
    case 'n': out += '\x0A'; return;
    case 'r': out += '\x0D'; return;
    case 't': out += '\x09'; return;
    case 'u': break;
    default: invalidJson();
    }
    uint32_t code = parseHex4(reader);
    // A low surrogate has no meaning without a high one before it.
    if (code >= 0xDC00 && code <= 0xDFFF) {
        invalidJson();
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
        if (!consumeLiteral(reader, "\\u")) {
            invalidJson();
        }
        const uint32_t low = parseHex4(reader);
        if (low < 0xDC00 || low > 0xDFFF) {
            invalidJson();
        }
        code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00);
    }
    appendUtf8(out, code);
}

// The report takes its strings out of the parsed tree, which it reads once.
JsonValue& mutableMember(JsonValue& object, const std::string& key) {
    // The cast is valid because object is passed in as non-const, so the member found inside it
    // may be changed.
    return const_cast<JsonValue&>(reportMember(object, key));
}

// Moving avoids a copy but leaves the kind as string, so a second take of the same key would pass
// the check without getting the text.
std::string takeString(JsonValue& object, const std::string& key) {
    JsonValue& value = mutableMember(object, key);
    if (value.kind != JsonKind::string) {
        throw std::runtime_error("Expected report string");
    }
    return std::move(value.text);
}

bool readBool(const JsonValue& object, const std::string& key) {
    const JsonValue& value = reportMember(object, key);
    if (value.kind != JsonKind::boolean) {
        throw std::runtime_error("Expected report boolean");
    }
    return value.boolean;
}

double readNumber(const JsonValue& object, const std::string& key) {
    const JsonValue& value = reportMember(object, key);
    if (value.kind != JsonKind::number) {
        throw std::runtime_error("Expected report number");
    }
    return value.number;
}

uint64_t readInteger(const JsonValue& object, const std::string& key, uint64_t maximum) {
    return readReportInteger(reportMember(object, key), maximum);
}

// The cast loses nothing as long as maximum fits in int32_t; the largest one passed is 65536.
int32_t readInt32(const JsonValue& object, const std::string& key, uint64_t maximum) {
    return static_cast<int32_t>(readInteger(object, key, maximum));
}

// Accepts null, which the writer uses for a figure it does not have, but the member itself must be
// present.
std::optional<double> readMemory(const JsonValue& object, const std::string& key) {
    const JsonValue& value = reportMember(object, key);
    if (value.kind == JsonKind::null) {
        return std::nullopt;
    }
    if (value.kind != JsonKind::number) {
        throw std::runtime_error("Expected report number");
    }
    if (value.number < 0.0) {
        throw std::runtime_error("Invalid report memory");
    }
    return value.number;
}

// Upper limits for what a report may claim. A figure above its limit rejects the whole report and
// is not cut down to fit.
constexpr uint64_t kMaxReportCount = 10000000;
constexpr uint64_t kMaxReportPixels = 65536;
constexpr uint64_t kMaxReportSteps = 36000;
constexpr double kMaxReportPosition = 100000000.0;
// Every aspect the options accept: a run copies the player's value.
constexpr uint64_t kMaxReportHudAspect = 11;

// index must be below the size of the scene table; readReport checks the number of scenes before
// it calls this.
BenchmarkSceneResult readScene(JsonValue& item, size_t index) {
    BenchmarkSceneResult scene;
    scene.id = takeString(item, "id");
    scene.map = takeString(item, "map");
    scene.mapFingerprint = takeString(item, "map_fingerprint_fnv1a64");
    // Scenes have to stand in run order from the first one on, so an incomplete report holds the
    // beginning of the run without gaps.
    if (scene.id != benchmarkScenes[index].id) {
        throw std::runtime_error("Unexpected report scene order");
    }
    const double x = readNumber(item, "x");
    const double y = readNumber(item, "y");
    // Checked in double, before the values are narrowed to float. The negated form would also turn
    // NaN away.
    if (!(std::fabs(x) <= kMaxReportPosition) || !(std::fabs(y) <= kMaxReportPosition)) {
        throw std::runtime_error("Invalid report position");
    }
    scene.x = static_cast<float>(x);
    scene.y = static_cast<float>(y);
    scene.nearbyEnemiesAtStart = readInteger(item, "nearby_enemies_at_start", kMaxReportCount);
    scene.initialRows = readInteger(item, "initial_rows", kMaxReportCount);
    scene.finalRows = readInteger(item, "final_rows", kMaxReportCount);
    scene.finalLive = readInteger(item, "final_live", kMaxReportCount);
    scene.maxProjectiles = readInteger(item, "max_projectiles", kMaxReportCount);
    scene.burnerCrossfire = readBool(item, "burner_crossfire");
    scene.maxBurnersFiringRecent100ms = readInteger(item, "max_burners_firing_recent_100ms", kMaxReportCount);
    scene.stepsWithTwoBurnersFiring = readInteger(item, "steps_with_two_burners_firing", kMaxReportCount);
    scene.startupRssMib = readMemory(item, "startup_rss_mib");
    scene.sampledPeakRssMib = readMemory(item, "sampled_peak_rss_mib");
    scene.world = readReportTiming(reportMember(item, "world"));
    scene.animation = readReportTiming(reportMember(item, "animation"));
    scene.audio = readReportTiming(reportMember(item, "audio"));
    scene.cpuUpdateTotal = readReportTiming(reportMember(item, "cpu_update_total"));
    scene.renderPresent = readReportTiming(reportMember(item, "render_present"));
    scene.frame = readReportTiming(reportMember(item, "frame"));
    // Other timings may have no samples, but a scene needs measured frames. With samples present,
    // readReportTiming has already ensured a positive mean, so a frame rate can be derived from
    // it.
    if (scene.frame.samples == 0) {
        throw std::runtime_error("Missing report frames");
    }
    return scene;
}

BenchmarkReport readReport(std::string_view text) {
    JsonReader reader;
    // The reader points into text, which must stay alive during parsing. The tree owns its strings
    // and does not depend on text afterwards.
    reader.text = text.data();
    reader.size = text.size();
    JsonValue root = parseReportJson(reader);

    // Checked before the other fields, so a report of another schema is called unsupported and
    // does not fail on a field that it lacks.
    if (readInteger(root, "schema_version", 10000000) != kBenchmarkSchemaVersion ||
        takeString(root, "protocol") != kBenchmarkProtocol) {
        throw std::runtime_error("Unsupported benchmark report");
    }

    BenchmarkReport report;
    report.startedUtc = takeString(root, "started_utc");
    report.build = takeString(root, "build");
    report.complete = readBool(root, "complete");
    report.standard = readBool(root, "standard");
    report.error = takeString(root, "error");
    report.nonstandardReason = takeString(root, "nonstandard_reason");

    JsonValue& device = mutableMember(root, "device");
    report.platform = takeString(device, "platform");
    report.cpu = takeString(device, "cpu");
    report.gpu = takeString(device, "gpu");
    report.glVersion = takeString(device, "gl_version");
    report.audioBackend = takeString(device, "audio_backend");
    report.drawableWidth = readInt32(device, "drawable_width", kMaxReportPixels);
    report.drawableHeight = readInt32(device, "drawable_height", kMaxReportPixels);

    JsonValue& conditions = mutableMember(root, "conditions");
    report.settingsPreset = takeString(conditions, "settings_preset");
    report.settingsSource = takeString(conditions, "settings_source");
    report.warmupSteps = readInt32(conditions, "warmup_steps", kMaxReportSteps);
    report.measuredSteps = readInt32(conditions, "measured_steps", kMaxReportSteps);
    if (report.settingsPreset != "default" && report.settingsPreset != "user") {
        throw std::runtime_error("Unknown benchmark preset");
    }
    GameOptions& o = report.options;
    o.width = readInt32(conditions, "width", kMaxReportPixels);
    o.height = readInt32(conditions, "height", kMaxReportPixels);
    o.windowMode = readInt32(conditions, "window_mode", 3);
    o.gamma = readInt32(conditions, "gamma", 100);
    o.hudAspect = readInt32(conditions, "hud_aspect", kMaxReportHudAspect);
    o.spriteFiltering = readInt32(conditions, "filtering", 2);
    // These two are set and not read, because the writer puts the same constants into each report.
    // Options that are not in the file keep the defaults of GameOptions.
    o.vsync = false;
    o.frameCap = 0;
    o.shadows = readBool(conditions, "shadows");
    o.reactorFx = readBool(conditions, "reactor");
    o.vignette = readBool(conditions, "vignette");
    o.groundDetails = readBool(conditions, "ground_details");
    o.crt = readBool(conditions, "crt");
    o.crtRetro = readBool(conditions, "crt_retro");
    o.crtBright = readBool(conditions, "crt_bright");
    o.fxaa = readBool(conditions, "fxaa");
    o.smaa = readBool(conditions, "smaa");
    o.bloom = readBool(conditions, "bloom");
    o.sharpen = readBool(conditions, "sharpen");

    JsonValue& scenes = mutableMember(root, "scenes");
    // A complete run must hold all seven scenes, an incomplete one may hold from none to seven.
    // The limit also keeps the index passed to readScene inside the scene table.
    if (scenes.kind != JsonKind::array || scenes.items.size() > benchmarkScenes.size() ||
        (report.complete && scenes.items.size() != benchmarkScenes.size())) {
        throw std::runtime_error("Invalid report scenes");
    }
    for (size_t i = 0; i < scenes.items.size(); ++i) {
        report.scenes.push_back(readScene(scenes.items[i], i));
    }

    // The score is calculated again from the fields just read, so this has to come after the
    // scenes. The file must agree in both directions: a number has to match exactly, and null is
    // accepted only when the calculation gives no score either.
    const JsonValue& score = reportMember(root, "score");
    const std::optional<uint32_t> expected = benchmarkScore(report);
    if (score.kind != JsonKind::null) {
        if (!expected || readReportInteger(score, 4294967295u) != *expected) {
            throw std::runtime_error("Inconsistent report score");
        }
    } else if (expected) {
        throw std::runtime_error("Missing report score");
    }
    return report;
}

// The whole file when it is at most the report limit; false otherwise.
bool readReportFile(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // One byte more than the limit is asked for. A file that has grown since its size was checked
    // then arrives too long, and parseReportJson refuses it.
    text.assign(kMaxReportBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    // Reaching the end of the file early is the normal case and does not set the bad bit; only a
    // real read error does.
    return !in.bad();
}

// A report file with its write time, fetched once so that sorting does not go back to the file
// system for each comparison.
struct Candidate {
    fs::path file;
    fs::file_time_type written;
};

} // namespace

// Accepts exactly one value with whitespace around it; any other text after the value makes the
// whole input invalid.
JsonValue parseReportJson(JsonReader& reader) {
    if (reader.size > kMaxReportBytes) {
        invalidJson();
    }
    JsonValue value = parseReportJsonValue(reader, 0);
    skipWhitespace(reader);
    if (!atEnd(reader)) {
        invalidJson();
    }
    return value;
}

JsonValue parseReportJsonValue(JsonReader& reader, int depth) {
    // Both limits bound the work on odd input. The depth keeps the recursion from using up the
    // stack, and the count lives in the reader, so it covers the whole document and not just one
    // branch.
    if (depth > kMaxReportDepth || ++reader.values > kMaxReportValues) {
        invalidJson();
    }
    skipWhitespace(reader);
    if (atEnd(reader)) {
        invalidJson();
    }
    JsonValue value;
    const char c = peek(reader);
    if (c == '"') {
        value.kind = JsonKind::string;
        // The string parser expects the opening quote itself, so the position is not moved here,
        // unlike in the branches for objects and arrays.
        value.text = parseReportJsonString(reader);
    } else if (c == '{') {
        ++reader.position;
        value.kind = JsonKind::object;
        skipWhitespace(reader);
        // The empty object is handled apart because the loop below demands a key. For the same
        // reason a trailing comma fails: after it, a quote has to follow.
        if (!atEnd(reader) && peek(reader) == '}') {
            ++reader.position;
            return value;
        }
        for (;;) {
            std::string key = parseReportJsonString(reader);
            skipWhitespace(reader);
            expect(reader, ':');
            JsonValue member = parseReportJsonValue(reader, depth + 1);
            // emplace inserts nothing when the key is already there. A repeated key is refused, so
            // neither of the two values silently wins.
            if (!value.members.emplace(std::move(key), std::move(member)).second) {
                invalidJson();
            }
            skipWhitespace(reader);
            if (atEnd(reader) || peek(reader) != ',') {
                break;
            }
            ++reader.position;
        }
        skipWhitespace(reader);
        expect(reader, '}');
    } else if (c == '[') {
        ++reader.position;
        value.kind = JsonKind::array;
        skipWhitespace(reader);
        // As with objects, the empty array needs its own case. In "[1,]" the loop would try to
        // read the bracket as a value and fail.
        if (!atEnd(reader) && peek(reader) == ']') {
            ++reader.position;
            return value;
        }
        for (;;) {
            value.items.push_back(parseReportJsonValue(reader, depth + 1));
            skipWhitespace(reader);
            if (atEnd(reader) || peek(reader) != ',') {
                break;
            }
            ++reader.position;
        }
        skipWhitespace(reader);
        expect(reader, ']');
    } else if (consumeLiteral(reader, "true")) {
        value.kind = JsonKind::boolean;
        value.boolean = true;
    } else if (consumeLiteral(reader, "false")) {
        value.kind = JsonKind::boolean;
    } else if (consumeLiteral(reader, "null")) {
        value.kind = JsonKind::null;
    } else {
        // Whatever is left must be a number; parseNumber fails on a first character that is
        // neither a minus sign nor a digit.
        value.kind = JsonKind::number;
        value.number = parseNumber(reader);
    }
    return value;
}

std::string parseReportJsonString(JsonReader& reader) {
    // Skips whitespace itself, because object keys are read without a skip before them after a
    // comma.
    skipWhitespace(reader);
    expect(reader, '"');
    // The literal's length bounds the text it decodes to: one allocation for the longest strings.
    size_t end = reader.position;
    while (end < reader.size && reader.text[end] != '"') {
        // A backslash and the character after it are passed together, so \" does not end the scan.
        // With a backslash as the last byte, end goes one past size, which the min below corrects.
        end += reader.text[end] == '\\' ? 2 : 1;
    }
    std::string out;
    out.reserve(std::min(end, reader.size) - reader.position);
    for (;;) {
        // Plain bytes are copied in runs.
        const size_t start = reader.position;
        while (!atEnd(reader)) {
            const auto byte = static_cast<unsigned char>(peek(reader));
            if (byte == '"' || byte == '\\' || byte < 0x20) {
                break;
            }
            ++reader.position;
        }
        out.append(reader.text + start, reader.position - start);
        if (atEnd(reader)) {
            invalidJson();
        }
        const char c = reader.text[reader.position++];
        if (c == '"') {
            return out;
        }
        // The run above stops at a quote, a backslash or a control character, so only a raw
        // control character gets here, and JSON does not allow it in a string.
        if (c != '\\') {
            invalidJson();
        }
        parseEscape(reader, out);
    }
}

// The reference points into object and is valid only as long as the tree is. A missing key throws,
// so each field the reader asks for is mandatory.
const JsonValue& reportMember(const JsonValue& object, const std::string& key) {
    if (object.kind != JsonKind::object) {
        throw std::runtime_error("Expected report object");
    }
    const auto found = object.members.find(key);
    if (found == object.members.end()) {
        throw std::runtime_error("Missing report field: " + key);
    }
    return found->second;
}

uint64_t readReportInteger(const JsonValue& value, uint64_t maximum) {
    if (value.kind != JsonKind::number) {
        throw std::runtime_error("Expected report number");
    }
    // The comparison in double is exact for every maximum the reader uses.
    if (!(value.number >= 0.0) || value.number > static_cast<double>(maximum) ||
        value.number != std::floor(value.number)) {
        throw std::runtime_error("Invalid report integer");
    }
    return static_cast<uint64_t>(value.number);
}

BenchmarkTiming readReportTiming(const JsonValue& object) {
    BenchmarkTiming timing;
    timing.samples = readInteger(object, "samples", kMaxReportSteps);
    timing.meanMs = readNumber(object, "mean_ms");
    timing.p50Ms = readNumber(object, "p50_ms");
    timing.p95Ms = readNumber(object, "p95_ms");
    timing.p99Ms = readNumber(object, "p99_ms");
    timing.maxMs = readNumber(object, "max_ms");
    // Equal neighbours are allowed, so a timing of all zeros without samples passes. Example: a
    // median of 16, p95 of 18, p99 of 20 and maximum of 25 are in order, while a p95 of 21 is
    // refused.
    const bool ordered = timing.meanMs >= 0.0 && timing.p50Ms >= 0.0 && timing.p50Ms <= timing.p95Ms &&
                         timing.p95Ms <= timing.p99Ms && timing.p99Ms <= timing.maxMs && timing.meanMs <= timing.maxMs;
    if (!ordered || (timing.samples != 0 && !(timing.meanMs > 0.0))) {
        throw std::runtime_error("Invalid report timings");
    }
    return timing;
}

bool readBenchmarkReport(std::string_view text, BenchmarkReport& out, std::string& error) {
    try {
        // out is assigned only after the whole report has passed, so on failure the caller's
        // report keeps its former content.
        out = readReport(text);
        error.clear();
        return true;
    } catch (const std::exception& failure) {
        error = failure.what();
        return false;
    }
}

std::optional<LoadedBenchmarkReport> loadLatestBenchmarkReport(const fs::path& resultsFolder) {
    try {
        std::error_code ec;
        fs::directory_iterator it(resultsFolder, ec);
        // A folder that does not exist, as before the first run, ends here with no report and no
        // error.
        if (ec) {
            return std::nullopt;
        }
        std::vector<Candidate> candidates;
        size_t visited = 0;
        // Entries of any kind are counted, so the limit bounds the file-system work even in a
        // folder that holds few reports.
        for (; !ec && it != fs::directory_iterator() && visited < kMaxReportFolderEntries; it.increment(ec)) {
            ++visited;
            const fs::path file = it->path() / "report.json";
            std::error_code entryError;
            // When the status cannot be read, its type is not that of a regular file, so the entry
            // is passed over without an exception.
            if (!fs::is_regular_file(fs::status(file, entryError))) {
                continue;
            }
            const uintmax_t size = fs::file_size(file, entryError);
            if (entryError || size > kMaxReportBytes) {
                continue;
            }
            fs::file_time_type written = fs::last_write_time(file, entryError);
            if (entryError) {
                // A report without a readable time is kept but sorts behind the others, as a last
                // resort.
                written = fs::file_time_type::min();
            }
            candidates.push_back({file, written});
        }
        // Newest first. Equal times are ordered by path, the greater one first, which gives a
        // fixed order: folder 20261214-183000 comes before 20261214-182959.
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            if (a.written != b.written) {
                return a.written > b.written;
            }
            return a.file > b.file;
        });
        std::string text;
        for (const Candidate& candidate : candidates) {
            BenchmarkReport report;
            std::string error;
            // A file that cannot be read or fails a check is skipped, and the next older one is
            // tried. A damaged newest report therefore does not hide an earlier good one.
            if (readReportFile(candidate.file, text) && readBenchmarkReport(text, report, error)) {
                // The parent of the file is the run folder, the one that writeBenchmarkReport was
                // given.
                return LoadedBenchmarkReport{std::move(report), candidate.file.parent_path()};
            }
        }
    } catch (const std::exception&) {
        // A listing that cannot go on, or memory running out, leaves no report to show.
    }
    return std::nullopt;
}

} // namespace kavel
