#include "content/content_loading.h"

#include "content/content_values.h"
#include "content/level_path.h"

#include <algorithm>
#include <cstdint>
#include <cstddef>
#include <exception>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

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
    return sizeof(TextNode) + sizeof(long) + heapBytes(node.name) + heapBytes(node.words) + heapBytes(node.values);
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
// ascending. An index is shared along a line of lists that grow from one another (a file's
// defaults, its classes, the classes derived from them): each list reads it through an
// IndexView up to its own length, and a list whose length is the index's own extends it in place
// with what it appends, so a chain of derived classes indexes each statement once.
struct ListIndex {
    std::unordered_map<std::string, std::vector<uint32_t>> byName;
    std::unordered_map<std::string, std::vector<uint32_t>> byQualifier;
    size_t size = 0;    // positions [0, size) are indexed
    size_t entries = 0; // positions held, for the cost of a copy
};

struct IndexView {
    std::shared_ptr<ListIndex> index;
    size_t length = 0; // the positions [0, length) of the list that reads it
};

// What an index costs per position it holds (a map entry, its key and a position), charged
// before it is built or copied, so that inputs that would index long lists many times are
// refused before they do.
constexpr size_t kIndexBytesPerEntry = 64;

// Lists this short are scanned: a scan then costs no more than an index lookup.
constexpr size_t kScannedListSize = 32;

void indexAt(ListIndex& index, const TextNode& node, size_t at) {
    index.byName[lowerCopy(node.name)].push_back(static_cast<uint32_t>(at));
    ++index.entries;
    if (node.kind == TextNode::kBlock && node.words.size() == 1 && isQualifiedBlockName(node)) {
        index.byQualifier[qualifiedKey(node)].push_back(static_cast<uint32_t>(at));
        ++index.entries;
    }
}

IndexView buildIndex(const TextNodeList& list, CopyBudget* budget, const TextNode& at) {
    if (budget != nullptr) {
        budget->charge(list.size() * kIndexBytesPerEntry, at);
    }
    IndexView view{std::make_shared<ListIndex>(), list.size()};
    for (size_t i = 0; i < list.size(); ++i) {
        if (list.handle(i) != nullptr) {
            indexAt(*view.index, *list.handle(i), i);
        }
    }
    view.index->size = list.size();
    return view;
}

// A view's own copy of its index, without the positions other lists appended past its length.
void forkIndex(IndexView& view, CopyBudget* budget, const TextNode& at) {
    if (budget != nullptr) {
        budget->charge(view.index->entries * kIndexBytesPerEntry, at);
    }
    auto copy = std::make_shared<ListIndex>();
    const auto copyBelow = [&view, &copy](const auto& from, auto& to) {
        for (const auto& [key, positions] : from) {
            const auto end = std::lower_bound(positions.begin(), positions.end(), view.length);
            if (end != positions.begin()) {
                to.emplace(key, std::vector<uint32_t>(positions.begin(), end));
                copy->entries += static_cast<size_t>(end - positions.begin());
            }
        }
    };
    copyBelow(view.index->byName, copy->byName);
    copyBelow(view.index->byQualifier, copy->byQualifier);
    copy->size = view.length;
    view.index = std::move(copy);
}

// The indexes of lists that loading no longer changes (a file's defaults, a class's list, the
// blocks in them), found by the node a list shares with its copies. Each entry keeps a copy of
// its list, so that node stays shared, and so unchanged, for the whole load.
class IndexCache {
public:
    const IndexView* find(const TextNodeList& list) const {
        const auto found = entries_.find(list.identity());
        return found != entries_.end() && found->second.kept.size() == list.size() ? &found->second.view : nullptr;
    }
    void remember(const TextNodeList& list, const IndexView& view) {
        if (list.identity() != nullptr && view.index != nullptr && view.length == list.size()) {
            entries_.insert_or_assign(list.identity(), Entry{list, view});
        }
    }

private:
    struct Entry {
        TextNodeList kept;
        IndexView view;
    };
    std::unordered_map<const void*, Entry> entries_;
};

// Every name the readers of flags, behaviours and animations read.
constexpr std::string_view kReaderNames[] = {"invisible", "is-detail", "in-ground",  "over-water",
                                             "z-shadow",  "managed",   "use-inertia", "behaviour",
                                             "gaf-name",  "gaf-index", "shadow-gaf", "shadow-index"};
constexpr size_t kReaderNameCount = std::size(kReaderNames);
constexpr size_t kReaderNameMinSize = std::min_element(std::begin(kReaderNames), std::end(kReaderNames),
                                                       [](std::string_view a, std::string_view b) {
                                                           return a.size() < b.size();
                                                       })->size();
constexpr size_t kReaderNameMaxSize = std::max_element(std::begin(kReaderNames), std::end(kReaderNames),
                                                       [](std::string_view a, std::string_view b) {
                                                           return a.size() < b.size();
                                                       })->size();

// Which of the reader names a statement name is, ignoring case; kReaderNameCount for none.
size_t readerNameSlot(std::string_view name) {
    if (name.size() < kReaderNameMinSize || name.size() > kReaderNameMaxSize) {
        return kReaderNameCount;
    }
    for (size_t slot = 0; slot < kReaderNameCount; ++slot) {
        if (namesEqualIgnoringCase(name, kReaderNames[slot])) {
            return slot;
        }
    }
    return kReaderNameCount;
}

// Merging into one list. Short lists are scanned. Longer ones are read through an index: the
// cached one of the list this one was copied from, or one built when the merge needs it. With
// kShared, what the merge appends extends that index for the lists that grow from this one (a
// class's); with kApart (a placement) the index is only read, so that every placement of a class
// reads the one index built for it, and what a placement appends is indexed on its own. The
// names a merge removes hide the index's positions of those names below the list's length then.
// Removed statements leave an empty handle until finish() closes the gaps.
class ListMerge {
public:
    enum Appends { kShared, kApart };

    ListMerge(TextNodeList& list, CopyBudget* budget, IndexCache* cache, Appends appends)
        : list_(list), budget_(budget), cache_(cache), appends_(appends) {
        if (cache_ != nullptr && list_.size() > kScannedListSize) {
            if (const IndexView* cached = cache_->find(list_)) {
                view_ = *cached;
            }
        }
    }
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
                removeName(std::string(removals[r]), node);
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
                    charge(list_.editBytes(at), node);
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
        countLookup(node);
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
    const Handle* lastNamed(const std::string& lowerName) const {
        if (view_.index == nullptr) {
            for (size_t i = list_.size(); i-- > 0;) {
                if (list_.handle(i) != nullptr && namesEqualIgnoringCase(list_.handle(i)->name, lowerName)) {
                    return &list_.handle(i);
                }
            }
            return nullptr;
        }
        const size_t hidden = hiddenBelow(lowerName);
        if (const auto own = ownByName_.find(lowerName); own != ownByName_.end()) {
            if (!own->second.empty() && own->second.back() >= hidden) {
                return &list_.handle(own->second.back());
            }
        }
        if (const auto found = view_.index->byName.find(lowerName); found != view_.index->byName.end()) {
            const std::vector<uint32_t>& positions = found->second;
            const auto end = std::lower_bound(positions.begin(), positions.end(), view_.length);
            if (end != positions.begin() && *(end - 1) >= hidden) {
                return &list_.handle(*(end - 1));
            }
        }
        return nullptr;
    }

    // The last statement of each reader name, by slot, or null; valid until finish(). A scanned
    // list is read once from its end; a longer one asks its indexes.
    void lastOfReaderNames(const Handle* (&found)[kReaderNameCount]) const {
        if (view_.index == nullptr) {
            size_t missing = kReaderNameCount;
            for (size_t i = list_.size(); i-- > 0 && missing != 0;) {
                const Handle& handle = list_.handle(i);
                if (handle == nullptr) {
                    continue;
                }
                const size_t slot = readerNameSlot(handle->name);
                if (slot != kReaderNameCount && found[slot] == nullptr) {
                    found[slot] = &handle;
                    --missing;
                }
            }
            return;
        }
        static const std::vector<std::string> keys(std::begin(kReaderNames), std::end(kReaderNames));
        for (size_t slot = 0; slot < kReaderNameCount; ++slot) {
            found[slot] = lastNamed(keys[slot]);
        }
    }

    // The statements of a lower-cased name and qualifier in list order; valid until finish().
    std::vector<const Handle*> qualified(const std::string& lowerName, const std::string& lowerQualifier) {
        std::vector<const Handle*> found;
        if (view_.index == nullptr) {
            for (size_t i = 0; i < list_.size(); ++i) {
                const Handle& handle = list_.handle(i);
                if (handle != nullptr && namesEqualIgnoringCase(handle->name, lowerName) && handle->words.size() == 1 &&
                    namesEqualIgnoringCase(handle->words[0], lowerQualifier)) {
                    found.push_back(&handle);
                }
            }
            return found;
        }
        const std::string key = lowerName + '\n' + lowerQualifier;
        const size_t hidden = hiddenBelow(lowerName);
        const auto collect = [&](const std::vector<uint32_t>& positions, size_t end) {
            for (auto it = std::lower_bound(positions.begin(), positions.end(), hidden);
                 it != positions.end() && *it < end; ++it) {
                found.push_back(&list_.handle(*it));
            }
        };
        if (const auto base = view_.index->byQualifier.find(key); base != view_.index->byQualifier.end()) {
            collect(base->second, view_.length);
        }
        if (const auto own = ownByQualifier_.find(key); own != ownByQualifier_.end()) {
            collect(own->second.positions, SIZE_MAX);
        }
        return found;
    }

    // Merges the children merged so far into their blocks and closes the gaps of removals. A
    // list whose positions moved is indexed again when it is long, for the lists that grow from it.
    void finish() {
        for (auto& [at, merge] : children_) {
            merge->finish();
        }
        children_.clear();
        if (removed_ != 0) {
            // Statements appended since the first removal are rebuilt too.
            if (budget_ != nullptr && list_.size() > rebuildChargedSize_ && lastAt_ != nullptr) {
                charge((list_.size() - rebuildChargedSize_) * kRebuildBytesPerStatement, *lastAt_);
            }
            list_.dropEmptyHandles();
            removed_ = 0;
            rebuildCharged_ = false;
            if (view_.index != nullptr) {
                view_ = {};
                hidden_.clear();
                ownByName_.clear();
                ownByQualifier_.clear();
                if (appends_ == kShared && list_.size() > kScannedListSize && lastAt_ != nullptr) {
                    view_ = buildIndex(list_, budget_, *lastAt_);
                }
            }
        }
        if (cache_ != nullptr && appends_ == kShared && view_.index != nullptr) {
            cache_->remember(list_, view_);
        }
    }

private:
    struct Chain {
        std::vector<uint32_t> positions;
        size_t cursor = 0;
    };

    static constexpr size_t kNone = SIZE_MAX;
    // What closing the gaps of removals costs per statement of the list: the handles kept while
    // the list is built again.
    static constexpr size_t kRebuildBytesPerStatement = sizeof(Handle) + 1;

    size_t rebuildBytes() const { return list_.size() * kRebuildBytesPerStatement; }
    // Without a cache (one statement merged alone), a few lookups scan even a long list, which
    // costs less than building an index.
    static constexpr size_t kScannedLookups = 8;

    void countLookup(const TextNode& at) {
        lastAt_ = &at;
        ++lookups_;
        if (view_.index == nullptr &&
            (cache_ != nullptr ? list_.size() > kScannedListSize : lookups_ > kScannedLookups)) {
            ensureIndexed(at);
        }
    }

    // Indexes the list as it stands; the statements removed so far left it already. A list not
    // yet changed is cached, for the other copies of it.
    void ensureIndexed(const TextNode& at) {
        lastAt_ = &at;
        if (view_.index != nullptr) {
            return;
        }
        view_ = buildIndex(list_, budget_, at);
        hidden_.clear();
        ownByName_.clear();
        ownByQualifier_.clear();
        baseCursors_.clear();
        if (cache_ != nullptr && removed_ == 0 && lookups_ <= 1) {
            cache_->remember(list_, view_);
        }
    }

    size_t hiddenBelow(const std::string& lowerName) const {
        const auto found = hidden_.find(lowerName);
        return found != hidden_.end() ? found->second : 0;
    }

    size_t firstNamed(const std::string& name) const {
        if (view_.index != nullptr) {
            const std::string lower = lowerCopy(name);
            const size_t hidden = hiddenBelow(lower);
            if (const auto found = view_.index->byName.find(lower); found != view_.index->byName.end()) {
                const auto it = std::lower_bound(found->second.begin(), found->second.end(), hidden);
                if (it != found->second.end() && *it < view_.length) {
                    return *it;
                }
            }
            if (const auto own = ownByName_.find(lower); own != ownByName_.end()) {
                const auto it = std::lower_bound(own->second.begin(), own->second.end(), hidden);
                if (it != own->second.end()) {
                    return *it;
                }
            }
            return kNone;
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
    // it), so the qualifier is that word. A short list is scanned. In an indexed one, touched
    // statements of one qualifier always come first in its chain, so each chain keeps a cursor
    // past them.
    size_t firstUntouchedQualified(const TextNode& node) {
        if (view_.index == nullptr) {
            for (size_t i = 0; i < list_.size(); ++i) {
                const Handle& handle = list_.handle(i);
                if (handle != nullptr && touched_.count(static_cast<uint32_t>(i)) == 0 &&
                    namesEqualIgnoringCase(handle->name, node.name) && handle->words.size() == 1 &&
                    namesEqualIgnoringCase(handle->words[0], node.words[0])) {
                    return i;
                }
            }
            return kNone;
        }
        const std::string key = qualifiedKey(node);
        const size_t hidden = hiddenBelow(lowerCopy(node.name));
        if (const auto found = view_.index->byQualifier.find(key); found != view_.index->byQualifier.end()) {
            const std::vector<uint32_t>& positions = found->second;
            size_t& cursor = baseCursors_[key];
            cursor = std::max(cursor, static_cast<size_t>(std::lower_bound(positions.begin(), positions.end(), hidden) -
                                                          positions.begin()));
            while (cursor < positions.size() && positions[cursor] < view_.length && isTouchedOrGone(positions[cursor])) {
                ++cursor;
            }
            if (cursor < positions.size() && positions[cursor] < view_.length) {
                return positions[cursor];
            }
        }
        if (const auto own = ownByQualifier_.find(key); own != ownByQualifier_.end()) {
            Chain& chain = own->second;
            while (chain.cursor < chain.positions.size() &&
                   (chain.positions[chain.cursor] < hidden || isTouchedOrGone(chain.positions[chain.cursor]))) {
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
        const TextNode& node = *handle;
        charge(list_.editBytes(list_.size()), node);
        const size_t at = list_.size();
        if (view_.index != nullptr && appends_ == kShared) {
            // The lists grown from this one read the same index; another list already appended
            // past this one's length gets a copy of its own.
            if (view_.index->size != at || view_.length != at) {
                forkIndex(view_, budget_, node);
            }
            charge(kIndexBytesPerEntry, node);
            indexAt(*view_.index, node, at);
            view_.index->size = at + 1;
            view_.length = at + 1;
        } else if (view_.index != nullptr) {
            charge(kIndexBytesPerEntry, node);
            ownByName_[lowerCopy(node.name)].push_back(static_cast<uint32_t>(at));
            if (node.kind == TextNode::kBlock && node.words.size() == 1 && isQualifiedBlockName(node)) {
                ownByQualifier_[qualifiedKey(node)].positions.push_back(static_cast<uint32_t>(at));
            }
        }
        list_.pushHandle(handle);
    }

    // The first statement removed charges the rebuild that closes the gaps: a directive that
    // removes nothing leaves the list as it is.
    void clear(size_t at, const TextNode& by) {
        if (!rebuildCharged_) {
            charge(rebuildBytes(), by);
            rebuildCharged_ = true;
            rebuildChargedSize_ = list_.size();
        }
        charge(list_.editBytes(at), by);
        children_.erase(at);
        list_.setHandle(at, nullptr);
        ++removed_;
    }

    // Every statement of the name leaves the list; the list is built again without them when
    // the merge ends.
    void removeName(const std::string& name, const TextNode& by) {
        if (view_.index == nullptr) {
            for (size_t i = 0; i < list_.size(); ++i) {
                if (list_.handle(i) != nullptr && namesEqualIgnoringCase(list_.handle(i)->name, name)) {
                    clear(i, by);
                }
            }
            return;
        }
        const size_t hidden = hiddenBelow(name);
        const auto clearFrom = [&](const std::vector<uint32_t>& positions, size_t end) {
            for (auto it = std::lower_bound(positions.begin(), positions.end(), hidden);
                 it != positions.end() && *it < end; ++it) {
                if (list_.handle(*it) != nullptr) {
                    clear(*it, by);
                }
            }
        };
        if (const auto found = view_.index->byName.find(name); found != view_.index->byName.end()) {
            clearFrom(found->second, view_.length);
        }
        if (const auto own = ownByName_.find(name); own != ownByName_.end()) {
            clearFrom(own->second, SIZE_MAX);
        }
        hidden_[name] = list_.size();
    }

    // The statement at `at` made this list's own, with a merge over its children that lasts as
    // long as this one.
    ListMerge& childMerge(size_t at) {
        auto found = children_.find(at);
        if (found != children_.end()) {
            return *found->second;
        }
        const TextNode& current = *list_.handle(at);
        charge(list_.editBytes(at) + ownCopyCost(current), current);
        Handle& handle = list_.mutableHandle(at);
        TextNode& owned = TextNodeList::own(handle);
        auto merge = std::make_unique<ListMerge>(owned.children, budget_, cache_, appends_);
        return *children_.emplace(at, std::move(merge)).first->second;
    }

    TextNodeList& list_;
    CopyBudget* budget_;
    IndexCache* cache_;
    Appends appends_;
    IndexView view_;
    std::unordered_map<std::string, size_t> hidden_;
    std::unordered_map<std::string, std::vector<uint32_t>> ownByName_;
    std::unordered_map<std::string, Chain> ownByQualifier_;
    std::unordered_map<std::string, size_t> baseCursors_;
    std::unordered_set<uint32_t> touched_;
    std::unordered_map<size_t, std::unique_ptr<ListMerge>> children_;
    const TextNode* lastAt_ = nullptr;
    size_t removed_ = 0;
    size_t lookups_ = 0;
    bool rebuildCharged_ = false;
    size_t rebuildChargedSize_ = 0;
};

// The statements the readers of flags, behaviours and animations read, the last of each name,
// found without reading the whole list: the readers take the last statement of a name, so they
// read the same values from these.
TextNodeList readerStatements(const ListMerge& merge) {
    const Handle* found[kReaderNameCount] = {};
    merge.lastOfReaderNames(found);
    TextNodeList read;
    for (const Handle* last : found) {
        if (last != nullptr) {
            read.pushHandle(*last);
        }
    }
    return read;
}

// Makes the holder's list its own for merging, charging the copy when it was shared.
TextNodeList& ownList(SharedTextNodes& list, CopyBudget& budget, const TextNode& at) {
    if (list && list.use_count() > 1) {
        // The copy shares the statements and the nodes that hold them; edits copy what they change.
        budget.charge(sizeof(TextNodeList) + 2 * sizeof(long), at);
        list = std::make_shared<TextNodeList>(*list);
    }
    return unshareTextNodes(list);
}

void buildClass(const TextNode& statement, const SharedTextNodes& fileDefaults, std::vector<ContentClass>& classes,
                ClassNameIndex& index, IndexCache& cache, CopyBudget& budget) {
    ContentClass cls;
    cls.index = static_cast<uint32_t>(classes.size());
    cls.properties = fileDefaults;
    bool derived = false;
    std::unique_ptr<ListMerge> merge;
    const TextNodeList& children = statement.children;
    for (size_t i = 0; i < children.size(); ++i) {
        const TextNode& child = children[i];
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
            TextNodeList& own = ownList(cls.properties, budget, child);
            merge = std::make_unique<ListMerge>(own, &budget, &cache, ListMerge::kShared);
        }
        merge->merge(children.handle(i));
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
    TextNodeList read;
    if (merge != nullptr) {
        read = readerStatements(*merge);
    } else if (cls.properties != nullptr) {
        // Shared with the base or the defaults, and only read here.
        read = readerStatements(ListMerge(*cls.properties, &budget, &cache, ListMerge::kApart));
    }
    cls.body = readGafRef(read, "gaf-name", "gaf-index");
    cls.shadow = readGafRef(read, "shadow-gaf", "shadow-index");
    cls.flags = readContentFlags(read);
    cls.behaviours = readBehaviours(read);
    classes.push_back(std::move(cls));
}

void buildClassesInto(const std::vector<ContentDocument>& documents, std::vector<ContentClass>& classes,
                      ClassNameIndex& index, IndexCache& cache, CopyBudget& budget) {
    for (const ContentDocument& document : documents) {
        requireContentVersion(document);
        // Defaults belong to one file; classes share the list as it stood when they began.
        SharedTextNodes fileDefaults;
        for (const TextNode& node : document.nodes) {
            if (nodeNameIs(node, "default-property")) {
                if (node.kind != TextNode::kBlock) {
                    raiseAt(node, "expected default block");
                }
                ListMerge merge(ownList(fileDefaults, budget, node), &budget, &cache,
                                ListMerge::kShared);
                for (size_t c = 0; c < node.children.size(); ++c) {
                    merge.merge(node.children.handle(c));
                }
                merge.finish();
            } else if (nodeNameIs(node, "object-class")) {
                if (node.kind != TextNode::kBlock) {
                    raiseAt(node, "expected class block");
                }
                buildClass(node, fileDefaults, classes, index, cache, budget);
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

void loadObject(const TextNode& statement, SceneContent& content, const ClassNameIndex& classIndex,
                const PathIndex& pathIndex, IndexCache& cache, CopyBudget& budget) {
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
    const TextNodeList& children = statement.children;
    budget.charge(sizeof(TextNodeList) + 2 * sizeof(long), statement);
    auto properties = std::make_shared<TextNodeList>(classProperties);
    // The statements the readers below read: the last of each name they read and the patrol
    // blocks, found through the indexes rather than by reading the whole list. Only a statement
    // of the placement's own list can change what the readers read (merges into blocks stay in
    // the blocks, and no directive removes those names), so a placement that writes none of
    // those names reads what its class read.
    TextNodeList read;
    bool readsOwn = false;
    std::vector<const TextNode*> patrols;
    {
        ListMerge merge(*properties, &budget, &cache, ListMerge::kApart);
        for (size_t c = 0; c < children.size(); ++c) {
            const Handle& handle = children.handle(c);
            const TextNode& child = *handle;
            if (nodeNameIs(child, "derived-from")) {
                raiseAt(child, "class inheritance directive is not valid in a placement");
            }
            readsOwn = readsOwn || readerNameSlot(child.name) != kReaderNameCount;
            if (child.kind == TextNode::kBlock && isQualifiedBlockName(child)) {
                merge.refine(handle);
            } else {
                merge.merge(handle);
            }
        }
        if (readsOwn) {
            read = readerStatements(merge);
        }
        // Each patrol block is a reference the object keeps, read through its children.
        for (const Handle* patrol : merge.qualified("type", "patrol")) {
            budget.charge(sizeof(PatrolRef) + kIndexBytesPerEntry + (*patrol)->children.size() * sizeof(Handle),
                          statement);
            patrols.push_back(patrol->get());
        }
        merge.finish();
    }

    object.properties = std::move(properties);
    if (readsOwn) {
        object.flags = readContentFlags(read);
        object.behaviours = readBehaviours(read);
        object.body = readGafRef(read, "gaf-name", "gaf-index");
        object.shadow = readGafRef(read, "shadow-gaf", "shadow-index");
        read.clear();
    } else {
        object.flags = cls.flags;
        object.behaviours = cls.behaviours;
        object.body = cls.body;
        object.shadow = cls.shadow;
    }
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
                 const PathIndex& pathIndex, IndexCache& cache, CopyBudget& budget) {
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
    for (const TextNode& statement : document.nodes) {
        if (nodeNameIs(statement, "create-object")) {
            loadObject(statement, content, classIndex, pathIndex, cache, budget);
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
    // A level no save could name is not played: its first save would be refused.
    if (!isValidSavedLevelPath(content.levelPath)) {
        throw std::runtime_error("invalid level path: " + content.levelPath);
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
    IndexCache cache;
    buildClassesInto(content.classDocuments, classes, classIndex, cache, budget);
    content.classes = std::move(classes);

    content.pathDocument = loadContentFile(countingReader, basePath + std::string(kPathFileExtension));
    PathIndex pathIndex;
    loadPaths(content, pathIndex);

    content.objectDocument = loadContentFile(countingReader, basePath + std::string(kObjectFileExtension));
    loadObjects(content, levelFolder, classIndex, pathIndex, cache, budget);
}

} // namespace

bool isMergedBlock(const TextNode& node) {
    return node.kind == TextNode::kBlock && (nodeNameIs(node, "energy") || nodeNameIs(node, "shield") ||
                                             nodeNameIs(node, "weight") || nodeNameIs(node, "thrust"));
}

void mergeProperty(TextNodeList& list, const TextNode& node) {
    ListMerge merge(list, nullptr, nullptr, ListMerge::kShared);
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
        IndexCache cache;
        buildClassesInto(documents, classes, index, cache, budget);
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
