/*
 * Turns trees of statements into content text, and a builder's classes, paths and objects into the
 * complete set of files for a level. The text functions make nodes, renderInto writes them
 * recursively with quotes where needed, and renderContentFile puts the version line in front. The
 * builder only collects specs; its FileText methods turn them into nodes when texts() is called,
 * which files each result under its resource path. files() and reader() derive from that same map,
 * so specs can be edited until one of these is called, and the results do not follow later edits.
 */
#include "writers/content_writer.h"

#include "content/content_loading.h"

#include <charconv>
#include <memory>
#include <stdexcept>
#include <utility>

namespace kavel {

namespace {

// False for the bytes that separate words or carry structure in the text, which would split or end
// an unquoted word. Every other byte counts as plain, including those above 127.
bool isPlainWordByte(char c) {
    switch (c) {
    case '\0':
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case '"':
    case '#':
    case ',':
    case '=':
    case '[':
    case ']':
        return false;
    default:
        return true;
    }
}

// Patrol Seeker comes out in quotes because of its blank, while foes/c1.gaf stays bare.
std::string quoteIfNeeded(const std::string& text) {
    // An empty text must be quoted, or it would leave no trace in the file.
    bool plain = !text.empty();
    for (const char c : text) {
        if (!isPlainWordByte(c)) {
            plain = false;
        }
        // Quoting adds no escapes, so a quote, a line break or a zero byte cannot be written even
        // inside quotes. Throwing here keeps a spec from silently turning into different content.
        // Tabs, commas and brackets pass, quoted.
        if (c == '"' || c == '\n' || c == '\r' || c == '\0') {
            throw std::invalid_argument("content text cannot hold this value: " + text);
        }
    }
    return plain ? text : "\"" + text + "\"";
}

// Writes one statement at the given depth, ending in a line break. A weight block holding mass = 3
// at depth 1 gives "weight [" after four blanks, "mass = 3" after eight and "]" after four.
void renderInto(std::string& out, const TextNode& node, int depth) {
    out.append(static_cast<size_t>(depth) * 4, ' ');
    out += quoteIfNeeded(node.name);
    // Assignments end here, so any words or children on such a node are not written.
    if (node.kind == TextNode::kAssignment) {
        out += " =";
        for (size_t i = 0; i < node.values.size(); ++i) {
            // The first value follows a blank and later ones a comma and a blank. An assignment
            // without values is written as its name and the equals sign alone.
            out += i == 0 ? " " : ", ";
            out += quoteIfNeeded(node.values[i]);
        }
        out += '\n';
        return;
    }
    for (const std::string& word : node.words) {
        out += ' ';
        out += quoteIfNeeded(word);
    }
    // A bare statement skips this part, so it has no brackets and its children, if any, are
    // ignored.
    if (node.kind == TextNode::kBlock) {
        out += " [\n";
        for (const TextNode& child : node.children) {
            renderInto(out, child, depth + 1);
        }
        out.append(static_cast<size_t>(depth) * 4, ' ');
        out += ']';
    }
    out += '\n';
}

// Yields exactly one statement, which is why callers take front() of the result.
std::vector<TextNode> positionStatement(const char* name, ContentPosition position) {
    return {textAssign(name, {formatContentFloat(position.x), formatContentFloat(position.y)})};
}

} // namespace

TextNode textAssign(std::string name, std::vector<std::string> values) {
    TextNode node;
    node.kind = TextNode::kAssignment;
    node.name = std::move(name);
    node.values = std::move(values);
    return node;
}

// The words stand between the name and the bracket, as in: type weapon [.
TextNode textBlock(std::string name, std::vector<std::string> words, std::vector<TextNode> children) {
    TextNode node;
    node.kind = TextNode::kBlock;
    node.name = std::move(name);
    node.words = std::move(words);
    node.children = std::move(children);
    return node;
}

TextNode textBare(std::string name, std::vector<std::string> words) {
    TextNode node;
    node.kind = TextNode::kBare;
    node.name = std::move(name);
    node.words = std::move(words);
    return node;
}

std::string renderStatements(const std::vector<TextNode>& statements) {
    std::string out;
    for (const TextNode& node : statements) {
        renderInto(out, node, 0);
    }
    return out;
}

std::string renderContentFile(const std::vector<TextNode>& statements) {
    return std::string(kContentVersion) + "\n" + renderStatements(statements);
}

std::string formatContentFloat(float value) {
    char buffer[64];
    // Without a format or precision, to_chars picks the shortest form that reads back as the same
    // float, and may use an exponent when that is shorter: 0.5 stays 0.5, but 100000 becomes
    // 1e+05. It writes no terminator, so the string must end at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Creates the category's entry on first use. The returned reference holds only until the next
// class is added to the same category, since the vector may move. A category that is not in
// kClassCategories is accepted here but never written by texts().
ContentClassSpec& ContentSetBuilder::addClass(const std::string& category, std::string name, std::string derivedFrom) {
    auto& classes = commonClassFiles[category].classes;
    classes.push_back({std::move(name), std::move(derivedFrom), {}});
    return classes.back();
}

// The first class added for a category also makes texts() write a file of that category in the
// level's folder, beside the shared one.
ContentClassSpec& ContentSetBuilder::addLevelClass(const std::string& category, std::string name,
                                                   std::string derivedFrom) {
    auto& classes = levelClassFiles[category].classes;
    classes.push_back({std::move(name), std::move(derivedFrom), {}});
    return classes.back();
}

// The reference is good until the next addObject, which may move the vector.
ContentObjectSpec& ContentSetBuilder::addObject(std::string className, float x, float y, std::string behaviour) {
    objects.push_back({std::move(className), {x, y}, std::move(behaviour), {}});
    return objects.back();
}

ContentPathSpec& ContentSetBuilder::addPath(int32_t id, std::vector<ContentPosition> points) {
    // The count is left unset, so points added later through the returned reference are still
    // counted when the file is written.
    paths.push_back({id, std::move(points), std::nullopt});
    return paths.back();
}

// Keeps the trailing slash so names can be appended directly: LEVEL/LEVEL.3DG gives LEVEL/. A path
// without a slash gives an empty folder.
std::string ContentSetBuilder::levelFolder() const {
    const size_t slash = levelPath.find_last_of('/');
    return slash == std::string::npos ? std::string() : levelPath.substr(0, slash + 1);
}

std::string ContentSetBuilder::basePath() const {
    const size_t dot = levelPath.rfind('.');
    return dot == std::string::npos ? levelPath : levelPath.substr(0, dot);
}

std::string ContentSetBuilder::classFileText(const ContentClassFileSpec& file) const {
    std::vector<TextNode> statements = file.header;
    for (const ContentClassSpec& cls : file.classes) {
        std::vector<TextNode> children;
        // Leaving out an empty name or base, rather than writing an empty value, lets a spec
        // describe a class that lacks the key altogether.
        if (!cls.derivedFrom.empty()) {
            children.push_back(textAssign("derived-from", {cls.derivedFrom}));
        }
        if (!cls.name.empty()) {
            children.push_back(textAssign("Name", {cls.name}));
        }
        children.insert(children.end(), cls.statements.begin(), cls.statements.end());
        statements.push_back(textBlock("object-class", {}, std::move(children)));
    }
    return renderContentFile(statements);
}

std::string ContentSetBuilder::pathFileText() const {
    std::vector<TextNode> statements;
    for (const ContentPathSpec& path : paths) {
        std::vector<TextNode> children;
        children.push_back(textAssign("id", {std::to_string(path.id)}));
        // An explicit count is written even when it differs from the number of points, so a file
        // can be made to disagree with itself on purpose.
        children.push_back(
            textAssign("count", {std::to_string(path.count.value_or(static_cast<int32_t>(path.points.size())))}));
        for (const ContentPosition& point : path.points) {
            children.push_back(positionStatement("point", point).front());
        }
        statements.push_back(textBlock("create-path", {}, std::move(children)));
    }
    return renderContentFile(statements);
}

std::string ContentSetBuilder::objectFileText() const {
    std::vector<TextNode> statements;
    statements.push_back(textAssign("level-name", {levelName}));
    // Resetting levelId drops the line entirely.
    if (levelId) {
        statements.push_back(textAssign("level-id", {*levelId}));
    }
    // Cuts the folder off the level path: LEVEL/LEVEL.3DG gives LEVEL.3DG.
    const std::string mapName = mapFileName.value_or(levelPath.substr(levelFolder().size()));
    statements.push_back(textAssign("3dg-filename", {mapName}));
    statements.push_back(
        textAssign("object-count", {std::to_string(objectCount.value_or(static_cast<int32_t>(objects.size())))}));
    // The extra statements go after the standard keys and before the first placement.
    statements.insert(statements.end(), objectFileHeader.begin(), objectFileHeader.end());
    for (const ContentObjectSpec& object : objects) {
        std::vector<TextNode> children;
        children.push_back(textAssign("class-name", {object.className}));
        children.push_back(positionStatement("position", object.position).front());
        if (!object.behaviour.empty()) {
            children.push_back(textAssign("behaviour", {object.behaviour}));
        }
        children.insert(children.end(), object.statements.begin(), object.statements.end());
        statements.push_back(textBlock("create-object", {}, std::move(children)));
    }
    return renderContentFile(statements);
}

ContentFileTexts ContentSetBuilder::texts() const {
    ContentFileTexts out;
    for (const std::string_view category : kClassCategories) {
        const std::string name = std::string(category) + std::string(kClassFileExtension);
        const auto common = commonClassFiles.find(std::string(category));
        // A category without an entry still gets its shared file, holding just the version line.
        out[std::string(kSharedContentFolder) + name] =
            classFileText(common != commonClassFiles.end() ? common->second : ContentClassFileSpec{});
        const auto own = levelClassFiles.find(std::string(category));
        // An entry is enough to write the level's own file, even if it has no classes; without
        // one, no such file exists in the set.
        if (own != levelClassFiles.end()) {
            out[levelFolder() + name] = classFileText(own->second);
        }
    }
    // The path and object files are written even when the set has no paths or objects.
    out[basePath() + std::string(kPathFileExtension)] = pathFileText();
    out[basePath() + std::string(kObjectFileExtension)] = objectFileText();
    return out;
}

ContentFileBytes ContentSetBuilder::files() const {
    return contentFileBytes(texts());
}

ContentFileReader ContentSetBuilder::reader() const {
    return contentReaderOver(files());
}

ContentFileBytes contentFileBytes(const ContentFileTexts& texts) {
    ContentFileBytes out;
    for (const auto& [path, text] : texts) {
        out[path] = std::vector<uint8_t>(text.begin(), text.end());
    }
    return out;
}

ContentSetBuilder repeatedClassContent(size_t classStatements, size_t valueBytes, size_t placements) {
    ContentSetBuilder set;
    ContentClassSpec& cls = set.addClass("THING", "Repeated");
    cls.statements.push_back(textAssign("note", {std::string(valueBytes, 'v')}));
    // Starts at 2 because the Name line and the note are the first two statements: 5 gives Name,
    // note, p2, p3 and p4. Values below 2 still give those two.
    for (size_t i = 2; i < classStatements; ++i) {
        cls.statements.push_back(textAssign("p" + std::to_string(i), {"1"}));
    }
    for (size_t i = 0; i < placements; ++i) {
        set.addObject("Repeated", static_cast<float>(i % 640), static_cast<float>(i / 640));
    }
    return set;
}

ContentFileReader contentReaderOver(ContentFileBytes files) {
    // Copies of the returned reader share this one constant map, so copying a reader does not copy
    // the files, and the map lives as long as the last of them.
    auto shared = std::make_shared<const ContentFileBytes>(std::move(files));
    return [shared](const std::string& path, std::vector<uint8_t>& out) {
        const auto found = shared->find(path);
        if (found == shared->end()) {
            // Leaves out untouched when the path is unknown; on success its old contents are
            // replaced by a copy.
            return false;
        }
        out = found->second;
        return true;
    };
}

ContentFileReader contentReaderOver(const ContentFileTexts& texts) {
    return contentReaderOver(contentFileBytes(texts));
}

} // namespace kavel
