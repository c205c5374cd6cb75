/*
 * Reads and writes the preferences as key=value lines, both driven by one table that ties each key
 * to a GameOptions member. Reading loads the file's bytes, parses them line by line into a working
 * copy, validates the result and only then replaces the caller's options, so a refused file
 * changes none of them. Writing validates first, formats the keys in table order and passes the
 * text to the atomic writer. The table and its name index are built once, on first use, and shared
 * by later calls.
 */
#include "persist/options_file.h"

#include "persist/atomic_file.h"
#include "persist/refused_file.h"

#include <bitset>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <span>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavel {
namespace {

enum class OptionSyntax { integer, toggle, number, text };

using Bindings = std::array<int32_t, kControlActionCount>;

// One key line: the field it stores, by syntax; a binding key stores one entry of an array.
struct OptionKey {
    std::string key;
    OptionSyntax syntax = OptionSyntax::integer;
    // One of these five pointers is set per key, and it must agree with `syntax`: parsing and
    // formatting pick the pointer by syntax and follow it without a null check. A binding key
    // keeps the integer syntax and sets `bindings` instead of `integer`.
    int32_t GameOptions::*integer = nullptr;
    bool GameOptions::*toggle = nullptr;
    float GameOptions::*number = nullptr;
    std::string GameOptions::*text = nullptr;
    Bindings GameOptions::*bindings = nullptr;
    size_t action = 0;
};

// Leaves `syntax` at its default, which is already integer.
OptionKey integerKey(const char* key, int32_t GameOptions::*field) {
    OptionKey k;
    k.key = key;
    k.integer = field;
    return k;
}
OptionKey toggleKey(const char* key, bool GameOptions::*field) {
    OptionKey k;
    k.key = key;
    k.syntax = OptionSyntax::toggle;
    k.toggle = field;
    return k;
}
OptionKey numberKey(const char* key, float GameOptions::*field) {
    OptionKey k;
    k.key = key;
    k.syntax = OptionSyntax::number;
    k.number = field;
    return k;
}
OptionKey textKey(const char* key, std::string GameOptions::*field) {
    OptionKey k;
    k.key = key;
    k.syntax = OptionSyntax::text;
    k.text = field;
    return k;
}

// The keys in the order the writer writes them.
std::vector<OptionKey> makeOptionKeys() {
    using O = GameOptions;
    // Reading finds keys by name, so the order here shapes only the written file. Renaming a key
    // makes the parser skip existing lines that use the former name, because unknown keys are
    // ignored. The number of rows, bindings included, has to match kOptionsKeyCount, since the
    // parser uses a row's index as its bit in the seen-set.
    std::vector<OptionKey> keys = {
        integerKey("video.width", &O::width),
        integerKey("video.height", &O::height),
        integerKey("video.window_mode", &O::windowMode),
        toggleKey("video.vsync", &O::vsync),
        integerKey("video.frame_cap", &O::frameCap),
        integerKey("video.gamma", &O::gamma),
        toggleKey("video.fps_counter", &O::fpsCounter),
        integerKey("video.sprite_filtering", &O::spriteFiltering),
        toggleKey("video.vignette", &O::vignette),
        toggleKey("video.crt", &O::crt),
        toggleKey("video.crt_retro", &O::crtRetro),
        toggleKey("video.crt_bright", &O::crtBright),
        toggleKey("video.fxaa", &O::fxaa),
        toggleKey("video.smaa", &O::smaa),
        toggleKey("video.bloom", &O::bloom),
        toggleKey("video.sharpen", &O::sharpen),
        integerKey("hud.language", &O::hudLanguage),
        integerKey("video.hud_aspect", &O::hudAspect),
        toggleKey("video.shadows", &O::shadows),
        toggleKey("video.reactor_fx", &O::reactorFx),
        toggleKey("video.ground_details", &O::groundDetails),
        toggleKey("audio.effects", &O::effects),
        toggleKey("audio.voices", &O::voices),
        toggleKey("audio.music", &O::music),
        toggleKey("audio.menu_sounds", &O::menuSounds),
        numberKey("audio.effects_volume", &O::effectsVolume),
        numberKey("audio.voices_volume", &O::voicesVolume),
        numberKey("audio.music_volume", &O::musicVolume),
        integerKey("audio.voice_type", &O::voiceType),
        integerKey("audio.bits", &O::bits),
        integerKey("audio.rate", &O::rate),
        integerKey("audio.channels", &O::channels),
        toggleKey("audio.balanced_mix", &O::balancedMix),
        toggleKey("audio.scene", &O::sceneAudio),
        toggleKey("audio.resampling", &O::resampling),
        numberKey("audio.ambience", &O::ambience),
        numberKey("audio.ducking", &O::ducking),
        numberKey("audio.fx_mix", &O::fxMix),
        integerKey("session.difficulty", &O::difficulty),
        integerKey("mouse.fire", &O::mouseFire),
        integerKey("mouse.thrust", &O::mouseThrust),
        integerKey("controller.move_sensitivity", &O::moveSensitivity),
        integerKey("controller.aim_sensitivity", &O::aimSensitivity),
        integerKey("controller.deadzone", &O::deadzone),
        integerKey("controller.aim_assist", &O::aimAssist),
        toggleKey("controls.crosshair", &O::crosshair),
        textKey("session.name", &O::playerName),
        textKey("session.save_profile", &O::saveProfile),
    };
    // Adds two rows per action, keyboard before controller: action 5 gives "key.next_weapon" and
    // then "controller.next_weapon". Both share the integer syntax and differ only in the array
    // they point to.
    for (size_t action = 0; action < kControlActionCount; ++action) {
        const std::string suffix(actionKeySuffix(static_cast<int>(action)));
        for (Bindings O::*bindings : {&O::keys, &O::buttons}) {
            OptionKey k;
            k.key = (bindings == &O::keys ? "key." : "controller.") + suffix;
            k.bindings = bindings;
            k.action = action;
            keys.push_back(std::move(k));
        }
    }
    return keys;
}

const std::vector<OptionKey>& optionKeys() {
    static const std::vector<OptionKey> keys = makeOptionKeys();
    return keys;
}

// The map's string views point into the strings held by optionKeys(), which is static and not
// changed after it is built, so they stay valid. The mapped number is the row in that table and
// also the key's slot in the parser's seen-set.
const std::unordered_map<std::string_view, size_t>& optionKeyIndex() {
    static const std::unordered_map<std::string_view, size_t> index = [] {
        std::unordered_map<std::string_view, size_t> map;
        const std::vector<OptionKey>& keys = optionKeys();
        for (size_t i = 0; i < keys.size(); ++i) {
            map.emplace(keys[i].key, i);
        }
        return map;
    }();
    return index;
}

// Call only for keys of integer syntax; for the others both pointers are null. `bindings` is
// tested first because a binding row has no `integer` member.
int32_t& integerField(GameOptions& options, const OptionKey& key) {
    return key.bindings != nullptr ? (options.*key.bindings)[key.action] : options.*key.integer;
}
int32_t integerValue(const GameOptions& options, const OptionKey& key) {
    return key.bindings != nullptr ? (options.*key.bindings)[key.action] : options.*key.integer;
}

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "..." with a backslash taking the next character literally; only white space may follow.
bool parseQuotedText(std::string_view value, std::string& out) {
    if (value.empty() || value.front() != '"') {
        return false;
    }
    // Collected apart from `out`, so a missing closing quote or trailing junk leaves the caller's
    // string as it was. For example, the value "a\"b" with its outer quotes yields a"b, while a
    // value ending right after a backslash is refused.
    std::string text;
    size_t i = 1;
    for (;;) {
        if (i >= value.size()) {
            return false;
        }
        const char c = value[i++];
        if (c == '"') {
            break;
        }
        if (c == '\\') {
            if (i >= value.size()) {
                return false;
            }
            text += value[i++];
        } else {
            text += c;
        }
    }
    for (; i < value.size(); ++i) {
        if (!isCSpace(value[i])) {
            return false;
        }
    }
    out = std::move(text);
    return true;
}

// Each branch stores into `work` only when the whole value is well formed. Toggles take exactly 0
// or 1, so "true" and "01" fail. Ranges are not looked at here; validateOptions judges the
// finished set.
bool parseValue(const OptionKey& key, std::string_view value, GameOptions& work) {
    switch (key.syntax) {
    case OptionSyntax::integer:
        return parseWholeInt(value, integerField(work, key));
    case OptionSyntax::toggle:
        if (value != "0" && value != "1") {
            return false;
        }
        work.*key.toggle = value == "1";
        return true;
    case OptionSyntax::number:
        return parseWholeFloat(value, work.*key.number);
    case OptionSyntax::text:
        return parseQuotedText(value, work.*key.text);
    }
    return false;
}

// Nine significant digits are enough for a float to be read back as the same value: 0.7f is
// written as 0.699999988, and 0.5f simply as 0.5. to_chars ignores the locale, so the decimal mark
// is a point, as parseWholeFloat requires.
void appendNumber(std::string& out, float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::general, 9);
    out.append(buffer, result.ptr);
}

// Escapes just the two characters that parseQuotedText treats specially, so a"b is written with a
// backslash before its inner quote and reads back unchanged.
void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
}

constexpr size_t kVersionSlot = kOptionsKeyCount; // the seen-set's place for "version"
constexpr const char* kUnreadable = "Options file is unreadable or exceeds 16 KiB";

} // namespace

// Returns a view into the same characters, so the result lives no longer than the text passed in.
// Dropping '\r' is what lets files with CRLF line ends parse, since lines are split at '\n' alone.
std::string_view trimOptionText(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Succeeds only if from_chars consumes the entire text: "60fps" stops at the f and fails, as do an
// empty text, a leading "+" or blank, and 2147483648, which overflows int32_t. `out` is written on
// success only.
bool parseWholeInt(std::string_view text, int32_t& out) {
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) {
        return false;
    }
    out = value;
    return true;
}

bool parseWholeFloat(std::string_view text, float& out) {
    // from_chars alone would take "inf", "nan" and "infinity"; only these characters make a
    // decimal number. A leading "+" is refused by from_chars itself.
    for (char c : text) {
        const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!allowed) {
            return false;
        }
    }
    float value = 0.0f;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    // Requires the full text to be consumed, so "1.5.2" fails at its second point. A number too
    // large for a float, such as 1e99, is refused through the error code.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return false;
    }
    out = value;
    return true;
}

// Returns false so that a caller can set the message and fail in one return statement. Line
// numbers count from 1 and include blank and comment lines.
bool setOptionsLineError(std::string& error, size_t line) {
    error = "Invalid options at line " + std::to_string(line);
    return false;
}

bool parseOptionsText(std::string_view text, GameOptions& options, std::string& error) {
    // This also catches files that are too long on disk: readOptionsFile reads at most one byte
    // beyond the limit, which is enough to fail here.
    if (text.size() > kOptionsFileMaxBytes) {
        error = kUnreadable;
        return false;
    }
    if (text.find('\0') != std::string_view::npos) {
        error = "Options file contains a null byte";
        return false;
    }
    const std::vector<OptionKey>& keys = optionKeys();
    const auto& index = optionKeyIndex();
    // Starts from the caller's values, so a key without a line keeps what the caller passed in.
    // Every failure below returns before `options` is touched.
    GameOptions work = options;
    std::bitset<kOptionsKeyCount + 1> seen;
    size_t line = 0;
    size_t start = 0;
    // The comparison includes equality, so text ending in '\n' yields one last empty line, which
    // is skipped. With "a=1\n" the first pass sets start to 4, the second finds no newline and
    // sets it to 5, and the loop ends. Empty text likewise gives a single blank line.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view raw = trimOptionText(text.substr(start, end - start));
        start = end + 1;
        ++line;
        // A '#' opens a comment only as the first character after trimming; later in a line it
        // belongs to the key or value.
        if (raw.empty() || raw.front() == '#') {
            continue;
        }
        // Splitting at the first '=' lets a quoted value contain more of them, as in
        // session.name="a=b".
        const size_t equals = raw.find('=');
        if (equals == std::string_view::npos) {
            return setOptionsLineError(error, line);
        }
        const std::string_view key = trimOptionText(raw.substr(0, equals));
        const std::string_view value = trimOptionText(raw.substr(equals + 1));
        if (key.empty()) {
            return setOptionsLineError(error, line);
        }
        size_t slot = 0;
        // A version line must say 1, but a file with no version line is accepted as well.
        if (key == "version") {
            int32_t version = 0;
            if (!parseWholeInt(value, version) || version != 1) {
                return setOptionsLineError(error, line);
            }
            slot = kVersionSlot;
        } else {
            const auto found = index.find(key);
            if (found == index.end()) {
                continue; // unknown keys are ignored, however often they appear
            }
            slot = found->second;
            if (!parseValue(keys[slot], value, work)) {
                return setOptionsLineError(error, line);
            }
        }
        // A repeated key is an error even when both lines agree. The second value has already gone
        // into `work` by now, which does not matter because the copy is dropped on return.
        if (seen.test(slot)) {
            return setOptionsLineError(error, line);
        }
        seen.set(slot);
    }

    // Files older than the panel-help and speed-mode actions may have bound their default keys
    // to other actions: without a line of their own, such a clashing default is unbound.
    for (const ControlAction action : {ControlAction::panelHelp, ControlAction::speedMode}) {
        const auto a = static_cast<size_t>(action);
        const size_t keySlot = index.at("key." + std::string(actionKeySuffix(static_cast<int>(a))));
        // A key the file sets itself is left alone, even if it clashes, and 0 is already unbound.
        if (seen.test(keySlot) || work.keys[a] == 0) {
            continue;
        }
        for (size_t b = 0; b < kControlActionCount; ++b) {
            // If the caller passes 60 for panelHelp and the file says key.map=60 without a
            // key.panel_help line, panelHelp becomes 0 and map keeps 60. Since panelHelp is
            // handled first, two defaults that clash only with each other leave speedMode bound.
            if (b != a && work.keys[b] == work.keys[a]) {
                work.keys[a] = 0;
                break;
            }
        }
    }

    // Runs after the clashes are resolved, so it judges the set of values that would actually be
    // used.
    if (!validateOptions(work, error)) {
        return false;
    }
    options = std::move(work);
    error.clear();
    return true;
}

// A missing file counts as success: the options stay as passed in, `error` is cleared and the
// identity remains the empty one. Callers therefore cannot tell from the return value alone
// whether a file was read.
bool readOptionsFile(const std::string& path, GameOptions& options, std::string& error, FileIdentity* identity) {
    if (identity != nullptr) {
        *identity = FileIdentity{};
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // errno is copied at once because later calls may overwrite it. The three codes below mean
        // that no file can be found under this path; anything else, such as a denied directory, is
        // reported.
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR || code == ENAMETOOLONG) {
            error.clear();
            return true;
        }
        error = "Cannot inspect options: " + systemErrorText(code);
        return false;
    }
    // Non-blocking so that a FIFO at the path cannot stall start-up; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "Cannot open options file";
        return false;
    }
    // Taken from the open descriptor rather than the path, so it belongs to the file whose bytes
    // are read even if the path is replaced meanwhile. It is filled in before the checks below, so
    // a file that is then refused still has its identity reported.
    if (identity != nullptr) {
        *identity = fileIdentityOf(fd);
    }
    // The type is checked on the descriptor because the path may have come to name something else
    // between stat and open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = "Cannot open options file";
        return false;
    }
    std::string bytes(kOptionsFileMaxBytes + 1, '\0');
    size_t got = 0;
    // A read may return fewer bytes than asked, so this continues until end of file or a full
    // buffer, and retries when a signal interrupts it.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            error = kUnreadable;
            return false;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // Cuts off the unused zero bytes; left in place, they would make the parser refuse the text
    // for containing a null byte.
    bytes.resize(got);
    return parseOptionsText(bytes, options, error);
}

std::string formatOptionsText(const GameOptions& options) {
    std::string out(kOptionsFileHeader);
    for (const OptionKey& key : optionKeys()) {
        out += key.key;
        out += '=';
        // The counterpart of parseValue: a new syntax needs a case in both, and what is written
        // here must be accepted there.
        switch (key.syntax) {
        case OptionSyntax::integer:
            out += std::to_string(integerValue(options, key));
            break;
        case OptionSyntax::toggle:
            out += options.*key.toggle ? '1' : '0';
            break;
        case OptionSyntax::number:
            appendNumber(out, options.*key.number);
            break;
        case OptionSyntax::text:
            appendQuoted(out, options.*key.text);
            break;
        }
        out += '\n';
    }
    return out;
}

bool writeOptionsFile(const std::string& path, const GameOptions& options, std::string& error) {
    // Checked before formatting, so invalid options return with the existing file untouched.
    if (!validateOptions(options, error)) {
        return false;
    }
    const std::string text = formatOptionsText(options);
    // The span only views `text`, which must therefore outlive the write call.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return writeFileAtomically(std::filesystem::path(path), bytes, error);
}

} // namespace kavel
