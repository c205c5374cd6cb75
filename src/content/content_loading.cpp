#include "content/content_loading.h"

#include "content/content_values.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kavel {

namespace {

using ClassNameIndex = std::unordered_map<std::string, uint32_t>;
using Handle = TextNodeList::Handle;

// What loading allocates for property lists, against a bound proportional to the bytes read:
// sharing makes a copy cost what it changes, so only inputs whose loading would cost a product
// of their sizes (a long list copied by many placements, a long chain of derived classes) meet
// the bound.
struct CopyBudget {
    size_t used = 0;
    size_t limit = kContentLoadBaseBytes;

    void charge(size_t bytes, const TextNode& at) {
        if (bytes > limit - used) {
            raiseAt(at, "content property lists exceed " + std::to_string(limit) + " bytes");
        }
        used += bytes;
    }
};

size_t heapBytes(const std::string& text) {
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

size_t heapBytes(const SmallStrings& strings) {
    size_t bytes = strings.size() > 1 ? strings.size() * sizeof(std::string) : 0;
    for (const std::string& text : strings) {
        bytes += heapBytes(text);
    }
    return bytes;
}

// A copy of one statement made the holder's own: its record and text; its children stay shared.
size_t ownCopyCost(const TextNode& node) {
    return sizeof(TextNode) + sizeof(long) + heapBytes(node.name) + heapBytes(node.words) +
           heapBytes(node.values) + node.children.size() * sizeof(Handle);
}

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

// Lower-cased name, a line break (which no name holds) and the lower-cased qualifier.
std::string qualifiedKey(const TextNode& node) {
    std::string key = lowerCopy(node.name);
    key += '\n';
    key += lowerCopy(joinWords(node.words));
    return key;
}

// Where the statements of a list stand, by lower-cased name and by name and qualifier, positions
// ascending. Built once for a list and then only read, so that every merge into a copy of that
// list (each placement of a class) shares it and keeps its own changes apart.
struct ListIndex {
    std::unordered_map<std::string, std::vector<uint32_t>> byName;
    std::unordered_map<std::string, std::vector<uint32_t>> byQualifier;
    size_t size = 0; // the positions it covers: [0, size)
};

// What an index costs per statement (a map entry, its key and a position), charged before it is
// built, so that inputs that would index a long list many times are refused before they do.
constexpr size_t kIndexBytesPerStatement = 128;

std::shared_ptr<const ListIndex> buildListIndex(const TextNodeList& list, CopyBudget* budget, const TextNode& at) {
    if (budget != nullptr) {
        budget->charge(list.size() * kIndexBytesPerStatement, at);
    }
    auto index = std::make_shared<ListIndex>();
    index->size = list.size();
    for (size_t i = 0; i < list.size(); ++i) {
        const Handle& handle = list.handle(i);
        if (handle == nullptr) {
            continue;
        }
        index->byName[lowerCopy(handle->name)].push_back(static_cast<uint32_t>(i));
        if (handle->kind == TextNode::kBlock && handle->words.size() == 1 && isQualifiedBlockName(*handle)) {
            index->byQualifier[qualifiedKey(*handle)].push_back(static_cast<uint32_t>(i));
        }
    }
    return index;
}

// Merging into one list. A few lookups scan the list; a merge of more statements finds what it
// refines through a ListIndex, either one it is given (the class's, shared by all its placements)
// or one it builds once. What the merge changes is kept apart from that index: the names it
// removed hide the index's positions of those names, and what it appends is indexed on its own.
// Removed statements leave an empty handle until finish() closes the gaps.
class ListMerge {
public:
    ListMerge(TextNodeList& list, CopyBudget* budget, std::shared_ptr<const ListIndex> base = nullptr)
        : list_(list), budget_(budget), base_(std::move(base)) {}
    ListMerge(const ListMerge&) = delete;
    ListMerge& operator=(const ListMerge&) = delete;

    void merge(const Handle& handle) {
        const TextNode& node = *handle;
        if (isQualifiedBlockName(node) && (node.kind != TextNode::kBlock || node.words.size() != 1)) {
            raiseAt(node, "TYPE/ADD requires one qualifier and a block");
        }
        countLookup(node);
        size_t removalCount = 0;
        if (const std::string_view* removals = overrideRemovals(node, removalCount)) {
            for (size_t r = 0; r < removalCount; ++r) {
                removeName(std::string(removals[r]));
            }
            append(handle);
            return;
        }
        if (node.kind == TextNode::kAssignment || isMergedBlock(node)) {
            const size_t at = firstNamed(node.name);
            if (at != kNone) {
                if (isMergedBlock(*list_.handle(at)) && isMergedBlock(node)) {
                    ListMerge& children = childMerge(at);
                    for (size_t c = 0; c < node.children.size(); ++c) {
                        children.merge(node.children.handle(c));
                    }
                } else {
                    // Replaced in place by the new statement, shared with its document; the name,
                    // and so every index, stays as it was.
                    children_.erase(at);
                    charge(sizeof(Handle), node);
                    list_.setHandle(at, handle);
                }
                return;
            }
        }
        append(handle);
    }

    // A placement's "type" or "add" block: the first untouched statement of the same name and
    // qualifier takes its children; without one the block is appended. Either way the statement
    // is touched, so the next block of that qualifier refines the next such statement.
    void refine(const Handle& handle) {
        const TextNode& node = *handle;
        if (node.kind != TextNode::kBlock || node.words.size() != 1) {
            raiseAt(node, "TYPE/ADD requires one qualifier and a block");
        }
        ensureIndexed(&node);
        const size_t at = firstUntouchedQualified(node);
        if (at != kNone) {
            if (!node.children.empty()) {
                ListMerge& children = childMerge(at);
                for (size_t c = 0; c < node.children.size(); ++c) {
                    children.merge(node.children.handle(c));
                }
            }
            touched_.insert(static_cast<uint32_t>(at));
            return;
        }
        append(handle);
        touched_.insert(static_cast<uint32_t>(list_.size() - 1));
    }

    // The last statement of a lower-cased name, or null; valid until finish().
    const Handle* lastNamed(const std::string& lowerName) {
        ensureIndexed(nullptr);
        const auto own = ownByName_.find(lowerName);
        if (own != ownByName_.end() && !own->second.empty()) {
            return &list_.handle(own->second.back());
        }
        if (removedNames_.count(lowerName) == 0) {
            const auto found = base_->byName.find(lowerName);
            if (found != base_->byName.end() && !found->second.empty()) {
                return &list_.handle(found->second.back());
            }
        }
        return nullptr;
    }

    // The statements of a lower-cased name and qualifier in list order; valid until finish().
    std::vector<const Handle*> qualified(const std::string& lowerName, const std::string& lowerQualifier) {
        ensureIndexed(nullptr);
        const std::string key = lowerName + '\n' + lowerQualifier;
        std::vector<const Handle*> found;
        if (removedNames_.count(lowerName) == 0) {
            if (const auto base = base_->byQualifier.find(key); base != base_->byQualifier.end()) {
                for (const uint32_t at : base->second) {
                    found.push_back(&list_.handle(at));
                }
            }
        }
        if (const auto own = ownByQualifier_.find(key); own != ownByQualifier_.end()) {
            for (const uint32_t at : own->second.positions) {
                found.push_back(&list_.handle(at));
            }
        }
        return found;
    }

    // Merges the children merged so far into their blocks and closes the gaps of removals.
    void finish() {
        for (auto& [at, merge] : children_) {
            merge->finish();
        }
        children_.clear();
        if (removed_ != 0) {
            list_.handles().erase(std::remove(list_.handles().begin(), list_.handles().end(), nullptr),
                                  list_.handles().end());
            removed_ = 0;
        }
    }

private:
    struct Chain {
        std::vector<uint32_t> positions;
        size_t cursor = 0;
    };

    static constexpr size_t kNone = SIZE_MAX;
    // A few lookups scan the list, which costs less than building an index; a merge of more
    // statements builds one, so that each further statement costs the same however long the list.
    static constexpr size_t kScannedLookups = 8;

    void countLookup(const TextNode& at) {
        if (base_ == nullptr && ++lookups_ > kScannedLookups) {
            ensureIndexed(&at);
        }
    }

    // Indexes the list as it stands; the statements removed so far left it already.
    void ensureIndexed(const TextNode* at) {
        if (base_ != nullptr) {
            return;
        }
        base_ = buildListIndex(list_, budget_, at != nullptr ? *at : emptyStatement());
        removedNames_.clear();
        ownByName_.clear();
        ownByQualifier_.clear();
    }

    static const TextNode& emptyStatement() {
        static const TextNode empty = emptySourceStatement();
        return empty;
    }

    bool isOwn(size_t at) const { return at >= base_->size; }

    size_t firstNamed(const std::string& name) const {
        if (base_ != nullptr) {
            const std::string lower = lowerCopy(name);
            if (removedNames_.count(lower) == 0) {
                const auto found = base_->byName.find(lower);
                if (found != base_->byName.end() && !found->second.empty()) {
                    return found->second.front();
                }
            }
            const auto own = ownByName_.find(lower);
            return own != ownByName_.end() && !own->second.empty() ? own->second.front() : kNone;
        }
        for (size_t i = 0; i < list_.size(); ++i) {
            const Handle& handle = list_.handle(i);
            if (handle != nullptr && namesEqualIgnoringCase(handle->name, name)) {
                return i;
            }
        }
        return kNone;
    }

    // Statements in a list that are named "type" or "add" carry exactly one word (merging checks
    // it), so the qualifier is that word. Touched statements of one qualifier always come first
    // in its chain, so each chain keeps a cursor past them.
    size_t firstUntouchedQualified(const TextNode& node) {
        const std::string key = qualifiedKey(node);
        if (removedNames_.count(lowerCopy(node.name)) == 0) {
            if (const auto found = base_->byQualifier.find(key); found != base_->byQualifier.end()) {
                size_t& cursor = baseCursors_[key];
                while (cursor < found->second.size() && isTouchedOrGone(found->second[cursor])) {
                    ++cursor;
                }
                if (cursor < found->second.size()) {
                    return found->second[cursor];
                }
            }
        }
        if (const auto own = ownByQualifier_.find(key); own != ownByQualifier_.end()) {
            Chain& chain = own->second;
            while (chain.cursor < chain.positions.size() && isTouchedOrGone(chain.positions[chain.cursor])) {
                ++chain.cursor;
            }
            if (chain.cursor < chain.positions.size()) {
                return chain.positions[chain.cursor];
            }
        }
        return kNone;
    }

    bool isTouchedOrGone(uint32_t at) const { return list_.handle(at) == nullptr || touched_.count(at) != 0; }

    void charge(size_t bytes, const TextNode& at) {
        if (budget_ != nullptr) {
            budget_->charge(bytes, at);
        }
    }

    void append(const Handle& handle) {
        charge(sizeof(Handle), *handle);
        list_.pushHandle(handle);
        if (base_ != nullptr) {
            const uint32_t at = static_cast<uint32_t>(list_.size() - 1);
            const TextNode& node = *handle;
            ownByName_[lowerCopy(node.name)].push_back(at);
            if (node.kind == TextNode::kBlock && node.words.size() == 1 && isQualifiedBlockName(node)) {
                ownByQualifier_[qualifiedKey(node)].positions.push_back(at);
            }
        }
    }

    void clear(size_t at) {
        children_.erase(at);
        list_.setHandle(at, nullptr);
        ++removed_;
    }

    // Every statement of the name leaves the list.
    void removeName(const std::string& name) {
        if (base_ == nullptr) {
            for (size_t i = 0; i < list_.size(); ++i) {
                if (list_.handle(i) != nullptr && namesEqualIgnoringCase(list_.handle(i)->name, name)) {
                    clear(i);
                }
            }
            return;
        }
        if (removedNames_.insert(name).second) {
            if (const auto found = base_->byName.find(name); found != base_->byName.end()) {
                for (const uint32_t at : found->second) {
                    clear(at);
                }
            }
        }
        if (const auto own = ownByName_.find(name); own != ownByName_.end()) {
            for (const uint32_t at : own->second) {
                clear(at);
            }
            own->second.clear();
        }
    }

    // The statement at `at` made this list's own, with a merge over its children that lasts as
    // long as this one.
    ListMerge& childMerge(size_t at) {
        auto found = children_.find(at);
        if (found != children_.end()) {
            return *found->second;
        }
        Handle& handle = list_.handles()[at];
        if (handle.use_count() > 1) {
            charge(ownCopyCost(*handle), *handle);
        }
        TextNode& owned = TextNodeList::own(handle);
        auto merge = std::make_unique<ListMerge>(owned.children, budget_);
        return *children_.emplace(at, std::move(merge)).first->second;
    }

    TextNodeList& list_;
    CopyBudget* budget_;
    std::shared_ptr<const ListIndex> base_;
    std::unordered_set<std::string> removedNames_;
    std::unordered_map<std::string, std::vector<uint32_t>> ownByName_;
    std::unordered_map<std::string, Chain> ownByQualifier_;
    std::unordered_map<std::string, size_t> baseCursors_;
    std::unordered_set<uint32_t> touched_;
    std::unordered_map<size_t, std::unique_ptr<ListMerge>> children_;
    size_t removed_ = 0;
    size_t lookups_ = 0;
};

// Makes the holder's list its own for merging, charging the copy when it was shared.
TextNodeList& ownList(SharedTextNodes& list, size_t extra, CopyBudget& budget, const TextNode& at) {
    if (list && list.use_count() > 1) {
        budget.charge((list->size() + extra) * sizeof(Handle) + sizeof(TextNodeList), at);
        auto copy = std::make_shared<TextNodeList>();
        copy->reserve(list->size() + extra);
        copy->handles().assign(list->handles().begin(), list->handles().end());
        list = std::move(copy);
    }
    return unshareTextNodes(list);
}

void buildClass(const TextNode& statement, const SharedTextNodes& fileDefaults, std::vector<ContentClass>& classes,
                ClassNameIndex& index, CopyBudget& budget) {
    ContentClass cls;
    cls.index = static_cast<uint32_t>(classes.size());
    cls.properties = fileDefaults;
    bool derived = false;
    std::unique_ptr<ListMerge> merge;
    const std::vector<Handle>& children = statement.children.handles();
    for (size_t i = 0; i < children.size(); ++i) {
        const TextNode& child = *children[i];
        if (nodeNameIs(child, "derived-from")) {
            const std::string baseName = scalarValue(child);
            const auto found = index.find(lowerCopy(baseName));
            if (found == index.end()) {
                raiseAt(child, "base class must already exist: " + baseName);
            }
            // Everything gathered so far gives way to the base's list, shared until changed.
            merge.reset();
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
        if (merge == nullptr) {
            TextNodeList& own = ownList(cls.properties, children.size() - i, budget, child);
            merge = std::make_unique<ListMerge>(own, &budget);
        }
        merge->merge(children[i]);
    }
    if (merge != nullptr) {
        merge->finish();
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
                ListMerge merge(ownList(fileDefaults, node.children.size(), budget, node), &budget);
                for (size_t c = 0; c < node.children.size(); ++c) {
                    merge.merge(node.children.handle(c));
                }
                merge.finish();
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

// `patrols` are the object's "type" statements qualified "patrol", in list order.
void readPatrolRefs(SceneContent& content, const PathIndex& pathIndex, ContentObject& object,
                    const std::vector<const TextNode*>& patrols) {
    for (const TextNode* patrol : patrols) {
        const TextNode& statement = *patrol;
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

// Every name the readers of an object's flags, behaviours and animations read.
constexpr std::string_view kObjectReaderNames[] = {"invisible",  "is-detail",   "in-ground", "over-water",
                                                   "z-shadow",   "managed",     "use-inertia", "behaviour",
                                                   "gaf-name",   "gaf-index",   "shadow-gaf", "shadow-index"};

void loadObject(const TextNode& statement, SceneContent& content, const ClassNameIndex& classIndex,
                const PathIndex& pathIndex, std::vector<std::shared_ptr<const ListIndex>>& classIndexes,
                CopyBudget& budget) {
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

    // The class's statements are shared; the placement's own statements join them. The class's
    // index, built once, finds what a placement refines.
    const TextNodeList& classProperties = textNodesOrEmpty(cls.properties);
    std::shared_ptr<const ListIndex>& classListIndex = classIndexes[cls.index];
    if (classListIndex == nullptr) {
        classListIndex = buildListIndex(classProperties, &budget, statement);
    }
    const TextNodeList& children = statement.children;
    budget.charge((classProperties.size() + children.size()) * sizeof(Handle) + sizeof(TextNodeList), statement);
    auto properties = std::make_shared<TextNodeList>();
    properties->reserve(classProperties.size() + children.size());
    properties->handles().assign(classProperties.handles().begin(), classProperties.handles().end());
    // The statements the readers below read: the last of each name they read and the patrol
    // blocks, found through the indexes rather than by reading the whole list.
    TextNodeList read;
    std::vector<const TextNode*> patrols;
    {
        ListMerge merge(*properties, &budget, classListIndex);
        for (size_t c = 0; c < children.size(); ++c) {
            const Handle& handle = children.handle(c);
            const TextNode& child = *handle;
            if (nodeNameIs(child, "derived-from")) {
                raiseAt(child, "class inheritance directive is not valid in a placement");
            }
            if (child.kind == TextNode::kBlock && isQualifiedBlockName(child)) {
                merge.refine(handle);
            } else {
                merge.merge(handle);
            }
        }
        for (const std::string_view name : kObjectReaderNames) {
            if (const Handle* last = merge.lastNamed(std::string(name))) {
                read.pushHandle(*last);
            }
        }
        for (const Handle* patrol : merge.qualified("type", "patrol")) {
            patrols.push_back(patrol->get());
        }
        merge.finish();
    }

    object.properties = std::move(properties);
    object.flags = readContentFlags(read);
    object.behaviours = readBehaviours(read);
    object.body = readGafRef(read, "gaf-name", "gaf-index");
    object.shadow = readGafRef(read, "shadow-gaf", "shadow-index");
    read.clear();
    readPatrolRefs(content, pathIndex, object, patrols);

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

    // Sized once: growing would hold the old and the new table of objects at once.
    content.objects.reserve(static_cast<size_t>(std::count_if(
        document.nodes.begin(), document.nodes.end(),
        [](const TextNode& statement) { return nodeNameIs(statement, "create-object"); })));
    // Each class's list indexed once, when a placement first needs it.
    std::vector<std::shared_ptr<const ListIndex>> classIndexes(content.classes.size());
    for (const TextNode& statement : document.nodes) {
        if (nodeNameIs(statement, "create-object")) {
            loadObject(statement, content, classIndex, pathIndex, classIndexes, budget);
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

    // Loading may allocate for property lists in proportion to the bytes it has read.
    CopyBudget budget;
    const ContentFileReader countingReader = [&reader, &budget](const std::string& path, std::vector<uint8_t>& out) {
        const bool found = reader(path, out);
        if (found) {
            budget.limit += std::min(out.size(), kTextMaxInputBytes + 1) * kContentLoadBytesPerInputByte;
        }
        return found;
    };
    for (const std::string_view category : kClassCategories) {
        // A level's own class file replaces the shared one of its category wholly.
        std::string path = levelFolder + std::string(category) + std::string(kClassFileExtension);
        std::vector<uint8_t> probe;
        if (!reader(path, probe)) {
            path = std::string(kSharedContentFolder) + std::string(category) + std::string(kClassFileExtension);
        }
        content.classDocuments.push_back(loadContentFile(countingReader, path));
    }

    std::vector<ContentClass> classes;
    ClassNameIndex classIndex;
    buildClassesInto(content.classDocuments, classes, classIndex, budget);
    content.classes = std::move(classes);

    content.pathDocument = loadContentFile(countingReader, basePath + std::string(kPathFileExtension));
    PathIndex pathIndex;
    loadPaths(content, pathIndex);

    content.objectDocument = loadContentFile(countingReader, basePath + std::string(kObjectFileExtension));
    loadObjects(content, levelFolder, classIndex, pathIndex, budget);
}

} // namespace

bool isMergedBlock(const TextNode& node) {
    return node.kind == TextNode::kBlock && (nodeNameIs(node, "energy") || nodeNameIs(node, "shield") ||
                                             nodeNameIs(node, "weight") || nodeNameIs(node, "thrust"));
}

void mergeProperty(TextNodeList& list, const TextNode& node) {
    ListMerge merge(list, nullptr);
    merge.merge(Handle::make(node));
    merge.finish();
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
