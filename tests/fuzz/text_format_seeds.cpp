/*
 * Builds the starting inputs for the text definition parser, from ordinary class, path and object
 * files to broken and extreme ones. writeSeeds pairs each text with a file name and passes it
 * through addText, which copies the characters into the byte vector the sink takes. The
 * registration object at the end ties that function to the name text_format during static
 * initialization.
 */
#include <string>

#include "content/text_format.h"
#include "fuzz/seeds.h"

namespace {

void addText(kavel::fuzzseeds::Sink& sink, const char* name, const std::string& text) {
    sink.add(name, std::vector<uint8_t>(text.begin(), text.end()));
}

void writeSeeds(kavel::fuzzseeds::Sink& s) {
    addText(s, "class.3dc",
            "# enemy classes\r\n"
            "Class Spider [\r\n"
            "  Type Enemy\r\n"
            "  Speed = 1.5;\r\n"
            "  Armour = 40, 60\r\n"
            "  Sub-type = Boss\r\n"
            "  Body = \"anims\\foes\\spider.gaf\"  # body animation\r\n"
            "  Weapons [ Gun = laser, 3 ]\r\n"
            "]\r\n");
    addText(s, "path.3dp",
            "Path patrol [\n"
            "  Point = 10, 20\n"
            "  Point = 30, 40\n"
            "  Loop = yes;\n"
            "]\n");
    // Mixes a hexadecimal float, a double space inside quotes and a bare carriage return between
    // two statements.
    addText(s, "object.3do",
            "Name = \"Cave of  echoes\"\n"
            "Object Spider [ position = -12.5, 0x1p4 ; visible = true ]\n"
            "flag on\rnext = 2\n");
    addText(s, "level.txt", "Title = Level one\nMusic = 3\nIntro = \"\"\n");
    addText(s, "nested.3dc", "a [ b [ c [ d [ e = 1 ] ] ] ]\n");
    // Both the quoted string and the block are still open when the input ends.
    addText(s, "broken.3dc", "a b = 1\nobj [\n x = \"open\n");

    // The limits: the deepest legal nesting and one more, and the empty document.
    auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += "b" + std::to_string(i) + " [\n";
        }
        text += "leaf\n";
        // One closing bracket per opened block: nested(2) gives b0 [ b1 [ leaf ] ], so the leaf
        // has exactly depth blocks around it.
        for (int i = 0; i < depth; ++i) {
            text += "]\n";
        }
        return text;
    };
    addText(s, "deepest.3dc", nested(kavel::kTextMaxDepth));
    addText(s, "too_deep.3dc", nested(kavel::kTextMaxDepth + 1));
    addText(s, "empty.3dc", "");
    addText(s, "empty_values.3dc", "a =\nb = ,\n\"\" = \"\"\nc [ ]\n");

    // One long list of distinct names: reading it must cost time linear in its length.
    std::string flat;
    // The target reads lists in windows of 16 statements, so this one is split into 2,500 windows.
    for (int i = 0; i < 40000; ++i) {
        flat += "k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    }
    addText(s, "forty_thousand_statements.3dc", flat);
}

kavel::fuzzseeds::Registration reg("text_format", writeSeeds);

} // namespace
