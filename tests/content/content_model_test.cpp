/*
 * Checks the records a loaded scene is built from: the values they start with and the way objects
 * share property lists. Copying an object copies only a shared pointer, so both holders see one
 * list until unshareTextNodes gives the editing holder its own. Some tests compare raw list
 * pointers and holder counts, since equal contents alone would not reveal a needless copy. The
 * loading test writes a level with ContentSetBuilder and reads it back through loadSceneContent.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "content/content_loading.h"
#include "content/content_model.h"
#include "writers/content_writer.h"

namespace kavel {
namespace {

TEST(ContentModel, Defaults) {
    const ContentObject object;
    EXPECT_EQ(object.index, 0u);
    EXPECT_FALSE(object.owner.has_value());
    EXPECT_EQ(object.properties, nullptr);
    // Reading through textNodesOrEmpty turns a null list into an empty one, so readers need no
    // null check.
    EXPECT_TRUE(textNodesOrEmpty(object.properties).empty());
    EXPECT_EQ(object.source.kind, TextNode::kBare);
    EXPECT_EQ(object.source.name, "");
    EXPECT_EQ(object.source.line, 1u);
    EXPECT_FALSE(object.flags.invisible.has_value());
    EXPECT_EQ(object.body.path, "");
    EXPECT_EQ(object.body.sequence, 0);

    const ContentPath path;
    EXPECT_EQ(path.id, 0);
    EXPECT_EQ(path.source.line, 1u);

    const PatrolRef ref;
    // Both ids start at -1, so a default reference cannot match a default path, whose id is 0.
    EXPECT_EQ(ref.pathId, -1);
    EXPECT_EQ(ref.pointId, -1);
    EXPECT_FALSE(ref.pathKnown);

    const SceneContent content;
    EXPECT_FALSE(content.playerObject.has_value());
    EXPECT_TRUE(content.objects.empty());
}

TEST(ContentModel, CopiesShareUntilOneIsEdited) {
    ContentObject first;
    first.properties = std::make_shared<TextNodeList>(TextNodeList{textAssign("speed", {"1"})});
    ContentObject copy = first;
    EXPECT_EQ(copy.properties.get(), first.properties.get());

    // Two holders exist here, so the list is cloned before the append. The copy then holds speed
    // twice, "1" and "2", and the lookup returns the later one.
    unshareTextNodes(copy.properties).push_back(textAssign("speed", {"2"}));
    EXPECT_NE(copy.properties.get(), first.properties.get());
    EXPECT_EQ(propertyValueOr(textNodesOrEmpty(first.properties), "speed", ""), "1");
    EXPECT_EQ(propertyValueOr(textNodesOrEmpty(copy.properties), "speed", ""), "2");

    // A sole holder edits in place; a null list becomes a list of its own.
    const TextNodeList* before = copy.properties.get();
    unshareTextNodes(copy.properties).push_back(textBare("x"));
    EXPECT_EQ(copy.properties.get(), before);
    ContentObject empty;
    unshareTextNodes(empty.properties).push_back(textBare("y"));
    EXPECT_EQ(textNodesOrEmpty(empty.properties).size(), 1u);
}

// The copies of a level's objects made for a saved state, and the objects spawned from a class,
// must not copy property lists that nothing changes.
TEST(ContentModel, SnapshotsAndSpawnsShareTheirLists) {
    ContentSetBuilder set;
    set.addClass("THING", "Crate").statements = {textAssign("speed", {"1"}), textBlock("type", {"item"}, {})};
    for (int i = 0; i < 50; ++i) {
        set.addObject("Crate", static_cast<float>(i), 0);
    }
    SceneContent content;
    std::string error;
    ASSERT_TRUE(loadSceneContent(set.reader(), set.levelPath, content, error)) << error;

    // Each placement merged its own statements, so each has its own list; the class keeps its own.
    std::set<const TextNodeList*> lists;
    for (const ContentObject& object : content.objects) {
        lists.insert(object.properties.get());
        // A count of 1 shows that the loader kept no second reference; a null list would count 0.
        EXPECT_EQ(object.properties.use_count(), 1);
    }
    EXPECT_EQ(lists.size(), content.objects.size());

    const std::vector<ContentObject> snapshot = content.objects;
    for (size_t i = 0; i < snapshot.size(); ++i) {
        EXPECT_EQ(snapshot[i].properties.get(), content.objects[i].properties.get());
        // The two holders are the scene and the snapshot, which must still be alive here.
        EXPECT_EQ(content.objects[i].properties.use_count(), 2);
    }

    ContentObject spawned;
    spawned.properties = content.classes[0].properties;
    EXPECT_EQ(spawned.properties.get(), content.classes[0].properties.get());
}

TEST(ContentModel, MoveAssignmentReplacesTheWholeRecord) {
    SceneContent older;
    older.levelName = "old";
    older.objects.resize(3);
    SceneContent newer;
    newer.levelName = "new";
    newer.objects.resize(1);
    older = std::move(newer);
    EXPECT_EQ(older.levelName, "new");
    // Replaced, not merged: one object remains, rather than three or four.
    EXPECT_EQ(older.objects.size(), 1u);
}

} // namespace
} // namespace kavel
