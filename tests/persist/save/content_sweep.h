#pragma once

// Content edited as a level author edits it: lines of a class file's text put in or replaced, the
// edited file read in place of the sample world's own by the content reader itself, so that its
// limits apply to what the edit writes. Every load through the store sees the edit, the loads a
// lift makes included.

#include "content/resource_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kavel::content_sweep {

// One edit of one class or placement file. With a class named, the text goes into that class's block
// (with `placement`, into the block of the first placement of that class): after the first line of
// it holding `anchor` (after its Name line without one), in place of that line with `replace`, or
// before the block's closing line with `atEnd`. Without a class it goes at the end of the file, or
// with `replace` it is the whole file. Lines are matched as they stand in the file, indentation aside.
struct TextEdit {
    std::string file;
    std::string className;
    std::string text;
    std::string anchor;
    bool replace = false;
    bool atEnd = false;
    bool placement = false;
};

// A spark class beside the effects: a launched part flying straight for three seconds, for edits to
// make of it what they will.
inline std::string sparkClass(const std::string& name) {
    return "object-class [\n    Name = " + name + R"(
    gaf-name = OBJECT/FX/IMPACT.GAF
    gaf-index = 1
    type fx [
    ]
    Life-Time = 3000
    Bounding-box-size = 0
    Launched = yes
    Use-inertia = yes
    behaviour = Straight
])";
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

inline std::string trimmed(const std::string& line) {
    const size_t first = line.find_first_not_of(" \t\r");
    const size_t last = line.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

inline bool applyEdit(std::string& fileText, const TextEdit& edit, std::string& error) {
    std::vector<std::string> lines = splitLines(fileText);
    const std::vector<std::string> added = splitLines(edit.text);
    if (edit.className.empty()) {
        if (edit.replace) {
            lines.clear();
        }
        lines.insert(lines.end(), added.begin(), added.end());
    } else {
        const std::string opening = (edit.placement ? "class-name = " : "Name = ") + edit.className;
        size_t name = 0;
        while (name < lines.size() && trimmed(lines[name]) != opening) {
            ++name;
        }
        size_t close = name;
        while (close < lines.size() && lines[close] != "]") {
            ++close;
        }
        if (close >= lines.size()) {
            error = edit.file + ": no class " + edit.className;
            return false;
        }
        size_t at = name;
        if (edit.atEnd) {
            at = close;
        } else if (!edit.anchor.empty()) {
            at = name + 1;
            while (at < close && trimmed(lines[at]).find(edit.anchor) == std::string::npos) {
                ++at;
            }
            if (at == close) {
                error = edit.file + ": no \"" + edit.anchor + "\" in class " + edit.className;
                return false;
            }
        }
        if (edit.replace) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (!edit.atEnd) {
            ++at;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    }
    fileText.clear();
    for (const std::string& line : lines) {
        fileText += line + "\n";
    }
    return true;
}

// The store with every file the edits name read from an edited copy in `folder`.
inline bool editStore(ResourceStore& store, const std::vector<TextEdit>& edits, const std::filesystem::path& folder,
                      std::string& error) {
    std::map<std::string, std::string> texts;
    for (const TextEdit& edit : edits) {
        auto found = texts.find(edit.file);
        if (found == texts.end()) {
            std::vector<uint8_t> bytes;
            if (!store.read(edit.file, bytes)) {
                error = "cannot read " + edit.file;
                return false;
            }
            found = texts.emplace(edit.file, std::string(bytes.begin(), bytes.end())).first;
        }
        if (!applyEdit(found->second, edit, error)) {
            return false;
        }
    }
    for (const auto& [file, text] : texts) {
        const std::filesystem::path path = folder / file;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            error = "cannot write " + path.string();
            return false;
        }
        store.looseFiles[canonicalResourceName(file)] = path.string();
    }
    return true;
}

} // namespace kavel::content_sweep
