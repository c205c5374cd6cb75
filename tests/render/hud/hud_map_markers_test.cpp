// The map screen's lifts and saving plots, without a GL context.

#include "render/hud/hud_renderer.h"
#include "world/infrastructure/cell_grids.h"
#include "world/records/world_ids.h"

#include <gtest/gtest.h>

#include <memory>

namespace kavel {
namespace {

// Checks how the map screen finds its lifts and saving plots: first the text values that mark a
// plot, then a rebuild over six objects placed in a small cell grid. The rebuild needs both
// inputs, since the grid gives the order and the objects give the type.
TEST(HudMapMarkersTest, SavingPlotValues) {
    struct Case {
        const char* value;
        bool plot;
    };
    // Case is ignored and one closing semicolon is dropped, but "1;;" keeps its second one and a
    // trailing blank is not trimmed.
    for (const Case c : {Case{"True;", true}, Case{"YES", true}, Case{"1", true}, Case{"yes;", true},
                         Case{"false", false}, Case{"", false}, Case{"on", false}, Case{"1;;", false},
                         Case{";", false}, Case{"true ", false}}) {
        EXPECT_EQ(isSavingPlotValue(c.value), c.plot) << c.value;
    }
}

TEST(HudMapMarkersTest, RebuildWalksCellsFromTheLastAndReadsTheSubType) {
    SceneContent content;
    content.objects.resize(6);
    auto properties = [](const char* name, const char* value) {
        auto list = std::make_shared<TextNodeList>();
        TextNode node;
        node.kind = TextNode::kAssignment;
        node.name = name;
        node.values = {value};
        list->push_back(node);
        return list;
    };
    content.objects[0].body.path = "OBJECT/LIFT/A.GAF";
    // This object has no path, so only its Sub-type can make it a lift.
    content.objects[1].properties = properties("Sub-type", "Lift");
    content.objects[2].body.path = "OBJECT/ITEM/PLOT.GAF";
    content.objects[2].properties = properties("saving-plot", "TRUE");
    content.objects[3].body.path = "OBJECT/GATE/G.GAF";
    content.objects[3].properties = properties("Saving-plot", "on");
    content.objects[4].body.path = "OBJECT/TANK/PLOT.GAF"; // a plot value on another type counts not
    content.objects[4].properties = properties("Saving-plot", "1");

    ActorCellGrid grid;
    grid.width = 3;
    grid.height = 2;
    grid.cellHeads.assign(6, kNoIndex);
    // Cell (column, row) is column * height + row.
    grid.moveActor(0, 0 * 2 + 0, std::nullopt);
    grid.moveActor(1, 2 * 2 + 1, std::nullopt);
    grid.moveActor(2, 1 * 2 + 1, std::nullopt);
    grid.moveActor(3, 1 * 2 + 1, std::nullopt);
    grid.moveActor(4, 0 * 2 + 1, std::nullopt);
    // Index 7 has no entry among the six objects and must be passed over.
    grid.moveActor(7, 0 * 2 + 0, std::nullopt); // beyond the objects

    HudMapMarkers markers;
    // A rebuild replaces the old list, so 9 must be gone afterwards.
    markers.lifts = {9};
    markers.rebuild(content, grid);
    EXPECT_EQ(markers.lifts, (std::vector<size_t>{1, 0})); // last row first
    EXPECT_EQ(markers.savingPlots, (std::vector<size_t>{2}));
}

} // namespace
} // namespace kavel
