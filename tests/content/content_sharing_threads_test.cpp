#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "content/content_model.h"
#include "content/property_readers.h"
#include "writers/content_writer.h"

namespace kavel {
namespace {

constexpr int kReaders = 4;
constexpr int kRounds = 200;

std::vector<ContentObject> makeObjects() {
    std::vector<ContentObject> objects(32);
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i].index = static_cast<uint32_t>(i);
        objects[i].properties = std::make_shared<TextNodeList>(TextNodeList{
            textAssign("speed", {std::to_string(i)}), textBlock("type", {"weapon"}, {textAssign("ammo", {"x"})})});
    }
    return objects;
}

// Readers hold copies of the objects (as a background save does) while the owner edits its own
// objects copy-on-write: the readers must keep seeing the values they copied.
TEST(ContentSharingThreads, ReadersKeepTheirListsWhileTheOwnerEdits) {
    std::vector<ContentObject> live = makeObjects();
    std::vector<std::vector<ContentObject>> copies(kReaders, live);
    std::atomic<bool> failed{false};

    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&copies, &failed, r] {
            for (int round = 0; round < kRounds; ++round) {
                for (const ContentObject& object : copies[static_cast<size_t>(r)]) {
                    const TextNodeList& list = textNodesOrEmpty(object.properties);
                    if (propertyValueOr(list, "speed", "") != std::to_string(object.index) ||
                        findTypeNode(list, "weapon") == nullptr) {
                        failed = true;
                    }
                }
            }
        });
    }
    for (int round = 0; round < kRounds; ++round) {
        for (ContentObject& object : live) {
            TextNodeList& own = unshareTextNodes(object.properties);
            own.push_back(textAssign("speed", {"edited"}));
            if (own.size() > 8) {
                own.resize(2);
            }
        }
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_FALSE(failed);
    for (const ContentObject& object : live) {
        EXPECT_EQ(object.properties.use_count(), 1);
    }
}

// A reader that lets go of its copy while the owner decides whether to copy: whichever way the
// count is seen, the reader's reads happen before any in-place edit.
TEST(ContentSharingThreads, ReleasedCopiesHandBackOwnership) {
    for (int round = 0; round < 50; ++round) {
        std::vector<ContentObject> live = makeObjects();
        std::vector<ContentObject> copy = live;
        std::thread reader([copy = std::move(copy)]() mutable {
            size_t total = 0;
            for (const ContentObject& object : copy) {
                total += textNodesOrEmpty(object.properties).size();
            }
            copy.clear();
            EXPECT_EQ(total, 64u);
        });
        for (ContentObject& object : live) {
            unshareTextNodes(object.properties).push_back(textBare("edited"));
        }
        reader.join();
        for (const ContentObject& object : live) {
            EXPECT_EQ(textNodesOrEmpty(object.properties).size(), 3u);
        }
    }
}

} // namespace
} // namespace kavel
