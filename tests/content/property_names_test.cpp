// The table of content properties against the readers' own calls: every name a reader takes from a
// class's or a placement's list, written in its call, is in the table, so that the tools writing
// content from the table (the content fuzzer) meet every reading, and a new one joins it here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "content/property_names.h"

namespace kavel {
namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Readers whose second argument names a statement (or, for the type readers, a type's word), with
// the list or block they read first. Each takes its name as written in the call.
constexpr std::string_view kStatementReaders[] = {
    "readPropertyFloat",   "readPropertyBool", "propertyValueOr", "findLastNode",     "findBlockChildren",
    "readPropertyFloatAt", "readBlockFloat",   "readTruncated",   "refillDelay",      "readBlockPosition",
    "readTimeoutValue",    "readInt",          "keyNumber",       "boolProperty",     "startingVital",
    "turnTimeout",         "numberSetting",    "firstValueOf",    "firstValueOfLast", "lastIsAssignment",
    "joinedValuesOf"};
constexpr std::string_view kTypeReaders[] = {"findTypeNode", "hasTypeBlock", "hasTypeStatement", "hasType",
                                             "findBehaviourBlock"};

// The call's first argument (which may hold calls of its own), then the name written in it.
const std::regex kNamedArgument(R"re(^\(([^;"(){}]|\([^;"(){}]*\))*,\s*"([^"]+)")re");

// The names written in calls of the readers, at the call's opening parenthesis of each reader.
std::vector<std::string> namesReadBy(const std::string& source, std::span<const std::string_view> readers) {
    std::vector<std::string> names;
    for (const std::string_view reader : readers) {
        for (size_t at = source.find(reader); at != std::string::npos; at = source.find(reader, at + 1)) {
            const size_t open = at + reader.size();
            const bool whole =
                (at == 0 || !(std::isalnum(static_cast<unsigned char>(source[at - 1])) || source[at - 1] == '_')) &&
                open < source.size() && source[open] == '(';
            std::smatch match;
            const std::string call = source.substr(open, 240);
            if (whole && std::regex_search(call, match, kNamedArgument)) {
                names.push_back(match[2].str());
            }
        }
    }
    return names;
}

TEST(PropertyNames, HoldEveryNameTheReadersTake) {
    std::set<std::string> names;
    std::set<std::string> blocks;
    for (const ContentProperty& p : contentProperties()) {
        names.insert(lowered(p.name));
    }
    for (const std::string_view block : contentBlocks()) {
        blocks.insert(lowered(block));
    }
    const std::filesystem::path src = std::filesystem::path(KAVEL_SOURCE_DIR) / "src";
    ASSERT_TRUE(std::filesystem::is_directory(src)) << src;
    std::set<std::string> missing;
    size_t readings = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) {
            continue;
        }
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        const std::string where = std::filesystem::relative(entry.path(), src).string();
        for (const std::string& name : namesReadBy(source, kStatementReaders)) {
            ++readings;
            if (!names.contains(lowered(name)) && !blocks.contains(lowered(name))) {
                missing.insert(name + " (" + where + ")");
            }
        }
        for (const std::string& word : namesReadBy(source, kTypeReaders)) {
            ++readings;
            if (!blocks.contains("type " + lowered(word))) {
                missing.insert("type " + word + " (" + where + ")");
            }
        }
    }
    // The scan found the readers, or this test holds nothing.
    EXPECT_GT(readings, 300u);
    std::string list;
    for (const std::string& name : missing) {
        list += "\n  " + name;
    }
    EXPECT_EQ(list, "") << "read but not in contentProperties():";
}

TEST(PropertyNames, EachBlockOfTheTableIsNamed) {
    for (const ContentProperty& p : contentProperties()) {
        if (!p.block.empty()) {
            EXPECT_NE(std::find(contentBlocks().begin(), contentBlocks().end(), p.block), contentBlocks().end())
                << p.block << " " << p.name;
        }
    }
}

} // namespace
} // namespace kavel
