// The checks records make while they are transferred: both ways, each with its own message.

#include "archive_fixture.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace kavel::archive_test {
namespace {

// Takes a valid record, changes one field and expects either no error or the exact message of the
// check that field breaks. Most of this goes through writeError or encodeError, so a bad value is
// refused before it reaches a file. Several tests then patch the written bytes, or write them by
// hand, to show that reading refuses the same value. The patched offsets depend on the stored
// layout: numbers wider than a byte take 8 bytes here, lowest byte first, so a row added ahead of
// a patched one moves it. The remaining tests compare what comes back from a round trip.
TEST(RecordChecks, BodyGraphicsSlotsFollowTheirBinding) {
    // Builds a bound state that passes every check, for the cases to break in one place. Ammo
    // slots count up from the base, so base 10 gives 10 to 33 over the 24 directions, while all
    // slots of a Thing repeat the base.
    const auto bound = [](NativeBodyGraphicsKind kind, uint32_t base) {
        NativeBodyGraphicsState g;
        g.binding = NativeBodyGraphicsBinding::Bound;
        g.kind = kind;
        g.baseSequence = base;
        for (uint32_t i = 0; i < kBodyGraphicsDirections; ++i) {
            g.directions[i].sequence = kind == NativeBodyGraphicsKind::Ammo ? base + i : base;
            g.directions[i].cursor.number = 1;
            g.directions[i].cursor.flags = 0;
            // A cursor with flags 0 needs time left; the case that sets this to 0 is refused.
            g.directions[i].cursor.timeLeft = 14.0;
        }
        return g;
    };
    // The edit is applied to a copy of start, and message is the error expected, or empty where
    // the state must pass.
    struct Case {
        const char* what;
        std::function<void(NativeBodyGraphicsState&)> edit;
        NativeBodyGraphicsState start;
        const char* message;
    };
    const NativeBodyGraphicsState ammo = bound(NativeBodyGraphicsKind::Ammo, 10);
    const NativeBodyGraphicsState thing = bound(NativeBodyGraphicsKind::Thing, 10);
    // The default state is unbound, and is valid as it stands.
    const NativeBodyGraphicsState none;
    // An unbound state may carry no base, no time and no other flags than its default 8. In a
    // bound one, a cursor with flags 8 and no time passes as finished, while one with flags 0 and
    // no time does not.
    const Case cases[] = {
        {"ammo 10..33", [](auto&) {}, ammo, ""},
        {"ammo slot 5 repeats the base", [](auto& g) { g.directions[5].sequence = 10; }, ammo,
         "Invalid directional body graphics state"},
        {"thing all 10", [](auto&) {}, thing, ""},
        {"thing slot 23 is 33", [](auto& g) { g.directions[23].sequence = 33; }, thing,
         "Invalid directional body graphics state"},
        {"unbound slot, flags 8", [](auto&) {}, none, ""},
        {"unbound slot, flags 9", [](auto& g) { g.directions[0].cursor.flags = 9; }, none,
         "Invalid directional body graphics state"},
        {"unbound slot with time", [](auto& g) { g.directions[3].cursor.timeLeft = 1.0; }, none,
         "Invalid directional body graphics state"},
        {"binding 0 with a base", [](auto& g) { g.baseSequence = 4; }, none, "Invalid directional body graphics state"},
        {"running without time", [](auto& g) { g.directions[2].cursor.timeLeft = 0.0; }, ammo,
         "Invalid directional body graphics state"},
        {"finished cursor", [](auto& g) { g.directions[2].cursor = AnimationCursorState{0, 8, 0.0}; }, ammo, ""},
        {"binding 3", [](auto& g) { g.binding = static_cast<NativeBodyGraphicsBinding>(3); }, none,
         "Invalid body graphics binding"},
        {"count 17", [](auto& g) { g.kind = static_cast<NativeBodyGraphicsKind>(17); }, none,
         "Invalid body graphics binding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start states are shared between cases, so each edit works on its own copy.
        NativeBodyGraphicsState g = c.start;
        c.edit(g);
        EXPECT_EQ(writeError(g, transferBodyGraphicsState), c.message);
    }
    // Reading checks the same: a count of 17 written by hand.
    SaveArchive archive = SaveArchive::writer();
    // Binding, kind and base sequence, in stored order; the 17 is the kind, which no write through
    // the transfer function could have put there.
    for (uint64_t word : {2u, 17u, 0u}) {
        archive.transferUInt(word, 8);
    }
    // All the direction slots follow, so the record is complete and the refusal is about the kind,
    // not about bytes running out.
    for (uint32_t i = 0; i < kBodyGraphicsDirections; ++i) {
        uint32_t sequence = 0;
        AnimationCursorState cursor;
        archive.transferUInt32(sequence);
        transferAnimationCursor(archive, cursor);
    }
    NativeBodyGraphicsState read;
    EXPECT_EQ(readAt(kSaveFormatVersion, archive.output, read, transferBodyGraphicsState), "Invalid body graphics binding");
}

// The statement a CREATE entry came from is not stored: a read entry names none, so that the restore
// looks it up again instead of launching with the wrong statement's modifiers.
TEST(RecordChecks, ReadCreateEntriesNameNoStatement) {
    CreateEntry entry;
    entry.classIndex = 3;
    entry.statementIndex = 0;
    entry.dueMs = 250.0f;
    CreateEntry read;
    // A stale index in the target, to show that the read resets the field rather than leaving it
    // as it was.
    read.statementIndex = 7;
    ASSERT_EQ(readAt(kSaveFormatVersion, writeAt(kSaveFormatVersion, entry, transferCreateEntry), read,
                     transferCreateEntry),
              "");
    EXPECT_EQ(read.classIndex, 3u);
    EXPECT_EQ(read.dueMs, 250.0f);
    // Neither the 0 of the written entry nor the 7 of the target remains.
    EXPECT_EQ(read.statementIndex, kNoCreateStatement);
}

// Each case moves one field of a default state to a limit or just past it. The messages use other
// words than the fields: spareCommand is reported as the lean, keyCommand as the turn command and
// turretCommand as the gun command.
TEST(RecordChecks, SteeringRanges) {
    struct Case {
        const char* what;
        std::function<void(NativeSteeringState&)> edit;
        const char* message;
    };
    // The two timers differ: the body timer may not go below 0, while the turret timer may be -1.
    // The lean is limited on both sides, with 15 passing and 16 and -16 refused, and a direction
    // of 24 is one past the last of 24 directions.
    const Case cases[] = {
        {"defaults", [](auto&) {}, ""},
        {"lean 15", [](auto& s) { s.spareCommand = 15; }, ""},
        {"lean -16", [](auto& s) { s.spareCommand = -16; }, "Invalid enemy turn lean"},
        {"lean 16", [](auto& s) { s.spareCommand = 16; }, "Invalid enemy turn lean"},
        {"key 205", [](auto& s) { s.keyCommand = 205; }, ""},
        {"key 200", [](auto& s) { s.keyCommand = 200; }, "Invalid enemy turn command"},
        {"turret command 208", [](auto& s) { s.turretCommand = 208; }, "Invalid enemy gun command"},
        {"ring 0", [](auto& s) { s.turretRingPrevious = 0; }, "Invalid enemy turn pose"},
        {"ring 49", [](auto& s) { s.bodyRing = 49; }, "Invalid enemy turn pose"},
        {"turret direction 24", [](auto& s) { s.turretDirection = 24; }, "Invalid enemy turn heading"},
        {"period", [](auto& s) { s.turretTurnDelayMs = -100000001; }, "Invalid enemy turn period"},
        {"first timer -1", [](auto& s) { s.bodyTimerMs = -1; }, "Invalid enemy turn timer"},
        {"second timer -1", [](auto& s) { s.turretTimerMs = -1; }, ""},
        {"first timer 100,000,001", [](auto& s) { s.bodyTimerMs = 100000001; }, "Invalid enemy turn timer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NativeSteeringState s;
        c.edit(s);
        EXPECT_EQ(writeError(s, transferSteeringState), c.message);
    }
    // Read back from the same words: a lean of 16 fails on reading too.
    SaveArchive archive = SaveArchive::writer();
    NativeSteeringState s;
    transferSteeringState(archive, s);
    // The lean is the word at index 13, so its low byte sits at offset 104. Writing 16 there takes
    // the place of the default lean, which the writer accepted.
    archive.output[13 * 8] = 16;
    NativeSteeringState read;
    EXPECT_EQ(readAt(kSaveFormatVersion, archive.output, read, transferSteeringState), "Invalid enemy turn lean");
}

// Patches one hand-written search record step by step, so the order matters: the grid must be made
// valid before the check of the start position can be reached.
TEST(RecordChecks, PathSearchGridAndSquareBounds) {
    NavigationSearchSnapshot snapshot;
    snapshot.gridWidth = 7;
    snapshot.gridHeight = 8;
    SaveArchive archive = SaveArchive::writer();
    // The snapshot's words as the search writes them.
    for (float v : {1.0f, 1.0f, 2.0f, 2.0f, 0.0f}) {
        archive.transferFloat(v);
    }
    // These are the words at index 5 and 6, after the five floats; the patch below relies on that
    // position.
    archive.transferInt32(snapshot.gridWidth);
    archive.transferInt32(snapshot.gridHeight);
    for (int i = 0; i < 1; ++i) {
        archive.transferUInt(0, 8);
    }
    archive.transferUInt(0, 1);
    archive.transferUInt(4, 8);
    archive.transferUInt(0, 8);
    archive.transferUInt(0, 8);
    archive.transferUInt(0, 8);
    archive.transferUInt(0, 8);
    NavigationSearch search;
    EXPECT_EQ(readAt(kSaveFormatVersion, archive.output, search, [](SaveArchive& a, NavigationSearch& s) {
                  transferNavigationSearch(a, s);
              }),
              "Invalid navigation dimensions");
    // Changes the width from 7 to 8, which makes the grid 8 by 8: two grid cells to a tile along
    // each side.
    archive.output[5 * 8] = 8; // an even grid, over a level of 4 by 4 tiles
    EXPECT_EQ(readAt(kSaveFormatVersion, archive.output, search, [](SaveArchive& a, NavigationSearch& s) {
                  transferNavigationSearch(a, s);
              }),
              "");
    // The accepted record comes back as a search still under way.
    EXPECT_EQ(search.result().state, NavigationSearchState::Running);
    // With 0xFF as its lowest byte and 0x4F as its highest, the first float turns from 1.0 into
    // 0x4F8000FF, about 4.3 billion, far beyond the 4 by 4 tiles.
    archive.output[0] = 0xFF; // a start outside the level
    archive.output[3] = 0x4F;
    EXPECT_EQ(readAt(kSaveFormatVersion, archive.output, search, [](SaveArchive& a, NavigationSearch& s) {
                  transferNavigationSearch(a, s);
              }),
              "Invalid saved navigation search");

    // The third and fourth values may reach the fifth and sixth but not pass them: 1 against 1 is
    // accepted, 3 against 2 is refused on either axis.
    EXPECT_EQ(writeError(NavBox{0, 0, 1, 1, 2, 2}, transferSquareBounds), "");
    EXPECT_EQ(writeError(NavBox{0, 0, 1, 1, 1, 1}, transferSquareBounds), "");
    EXPECT_EQ(writeError(NavBox{0, 0, 3, 1, 2, 2}, transferSquareBounds), "Invalid native square bounds");
    EXPECT_EQ(writeError(NavBox{0, 0, 1, 3, 2, 2}, transferSquareBounds), "Invalid native square bounds");
    // Infinity would satisfy the comparison, as 1 is below it, so this shows that the values must
    // also be finite.
    EXPECT_EQ(writeError(NavBox{0, 0, 1, 1, std::numeric_limits<float>::infinity(), 2}, transferSquareBounds),
              "Invalid native square bounds");
}

// An axis of two endpoints, then the insertion cursor as the test gives it.
std::vector<uint8_t> axisBytes(uint64_t count, bool set, std::optional<uint32_t> keyObject, int32_t offset) {
    SaveArchive archive = SaveArchive::writer();
    archive.transferUInt(count, 8);
    // Endpoints come in pairs: object i / 2 and a side bit of i % 2. A count of 2 gives object 0
    // with both its sides.
    for (uint64_t i = 0; i < count; ++i) {
        archive.transferUInt(i / 2, 8);
        archive.transferUInt(i % 2, 1);
    }
    archive.transferBool(set);
    // The cursor is stored as the key of an endpoint, not as an index. The side written is 0, so
    // object 0 names the first endpoint, and object 5 names one that a list of two does not have.
    std::optional<uint64_t> key;
    if (keyObject) {
        key = *keyObject;
    }
    transferOptional(archive, key, [](SaveArchive& a, uint64_t& k) {
        a.transferUInt(k, 8);
        a.transferUInt(0, 1);
    });
    archive.transferInt32(offset);
    return archive.output;
}

TEST(RecordChecks, AxisInsertionCursor) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    // A set cursor needs the key of an endpoint that exists, except on an empty axis, where it
    // must have no key. A cursor that is not set may have neither a key nor an offset.
    const Case cases[] = {
        {"set at an endpoint", axisBytes(2, true, 0, 1), ""},
        {"set, no key, endpoints", axisBytes(2, true, std::nullopt, 0), "Invalid graph insertion state"},
        {"set, no key, empty", axisBytes(0, true, std::nullopt, 0), ""},
        {"set, key, empty", axisBytes(0, true, 0, 0), "Invalid graph insertion state"},
        {"set at a missing endpoint", axisBytes(2, true, 5, 0), "Invalid graph insertion state"},
        {"not set", axisBytes(2, false, std::nullopt, 0), ""},
        {"not set with a key", axisBytes(2, false, 0, 0), "Invalid graph insertion state"},
        {"not set with an offset", axisBytes(2, false, std::nullopt, 1), "Invalid graph insertion state"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NativeNavGraphAxis axis;
        EXPECT_EQ(readAt(kSaveFormatVersion, c.bytes, axis, transferNavGraphAxis), c.message);
    }
    NativeNavGraphAxis axis;
    // Reads the valid case once more to see what it turns into: key object 0, side 0 is found at
    // index 0, the offset of 1 becomes the balance, and the key index is left marked stale.
    ASSERT_EQ(readAt(kSaveFormatVersion, axisBytes(2, true, 0, 1), axis, transferNavGraphAxis), "");
    EXPECT_EQ(axis.cursor, 0u);
    EXPECT_EQ(axis.balance, 1);
    EXPECT_TRUE(axis.keyIndexStale);
    EXPECT_EQ(axis.endpoints[1].key, NativeNavGraphAxis::endpointKey(0, 1));
}

TEST(RecordChecks, MissileGuidancePoseCursorAndTimers) {
    struct Case {
        const char* what;
        std::function<void(Projectile&)> edit;
        const char* message;
    };
    // The route in this test has two points, so the cursor may be 0, 1 or 2, where 2 means the
    // route is used up. Poses run from 1 to 48, and timers may reach 100,000,000 on either side of
    // zero.
    const Case cases[] = {
        {"pose 1", [](auto& p) { p.heading = 1; }, ""},
        {"pose 48", [](auto& p) { p.heading = 48; }, ""},
        {"pose 0", [](auto& p) { p.heading = 0; }, "Invalid missile guidance pose or route cursor"},
        {"pose 49", [](auto& p) { p.heading = 49; }, "Invalid missile guidance pose or route cursor"},
        {"cursor at the end", [](auto& p) { p.pathCursor = 2; }, ""},
        {"cursor past the end", [](auto& p) { p.pathCursor = 3; }, "Invalid missile guidance pose or route cursor"},
        {"timer 100,000,000", [](auto& p) { p.planTimer = 100000000; }, ""},
        {"timer -100,000,000", [](auto& p) { p.turnTimer = -100000000; }, ""},
        {"timer 100,000,001", [](auto& p) { p.scanTimer = 100000001; }, "Invalid missile guidance timer"},
        {"search of an odd grid", [](auto& p) { p.search.emplace(); }, "Invalid missile search dimensions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Projectile p;
        // Set before the edit, since the limit of the cursor depends on the length of the route.
        p.path = {{1.0f, 1.0f}, {2.0f, 2.0f}};
        c.edit(p);
        EXPECT_EQ(writeError(p, transferProjectile), c.message);
        // Only the accepted cases go on to a round trip; a refused record leaves no bytes worth
        // reading.
        if (*c.message != '\0' || p.search) {
            continue;
        }
        Projectile back;
        EXPECT_EQ(readAt(kSaveFormatVersion, writeAt(kSaveFormatVersion, p, transferProjectile), back, transferProjectile),
                  "");
        EXPECT_EQ(back.heading, p.heading);
        EXPECT_EQ(back.pathCursor, p.pathCursor);
    }
    // A pose of 49 in a file is refused on reading as well: the one byte where poses 47 and 48 differ.
    Projectile p;
    // Both 47 and 48 are valid, so both can be written, and their one differing byte shows where
    // the pose is stored without a fixed offset.
    p.heading = 47;
    std::vector<uint8_t> bytes = writeAt(kSaveFormatVersion, p, transferProjectile);
    p.heading = 48;
    const std::vector<uint8_t> other = writeAt(kSaveFormatVersion, p, transferProjectile);
    const auto at = std::mismatch(bytes.begin(), bytes.end(), other.begin()).first;
    ASSERT_NE(at, bytes.end());
    *at = 49;
    EXPECT_EQ(readAt(kSaveFormatVersion, bytes, p, transferProjectile), "Invalid missile guidance pose or route cursor");
}

TEST(RecordChecks, SpiderStateWord) {
    // The status must fit in one byte: 255 is the largest that does, and neither 256 nor -1 is
    // wrapped into range.
    for (const int32_t status : {255, 256, -1}) {
        SpiderAI spider;
        spider.status = status;
        EXPECT_EQ(writeError(spider, transferSpiderAI), status == 255 ? "" : "Saved integer out of range") << status;
    }
}

TEST(RecordChecks, SharedPropertyListsComeBackAsListsOfTheirOwn) {
    WorldCheckpoint c;
    c.objects.resize(2);
    c.actors.resize(2);
    // An object's index has to match its place in the list; the first one keeps its default.
    c.objects[1].index = 1;
    // One list owned by two objects. The file does not record the sharing, so each object reads a
    // list of its own.
    auto shared = std::make_shared<TextNodeList>(1);
    (*shared)[0].name = "Speed-max";
    c.objects[0].properties = shared;
    c.objects[1].properties = shared;
    WorldCheckpoint back;
    ASSERT_EQ(decodeError(encode(c), kSaveFormatVersion, back), "");
    ASSERT_TRUE(back.objects[0].properties && back.objects[1].properties);
    // Compares the pointers, so equal contents are not enough to fail it; the line below checks
    // the contents.
    EXPECT_NE(back.objects[0].properties, back.objects[1].properties);
    EXPECT_EQ((*back.objects[1].properties)[0].name, "Speed-max");
}

// The stored form of a text node written field by field with plain strings and vectors.
void writePlainTextNode(SaveArchive& archive, TextNode& node) {
    // This order is the stored layout and serves as the reference for the real writer: the
    // children come before the node's own source and line.
    archive.transferEnum(node.kind, 2);
    archive.transferString(node.name);
    for (SmallStrings* list : {&node.words, &node.values}) {
        // Goes through plain strings, so that the bytes owe nothing to how SmallStrings keeps its
        // contents.
        std::vector<std::string> plain = list->toVector();
        transferVector(archive, plain, [](SaveArchive& a, std::string& s) { a.transferString(s); });
    }
    std::vector<TextNode> children = node.children;
    // Calls itself for each child, to any depth.
    transferVector(archive, children, writePlainTextNode);
    std::string source = node.source;
    archive.transferString(source);
    archive.transferU64(node.line);
}

TEST(RecordChecks, TextNodesKeepTheirBytesAndShareEqualSources) {
    // Six sources, more than the reader keeps, so that some equal ones come back as copies.
    const std::vector<std::string> sources = {"", "classes/a-long-class-file-name.txt", "b.3dc", "c.3dc",
                                              "d.3dc", "e.3dc"};
    TextNode root;
    root.kind = TextNode::kBlock;
    root.name = "Root";
    root.source = sources[1];
    root.words = {"one"};
    // The counters run with different periods, so the children mix kinds, sources, zero to three
    // words and zero to two values.
    for (size_t i = 0; i < 14; ++i) {
        TextNode child;
        child.kind = static_cast<int32_t>(i % 3);
        child.name = "n" + std::to_string(i);
        // Steps through the sources out of order: child 3 takes index 3, child 4 takes index 2
        // (b.3dc) and child 5 takes index 1 (the long path). The sharing checks below depend on
        // this.
        child.source = sources[(i * 5) % sources.size()];
        child.line = i * 1000003;
        for (size_t w = 0; w < i % 4; ++w) {
            // Words of 1, 10 and 19 characters, so both short and longer strings are stored.
            child.words.push_back(std::string(w * 9, 'x') + std::to_string(w));
        }
        for (size_t v = 0; v < (i + 1) % 3; ++v) {
            child.values.push_back("v" + std::to_string(v));
        }
        root.children.push_back(child);
    }
    // Adds a second level made of copies of children 4 and 5. As they sit under child 3, they are
    // read just before the originals, which lets the originals find their sources still kept.
    root.children[3].children = {root.children[4], root.children[5]};

    SaveArchive plain = SaveArchive::writer();
    TextNode forPlain = root;
    writePlainTextNode(plain, forPlain);
    const std::vector<uint8_t> bytes = writeAt(kSaveFormatVersion, root, transferTextNode);
    // The writer for the compact types must give the same bytes as the plain one, or a change in
    // how nodes are held in memory would change the file format.
    EXPECT_EQ(bytes, plain.output);

    TextNode back;
    ASSERT_EQ(readAt(kSaveFormatVersion, bytes, back, transferTextNode), "");
    EXPECT_EQ(writeAt(kSaveFormatVersion, back, transferTextNode), bytes);
    ASSERT_EQ(back.children.size(), root.children.size());
    for (size_t i = 0; i < root.children.size(); ++i) {
        SCOPED_TRACE(i);
        const TextNode& want = root.children[i];
        const TextNode& got = back.children[i];
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.words, want.words);
        EXPECT_EQ(got.values, want.values);
        EXPECT_EQ(got.source, want.source);
        EXPECT_EQ(got.line, want.line);
    }
    // Child 5 was copied in as the second grandchild, so its words must match there too.
    EXPECT_EQ(back.children[3].children.at(1).words, root.children[5].words);
    EXPECT_TRUE(back.children[0].source.empty());
    EXPECT_EQ(back.children[0].source.shared(), nullptr);
    // Children are read before their parent's source: b and the long path come back shared with
    // the grandchildren read just before them.
    EXPECT_EQ(back.children[4].source.shared(), back.children[3].children[0].source.shared());
    EXPECT_EQ(back.children[5].source.shared(), back.children[3].children[1].source.shared());
    // Compared by value only: the root's source is read after all its children, so nothing is
    // asked about whether it is shared.
    EXPECT_EQ(back.source, root.source);

    // A copy of a read node changes apart from it.
    TextNode copy = back.children[5];
    copy.words.push_back("more");
    copy.source = "elsewhere";
    EXPECT_EQ(back.children[5].words, root.children[5].words);
    EXPECT_EQ(back.children[5].source, root.children[5].source);
}

// Each bad value is put right before the next one is tried, as otherwise the earlier check would
// answer for the later one.
TEST(RecordChecks, WorldChecks) {
    WorldCheckpoint c;
    c.objects.resize(3);
    c.actors.resize(3);
    for (uint32_t i = 0; i < 3; ++i) {
        // Each object's index must equal its position, so the world is valid before anything is
        // changed.
        c.objects[i].index = i;
    }
    EXPECT_EQ(encodeError(c), "");
    c.difficultyLevel = 4;
    EXPECT_EQ(encodeError(c), "Invalid saved difficulty");
    c.difficultyLevel = -1;
    EXPECT_EQ(encodeError(c), "Invalid saved difficulty");
    // The largest difficulty that is accepted; it stays set for the encodes below, which must get
    // past this check.
    c.difficultyLevel = 3;
    c.bodyGraphicsStepMs = 102;
    EXPECT_EQ(encodeError(c), "Invalid body graphics elapsed step");
    // 101 is the longest step that passes, and it is still in place when the world is encoded
    // further down.
    c.bodyGraphicsStepMs = 101;
    // A cell head added to an otherwise default grid is refused.
    c.bareAmmoCells.cellHeads = {1};
    EXPECT_EQ(encodeError(c), "Invalid bare Ammo cells");
    c.bareAmmoCells.cellHeads.clear();

    // The pending Ammo movement list: written from the flags, read back into them.
    c.actors[2].knockedBack = true;
    // Set after actor 2, yet stored ahead of it: the list follows the order of the actors, not the
    // order in which the flags were set.
    c.actors[0].knockedBack = true;
    const std::vector<uint8_t> bytes = encode(c);
    WorldCheckpoint back;
    ASSERT_EQ(decodeError(bytes, kSaveFormatVersion, back), "");
    EXPECT_TRUE(back.actors[0].knockedBack);
    EXPECT_FALSE(back.actors[1].knockedBack);
    EXPECT_TRUE(back.actors[2].knockedBack);

    // The list sits after the ammo cells' three counters: count 2, then 0 and 2.
    const std::vector<uint8_t> list = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    // Finds the first match of these 24 bytes, so the test holds only as long as the same pattern
    // does not occur earlier in the file.
    const auto at = std::search(bytes.begin(), bytes.end(), list.begin(), list.end());
    ASSERT_NE(at, bytes.end());
    // Offset 16 is the low byte of the second entry. A 0 there repeats the first entry, and a 3 is
    // one past the last of the three actors; both are refused with the same message.
    for (const uint8_t second : {uint8_t{0}, uint8_t{3}}) {
        std::vector<uint8_t> edited = bytes;
        edited[static_cast<size_t>(at - bytes.begin()) + 16] = second;
        EXPECT_EQ(decodeError(edited, kSaveFormatVersion, back), "Invalid pending Ammo movement identity") << int{second};
    }
}

} // namespace
} // namespace kavel::archive_test
