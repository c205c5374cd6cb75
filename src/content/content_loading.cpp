#include "content/content_loading.h"

#include "content/content_values.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kavel {

namespace {

using ClassNameIndex = std::unordered_map<std::string, uint32_t>;

// What copying a statement costs against the budget: its record and its text, children included.
size_t copyCost(const TextNode& node) {
    size_t bytes = sizeof(TextNode) + node.name.size();
    for (const std::string& word : node.words) {
        bytes += word.size();
    }
    for (const std::string& value : node.values) {
        bytes += value.size();
    }
    for (const TextNode& child : node.children) {
        bytes += copyCost(child);
    }
    return bytes;
}

size_t copyCost(const TextNodeList& list) {
    size_t bytes = 0;
    for (const TextNode& node : list) {
        bytes += copyCost(node);
    }
    return bytes;
}

// Bytes copied into property lists so far in one load; an object copies its class's whole list,
// so small files could otherwise ask for a product of their sizes.
struct CopyBudget {
    size_t used = 0;

    void charge(size_t bytes, const TextNode& at) {
        if (bytes > kMaxCopiedPropertyBytes - used) {
            raiseAt(at, "content property lists exceed " + std::to_string(kMaxCopiedPropertyBytes) + " bytes");
        }
        used += bytes;
    }
};

// Which statements an override directive removes; null when the statement is none.
const std::string_view* overrideRemovals(const TextNode& node, size_t& count) {
    static constexpr std::string_view kAttributes[] = {"type", "create", "add"};
    static constexpr std::string_view kObjects[] = {"object"};
    static constexpr std::string_view kRandomObjects[] = {"random"};
    if (nodeNameIs(node, "override-attributes")) {
        count = std::size(kAttributes);
        return kAttributes;
    }
    if (nodeNameIs(node, "override-objects")) {
        count = std::size(kObjects);
        return kObjects;
    }
    if (nodeNameIs(node, "override-random-objects")) {
        count = std::size(kRandomObjects);
        return kRandomObjects;
    }
    count = 0;
    return nullptr;
}

bool isOverrideDirective(const TextNode& node) {
    size_t count = 0;
    return overrideRemovals(node, count) != nullptr;
}

bool isQualifiedBlockName(const TextNode& node) {
    return nodeNameIs(node, "type") || nodeNameIs(node, "add");
}

bool namesMatch(const TextNode& a, const TextNode& b) {
    return namesEqualIgnoringCase(a.name, b.name);
}

// The merge, keeping `touched` (when given) parallel to the list so that marks stay on their
// statements when a directive removes statements before them.
void mergeTracked(TextNodeList& list, const TextNode& node, std::vector<char>* touched, CopyBudget* budget) {
    if (isQualifiedBlockName(node) && (node.kind != TextNode::kBlock || node.words.size() != 1)) {
        raiseAt(node, "TYPE/ADD requires one qualifier and a block");
    }
    // Every merge scans the list, so its length bounds the work of each statement.
    if (list.size() >= kMaxPropertyListStatements) {
        raiseAt(node, "property list limit of " + std::to_string(kMaxPropertyListStatements) + " statements reached");
    }
    const auto chargeCopy = [&] {
        if (budget != nullptr) {
            budget->charge(copyCost(node), node);
        }
    };
    size_t removalCount = 0;
    if (const std::string_view* removals = overrideRemovals(node, removalCount)) {
        size_t kept = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            const bool remove = std::any_of(removals, removals + removalCount,
                                            [&](std::string_view name) { return nodeNameIs(list[i], name); });
            if (remove) {
                continue;
            }
            if (kept != i) {
                list[kept] = std::move(list[i]);
                if (touched != nullptr) {
                    (*touched)[kept] = (*touched)[i];
                }
            }
            ++kept;
        }
        list.resize(kept);
        chargeCopy();
        list.push_back(node);
        if (touched != nullptr) {
            touched->resize(kept);
            touched->push_back(0);
        }
        return;
    }
    if (node.kind == TextNode::kAssignment || isMergedBlock(node)) {
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const TextNode& n) { return namesMatch(n, node); });
        if (found != list.end()) {
            if (isMergedBlock(*found) && isMergedBlock(node)) {
                for (const TextNode& child : node.children) {
                    mergeTracked(found->children, child, nullptr, budget);
                }
            } else {
                chargeCopy();
                *found = node;
            }
            return;
        }
    }
    chargeCopy();
    list.push_back(node);
    if (touched != nullptr) {
        touched->push_back(0);
    }
}

void buildClass(const TextNode& statement, const SharedTextNodes& fileDefaults, std::vector<ContentClass>& classes,
                ClassNameIndex& index, CopyBudget& budget) {
    ContentClass cls;
    cls.index = static_cast<uint32_t>(classes.size());
    cls.properties = fileDefaults;
    bool derived = false;
    for (const TextNode& child : statement.children) {
        if (nodeNameIs(child, "derived-from")) {
            const std::string baseName = scalarValue(child);
            const auto found = index.find(lowerCopy(baseName));
            if (found == index.end()) {
                raiseAt(child, "base class must already exist: " + baseName);
            }
            // Everything gathered so far gives way to the base's list, shared until changed.
            cls.base = found->second;
            cls.properties = classes[found->second].properties;
            cls.name.clear();
            derived = true;
            continue;
        }
        if (!derived && isOverrideDirective(child)) {
            raiseAt(child, "override directive requires derivation");
        }
        if (nodeNameIs(child, "name")) {
            cls.name = scalarValue(child);
        }
        if (cls.properties && cls.properties.use_count() > 1) {
            budget.charge(copyCost(*cls.properties), child);
        }
        mergeTracked(unshareTextNodes(cls.properties), child, nullptr, &budget);
    }
    if (cls.name.empty()) {
        raiseAt(statement, "class requires Name after derivation");
    }
    if (!index.emplace(lowerCopy(cls.name), cls.index).second) {
        raiseAt(statement, "duplicate class: " + cls.name);
    }
    const TextNodeList& properties = textNodesOrEmpty(cls.properties);
    cls.body = readGafRef(properties, "gaf-name", "gaf-index");
    cls.shadow = readGafRef(properties, "shadow-gaf", "shadow-index");
    cls.flags = readContentFlags(properties);
    cls.behaviours = readBehaviours(properties);
    classes.push_back(std::move(cls));
}

void buildClassesInto(const std::vector<ContentDocument>& documents, std::vector<ContentClass>& classes,
                      ClassNameIndex& index, CopyBudget& budget) {
    for (const ContentDocument& document : documents) {
        requireContentVersion(document);
        // Defaults belong to one file; classes share the list as it stood when they began.
        SharedTextNodes fileDefaults;
        for (const TextNode& node : document.nodes) {
            if (nodeNameIs(node, "default-property")) {
                if (node.kind != TextNode::kBlock) {
                    raiseAt(node, "expected default block");
                }
                if (fileDefaults && fileDefaults.use_count() > 1) {
                    budget.charge(copyCost(*fileDefaults), node);
                }
                TextNodeList& defaults = unshareTextNodes(fileDefaults);
                for (const TextNode& child : node.children) {
                    mergeTracked(defaults, child, nullptr, &budget);
                }
            } else if (nodeNameIs(node, "object-class")) {
                if (node.kind != TextNode::kBlock) {
                    raiseAt(node, "expected class block");
                }
                buildClass(node, fileDefaults, classes, index, budget);
            }
        }
    }
}

struct PathIndex {
    std::unordered_map<int32_t, size_t> byId;
};

void loadPaths(SceneContent& content, PathIndex& pathIndex) {
    for (const TextNode& statement : content.pathDocument.nodes) {
        if (!nodeNameIs(statement, "create-path")) {
            continue;
        }
        ContentPath path;
        path.source = statement;
        const TextNode& idNode = requireNode(statement.children, "id", statement);
        path.id = readContentInt(idNode);
        if (path.id < 0 || pathIndex.byId.count(path.id) != 0) {
            raiseAt(idNode, "invalid or duplicate path ID");
        }
        const TextNode& countNode = requireNode(statement.children, "count", statement);
        const int32_t count = readContentInt(countNode);
        for (const TextNode& child : statement.children) {
            if (nodeNameIs(child, "point")) {
                path.points.push_back(readPosition(child));
            }
        }
        if (count < 0 || static_cast<size_t>(count) != path.points.size()) {
            raiseAt(countNode, "path Count mismatch");
        }
        pathIndex.byId.emplace(path.id, content.paths.size());
        content.paths.push_back(std::move(path));
    }
}

void readPatrolRefs(SceneContent& content, const PathIndex& pathIndex, ContentObject& object) {
    for (const TextNode& statement : textNodesOrEmpty(object.properties)) {
        if (!nodeNameIs(statement, "type") || statement.words.empty() || lowerCopy(statement.words[0]) != "patrol") {
            continue;
        }
        PatrolRef ref;
        const TextNode* pathIdNode = findLastNode(statement.children, "path-id");
        const TextNode* pointIdNode = findLastNode(statement.children, "point-id");
        if (pathIdNode != nullptr) {
            ref.pathId = readContentInt(*pathIdNode);
        }
        if (pointIdNode != nullptr) {
            ref.pointId = readContentInt(*pointIdNode);
        }
        if (ref.pathId < -1 || ref.pointId < -1) {
            raiseAt(statement, "invalid negative patrol reference");
        }
        if (ref.pathId != -1) {
            const auto found = pathIndex.byId.find(ref.pathId);
            ref.pathKnown = found != pathIndex.byId.end();
            if (!ref.pathKnown) {
                // Path 0 inherited from a class default means "no path" and is not worth a warning.
                const bool inheritedZero = ref.pathId == 0 && pathIdNode->source != content.objectDocument.source;
                if (!inheritedZero) {
                    content.diagnostics.push_back(pathIdNode->source + ":" + std::to_string(pathIdNode->line) +
                                                  ": object " + std::to_string(object.index) +
                                                  " references missing patrol path " + std::to_string(ref.pathId));
                }
            } else if (ref.pointId >= 0 &&
                       static_cast<size_t>(ref.pointId) >= content.paths[found->second].points.size()) {
                raiseAt(*pointIdNode, "patrol point index outside path");
            }
        }
        object.patrolRefs.push_back(ref);
    }
}

bool behavioursIncludePlayer(const std::vector<std::string>& behaviours) {
    return std::any_of(behaviours.begin(), behaviours.end(),
                       [](const std::string& word) { return lowerCopy(word) == "player"; });
}

// classCosts holds the copy cost of each class's list, the same for every placement.
void loadObject(const TextNode& statement, SceneContent& content, const ClassNameIndex& classIndex,
                const std::vector<size_t>& classCosts, const PathIndex& pathIndex, CopyBudget& budget) {
    const TextNode& classNameNode = requireNode(statement.children, "class-name", statement);
    const std::string className = scalarValue(classNameNode);
    const auto found = classIndex.find(lowerCopy(className));
    if (found == classIndex.end()) {
        raiseAt(classNameNode, "unknown class: " + className);
    }
    const ContentClass& cls = content.classes[found->second];

    ContentObject object;
    object.index = static_cast<uint32_t>(content.objects.size());
    object.classIndex = cls.index;
    object.source = statement;
    object.position = readPosition(requireNode(statement.children, "position", statement));

    const TextNodeList& classProperties = textNodesOrEmpty(cls.properties);
    budget.charge(classCosts[cls.index], statement);
    auto properties = std::make_shared<TextNodeList>();
    properties->reserve(classProperties.size() + statement.children.size());
    properties->assign(classProperties.begin(), classProperties.end());
    TextNodeList& list = *properties;
    std::vector<char> touched(list.size(), 0);

    for (const TextNode& child : statement.children) {
        if (nodeNameIs(child, "derived-from")) {
            raiseAt(child, "class inheritance directive is not valid in a placement");
        }
        if (child.kind == TextNode::kBlock && isQualifiedBlockName(child)) {
            // The n-th block of a name and qualifier refines the class's n-th such block.
            const std::string qualifier = lowerCopy(joinWords(child.words));
            size_t target = list.size();
            for (size_t i = 0; i < list.size(); ++i) {
                if (touched[i] == 0 && namesMatch(list[i], child) && lowerCopy(joinWords(list[i].words)) == qualifier) {
                    target = i;
                    break;
                }
            }
            if (target != list.size()) {
                for (const TextNode& grandchild : child.children) {
                    mergeTracked(list[target].children, grandchild, nullptr, &budget);
                }
                touched[target] = 1;
            } else {
                mergeTracked(list, child, &touched, &budget);
                touched.back() = 1;
            }
            continue;
        }
        mergeTracked(list, child, &touched, &budget);
    }

    object.properties = std::move(properties);
    const TextNodeList& merged = textNodesOrEmpty(object.properties);
    object.flags = readContentFlags(merged);
    object.behaviours = readBehaviours(merged);
    object.body = readGafRef(merged, "gaf-name", "gaf-index");
    object.shadow = readGafRef(merged, "shadow-gaf", "shadow-index");
    readPatrolRefs(content, pathIndex, object);

    if (behavioursIncludePlayer(object.behaviours)) {
        if (content.playerObject.has_value()) {
            raiseAt(statement, "multiple player placements");
        }
        content.playerObject = object.index;
    }
    content.objects.push_back(std::move(object));
}

void loadObjects(SceneContent& content, const std::string& levelFolder, const ClassNameIndex& classIndex,
                 const PathIndex& pathIndex, CopyBudget& budget) {
    const ContentDocument& document = content.objectDocument;
    const TextNode& first = document.nodes.front();
    const std::string& objectFile = document.source;

    content.levelName = scalarValue(requireNode(document.nodes, "level-name", first));
    if (const TextNode* levelId = findLastNode(document.nodes, "level-id")) {
        content.levelId = scalarValue(*levelId);
    } else {
        content.diagnostics.push_back(objectFile + ": LEVEL-ID absent; retained as unspecified");
    }
    const std::string authoredMap =
        normalizeContentPath(levelFolder + scalarValue(requireNode(document.nodes, "3dg-filename", first)));
    if (lowerCopy(authoredMap) != lowerCopy(content.levelPath)) {
        content.diagnostics.push_back(objectFile + ": authored map is " + authoredMap + "; explicitly selected " +
                                      content.levelPath);
    }
    const int32_t expectedCount = readContentInt(requireNode(document.nodes, "object-count", first));

    std::vector<size_t> classCosts;
    classCosts.reserve(content.classes.size());
    for (const ContentClass& cls : content.classes) {
        classCosts.push_back(copyCost(textNodesOrEmpty(cls.properties)));
    }
    for (const TextNode& statement : document.nodes) {
        if (nodeNameIs(statement, "create-object")) {
            loadObject(statement, content, classIndex, classCosts, pathIndex, budget);
        }
    }
    if (expectedCount < 0 || static_cast<size_t>(expectedCount) != content.objects.size()) {
        raiseAt(first, "OBJECT-COUNT mismatch");
    }
}

void loadSceneContentOrThrow(const ContentFileReader& reader, const std::string& requestedPath, SceneContent& content) {
    content.levelPath = normalizeContentPath(requestedPath);
    const std::string levelFolder = contentFolderOf(content.levelPath);
    const size_t dot = content.levelPath.rfind('.');
    if (dot == std::string::npos || lowerCopy(std::string_view(content.levelPath).substr(dot)) != ".3dg") {
        throw std::runtime_error("expected .3DG level path");
    }
    const std::string basePath = content.levelPath.substr(0, dot);

    for (const std::string_view category : kClassCategories) {
        // A level's own class file replaces the shared one of its category wholly.
        std::string path = levelFolder + std::string(category) + std::string(kClassFileExtension);
        std::vector<uint8_t> probe;
        if (!reader(path, probe)) {
            path = std::string(kSharedContentFolder) + std::string(category) + std::string(kClassFileExtension);
        }
        content.classDocuments.push_back(loadContentFile(reader, path));
    }

    std::vector<ContentClass> classes;
    ClassNameIndex classIndex;
    CopyBudget budget;
    buildClassesInto(content.classDocuments, classes, classIndex, budget);
    content.classes = std::move(classes);

    content.pathDocument = loadContentFile(reader, basePath + std::string(kPathFileExtension));
    PathIndex pathIndex;
    loadPaths(content, pathIndex);

    content.objectDocument = loadContentFile(reader, basePath + std::string(kObjectFileExtension));
    loadObjects(content, levelFolder, classIndex, pathIndex, budget);
}

} // namespace

bool isMergedBlock(const TextNode& node) {
    return node.kind == TextNode::kBlock && (nodeNameIs(node, "energy") || nodeNameIs(node, "shield") ||
                                             nodeNameIs(node, "weight") || nodeNameIs(node, "thrust"));
}

void mergeProperty(TextNodeList& list, const TextNode& node) {
    mergeTracked(list, node, nullptr, nullptr);
}

void requireContentVersion(const ContentDocument& document) {
    if (document.nodes.empty() || document.nodes.front().kind != TextNode::kBare ||
        document.nodes.front().name != kContentVersion) {
        throw std::runtime_error(document.source + ": expected content version 1.3");
    }
}

ContentDocument loadContentFile(const ContentFileReader& reader, const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!reader(path, bytes)) {
        throw std::runtime_error(path + ": content file unavailable");
    }
    ContentDocument document;
    std::string error;
    if (!parseTextDocument(bytes, path, document, error)) {
        throw std::runtime_error(error);
    }
    requireContentVersion(document);
    return document;
}

bool buildContentClasses(const std::vector<ContentDocument>& documents, std::vector<ContentClass>& out,
                         std::string& error) {
    try {
        std::vector<ContentClass> classes;
        ClassNameIndex index;
        CopyBudget budget;
        buildClassesInto(documents, classes, index, budget);
        out = std::move(classes);
        error.clear();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool loadSceneContent(const ContentFileReader& reader, const std::string& levelPath, SceneContent& out,
                      std::string& error) {
    try {
        SceneContent content;
        loadSceneContentOrThrow(reader, levelPath, content);
        out = std::move(content);
        error.clear();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace kavel
