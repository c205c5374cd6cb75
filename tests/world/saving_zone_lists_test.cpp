/*
 * Checks the lists of object indices that carry a saving zone or saving plot statement. A refresh
 * reads them from the content and records the actor count; noteActor then follows single changes,
 * or marks the lists invalid when it cannot. The helpers build objects with at most one statement,
 * so its name alone decides which list an object joins.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "world/records/saving_zone.h"
#include "writers/content_writer.h"

namespace kavel {
namespace {

ContentObject objectSaying(const std::string& name) {
    ContentObject object;
    object.properties = std::make_shared<TextNodeList>();
    // An empty name still leaves a real, empty property list, not a null pointer.
    if (!name.empty()) {
        object.properties->push_back(textAssign(name, {"1"}));
    }
    return object;
}

SceneContent contentOf(const std::vector<std::string>& statements) {
    SceneContent content;
    for (const std::string& statement : statements) {
        content.objects.push_back(objectSaying(statement));
    }
    return content;
}

TEST(SavingZoneLists, RefreshBuildsOnceForACount) {
    // Names match whatever their case, so index 3 joins index 1 among the zones.
    SceneContent content = contentOf({"", "Saving-zone", "Saving-plot", "saving-ZONE"});
    SavingZoneLists lists;
    lists.refresh(content, 4);
    EXPECT_TRUE(lists.valid);
    EXPECT_EQ(lists.zoneActors, (std::vector<uint64_t>{1, 3}));
    EXPECT_EQ(lists.plotActors, (std::vector<uint64_t>{2}));
    EXPECT_EQ(lists.actorCount, 4u);

    // The content changes without the lists being told; with the count still 4, the next refresh
    // does not look at it.
    content.objects[0] = objectSaying("Saving-plot");
    lists.refresh(content, 4);
    EXPECT_EQ(lists.plotActors, (std::vector<uint64_t>{2})) << "valid lists of that count are kept";

    lists.refresh(content, 9); // more actors than objects: only the objects there are read
    EXPECT_EQ(lists.plotActors, (std::vector<uint64_t>{0, 2}));
    EXPECT_EQ(lists.actorCount, 9u);
}

TEST(SavingZoneLists, NoteActorFollowsOneActorOrGivesUp) {
    SceneContent content = contentOf({"Saving-zone", "", "Saving-plot"});
    SavingZoneLists lists;
    lists.refresh(content, 3);

    // Index 3 equals the recorded count, so this is an append.
    lists.noteActor(3, objectSaying("Saving-zone"), 4); // the actor just appended
    EXPECT_TRUE(lists.valid);
    EXPECT_EQ(lists.zoneActors, (std::vector<uint64_t>{0, 3}));
    EXPECT_EQ(lists.actorCount, 4u);

    // Actor 0 leaves the zones and goes in front of 2, keeping the plots ascending.
    lists.noteActor(0, objectSaying("Saving-plot"), 4); // an existing actor rebuilt in place
    EXPECT_EQ(lists.zoneActors, (std::vector<uint64_t>{3}));
    EXPECT_EQ(lists.plotActors, (std::vector<uint64_t>{0, 2}));

    // The recorded count is 4, so index 6 would leave a gap.
    lists.noteActor(6, objectSaying(""), 7); // not the next actor
    EXPECT_FALSE(lists.valid);
    lists.noteActor(4, objectSaying("Saving-zone"), 5);
    EXPECT_EQ(lists.zoneActors, (std::vector<uint64_t>{3})) << "invalid lists wait for a refresh";

    SavingZoneLists fresh;
    fresh.refresh(content, 3);
    fresh.noteActor(3, objectSaying(""), 3); // index outside the count
    EXPECT_FALSE(fresh.valid);
}

} // namespace
} // namespace kavel
