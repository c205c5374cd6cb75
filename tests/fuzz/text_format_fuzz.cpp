// Parses arbitrary bytes as a text definition file; on success runs the property readers over
// every statement list of the tree.
// sample-world: .3dc .3dp .3do .txt

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "content/property_readers.h"
#include "content/text_format.h"

namespace {

const std::string kSource = "fuzz.3dc";

std::string lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Every reader scans the list it is given, so they run over windows of a list's statements
// (moved out and back): each statement is read once against at most kWindow others, and a file of
// many statements costs linear time.
constexpr size_t kWindow = 16;

void readList(kavel::TextNodeList& list, int depth);

// `depth` counts the blocks around the list. Statements sit at most kTextMaxDepth blocks deep, so
// only a block above that depth opens a list; the empty child list of a statement at the limit is
// no deeper nesting.
void readWindow(kavel::TextNodeList& window, int depth) {
    for (kavel::TextNode& node : window) {
        check(depth <= kavel::kTextMaxDepth);
        check(node.kind != kavel::TextNode::kBlock || depth < kavel::kTextMaxDepth);
        check(node.source == kSource && node.line >= 1);
        check(node.kind == kavel::TextNode::kAssignment || node.kind == kavel::TextNode::kBlock ||
              node.kind == kavel::TextNode::kBare);
        check((node.kind == kavel::TextNode::kAssignment) == !node.values.empty());
        check(node.kind == kavel::TextNode::kAssignment ? node.words.empty() : true);
        check(node.kind == kavel::TextNode::kBlock || node.children.empty());

        const kavel::TextNode* last = kavel::findLastNode(window, node.name);
        check(last != nullptr && kavel::namesEqualIgnoringCase(last->name, node.name));
        const std::string value = kavel::propertyValueOr(window, node.name, "fallback");
        check(last->values.empty() ? value == "fallback" : value == last->values.front());
        (void)kavel::readPropertyBool(window, node.name, true);
        (void)kavel::readPropertyFloat(window, node.name, 0.5f);
        if (!node.words.empty()) {
            (void)kavel::findTypeNode(window, lower(node.words.front()));
        }
        (void)kavel::readSubType(window, value);
        readList(node.children, depth + 1);
    }
}

void readList(kavel::TextNodeList& list, int depth) {
    kavel::TextNodeList window;
    for (size_t start = 0; start < list.size(); start += kWindow) {
        const auto first = list.begin() + static_cast<std::ptrdiff_t>(start);
        const auto last = list.begin() + static_cast<std::ptrdiff_t>(std::min(list.size(), start + kWindow));
        window.assign(std::make_move_iterator(first), std::make_move_iterator(last));
        readWindow(window, depth);
        std::move(window.begin(), window.end(), first);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavel::ContentDocument doc;
    std::string error;
    if (!kavel::parseTextDocument(std::span<const uint8_t>(data, size), kSource, doc, error)) {
        check(error.rfind(kSource + ":", 0) == 0 && doc.nodes.empty());
        return 0;
    }
    check(error.empty());
    readList(doc.nodes, 0);

    kavel::SharedTextNodes shared = std::make_shared<kavel::TextNodeList>(std::move(doc.nodes));
    kavel::SharedTextNodes other = shared;
    kavel::TextNodeList& mine = kavel::unshareTextNodes(shared);
    check(&mine != other.get() && mine.size() == other->size());
    return 0;
}
