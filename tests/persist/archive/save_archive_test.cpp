// The primitives, composites and limits of the archive, read from hand-made payloads and written
// from records that break them.

#include "archive_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

namespace kavel::archive_test {
namespace {

// Little-endian 8-byte words, one after another.
std::vector<uint8_t> words(std::initializer_list<uint64_t> values) {
    std::vector<uint8_t> out;
    for (uint64_t v : values) {
        for (int i = 0; i < 8; ++i) {
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    return out;
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void transferU64s(SaveArchive& a, std::vector<uint64_t>& v) {
    transferVector(a, v, [](SaveArchive& b, uint64_t& x) { b.transferU64(x); });
}

void transferIdMap(SaveArchive& a, std::map<uint64_t, uint64_t>& m) {
    transferMap(
        a, m, [](SaveArchive& b, uint64_t& k) { b.transferU64(k); }, [](SaveArchive& b, uint64_t& v) { b.transferU64(v); });
}

void transferIdSet(SaveArchive& a, std::set<uint64_t>& s) {
    transferSet(a, s, [](SaveArchive& b, uint64_t& v) { b.transferU64(v); });
}

TEST(SaveArchive, PrimitivesReadTheirWidthAndRejectWhatLiesOutside) {
    const uint64_t infBits = std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity());
    const uint64_t nanBits = std::bit_cast<uint64_t>(std::numeric_limits<double>::quiet_NaN());
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::function<void(SaveArchive&)> read;
        const char* message;
    };
    int32_t i32 = 0;
    uint32_t u32 = 0;
    float f = 0.0f;
    double d = 0.0;
    bool b = false;
    std::string s;
    const Case cases[] = {
        {"int32 lowest", words({0xFFFFFFFF80000000ull}), [&](SaveArchive& a) { a.transferInt32(i32); }, ""},
        {"int32 above", words({0x80000000ull}), [&](SaveArchive& a) { a.transferInt32(i32); }, "Saved integer out of range"},
        {"int32 below", words({0xFFFFFFFF7FFFFFFFull}), [&](SaveArchive& a) { a.transferInt32(i32); },
         "Saved integer out of range"},
        {"uint32 highest", words({0xFFFFFFFFull}), [&](SaveArchive& a) { a.transferUInt32(u32); }, ""},
        {"uint32 above", words({0x100000000ull}), [&](SaveArchive& a) { a.transferUInt32(u32); },
         "Saved integer out of range"},
        {"float upper half", words({0x100000000ull | 0x3F800000ull}), [&](SaveArchive& a) { a.transferFloat(f); },
         "Saved integer out of range"},
        {"float infinite", words({infBits}), [&](SaveArchive& a) { a.transferFloat(f); }, "Non-finite save number"},
        {"double NaN", words({nanBits}), [&](SaveArchive& a) { a.transferDouble(d); }, "Non-finite save number"},
        {"bool 1", {1}, [&](SaveArchive& a) { a.transferBool(b); }, ""},
        {"bool 2", {2}, [&](SaveArchive& a) { a.transferBool(b); }, "Invalid save boolean"},
        {"enum at limit", words({2}), [&](SaveArchive& a) { a.transferEnum(u32, 2); }, ""},
        {"enum above", words({3}), [&](SaveArchive& a) { a.transferEnum(u32, 2); }, "Invalid save enum"},
        {"seven bytes", {1, 2, 3, 4, 5, 6, 7}, [&](SaveArchive& a) { a.transferUInt32(u32); }, "Truncated save"},
        {"string short", words({5}) + std::vector<uint8_t>{'a', 'b'}, [&](SaveArchive& a) { a.transferString(s); },
         "Truncated save string"},
        {"string too long", words({kSaveStringLimit + 1}), [&](SaveArchive& a) { a.transferString(s); },
         "Save string limit exceeded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string message;
        try {
            SaveArchive archive = SaveArchive::reader(c.bytes, kSaveFormatVersion);
            c.read(archive);
            EXPECT_EQ(archive.position, c.bytes.size());
        } catch (const Failure& failure) {
            message = failure.what();
        }
        EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(i32, INT32_MIN);
    EXPECT_EQ(u32, 2u);
}

TEST(SaveArchive, WritingAppliesTheSameLimits) {
    const auto writeFloat = [](float value) {
        return writeError(value, [](SaveArchive& a, float& v) { a.transferFloat(v); });
    };
    EXPECT_EQ(writeFloat(std::numeric_limits<float>::quiet_NaN()), "Non-finite save number");
    EXPECT_EQ(writeFloat(-std::numeric_limits<float>::infinity()), "Non-finite save number");
    EXPECT_EQ(writeError(uint32_t{3}, [](SaveArchive& a, uint32_t& v) { a.transferEnum(v, 2); }), "Invalid save enum");
    EXPECT_EQ(writeError(std::string(kSaveStringLimit + 1, 'x'), [](SaveArchive& a, std::string& v) { a.transferString(v); }),
              "Save string limit exceeded");
    EXPECT_EQ(writeError(std::vector<uint64_t>(kSaveCollectionLimit + 1), transferU64s), "Save collection limit exceeded");
    EXPECT_EQ(writeError(std::vector<uint64_t>(kSaveCollectionLimit), transferU64s), "");

    // A NaN anywhere in a world makes the save fail.
    WorldCheckpoint c;
    c.actors.resize(1);
    c.objects.resize(1);
    c.actors[0].energy = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(encodeError(c), "Non-finite save number");
}

TEST(SaveArchive, TheOutputStopsAtItsLimit) {
    SaveArchive archive = SaveArchive::writer();
    archive.output.resize(kSaveOutputLimit - 12);
    std::string ten(10, 'x');
    try {
        archive.transferString(ten);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Save exceeds size limit");
    }
    EXPECT_EQ(archive.output.size(), kSaveOutputLimit - 4); // the length went out first
    uint64_t word = 1;
    try {
        archive.transferU64(word);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Save exceeds 1 GiB limit");
    }
    archive.transferUInt(1, 4);
    EXPECT_EQ(archive.output.size(), kSaveOutputLimit);
}

TEST(SaveArchive, StringsUpToOneMiB) {
    for (const uint64_t length : {kSaveStringLimit, kSaveStringLimit + 1}) {
        const std::vector<uint8_t> bytes = words({length}) + std::vector<uint8_t>(length, 'k');
        std::string out;
        const std::string message = readAt(kSaveFormatVersion, bytes, out, [](SaveArchive& a, std::string& v) {
            a.transferString(v);
        });
        EXPECT_EQ(message, length == kSaveStringLimit ? "" : "Save string limit exceeded") << length;
        EXPECT_EQ(out.size(), length == kSaveStringLimit ? length : 0u);
    }
}

TEST(SaveArchive, CollectionCountsAreCheckedBeforeAnythingIsAllocated) {
    std::vector<uint64_t> v;
    std::map<uint64_t, uint64_t> m;
    std::set<uint64_t> s;
    // 100,001 entries fail even with bytes enough for them.
    const std::vector<uint8_t> huge = words({kSaveCollectionLimit + 1}) + std::vector<uint8_t>(8 * (kSaveCollectionLimit + 1));
    EXPECT_EQ(readAt(kSaveFormatVersion, huge, v, transferU64s), "Save collection limit exceeded");
    EXPECT_EQ(readAt(kSaveFormatVersion, huge, m, transferIdMap), "Save map limit exceeded");
    EXPECT_EQ(readAt(kSaveFormatVersion, huge, s, transferIdSet), "Save set limit exceeded");
    // A count above the unread bytes fails before the elements are read.
    const std::vector<uint8_t> short49 = words({50}) + std::vector<uint8_t>(49);
    EXPECT_EQ(readAt(kSaveFormatVersion, short49, v, transferU64s), "Save collection limit exceeded");
    EXPECT_EQ(readAt(kSaveFormatVersion, short49, m, transferIdMap), "Save map limit exceeded");
    EXPECT_EQ(readAt(kSaveFormatVersion, short49, s, transferIdSet), "Save set limit exceeded");
    const std::vector<uint8_t> fifty = words({50}) + std::vector<uint8_t>(50);
    EXPECT_EQ(readAt(kSaveFormatVersion, fifty, v, transferU64s), "Truncated save");
}

TEST(SaveArchive, MapsAndSetsRejectRepeatsAndComeBackOrdered) {
    std::map<uint64_t, uint64_t> m;
    std::set<uint64_t> s;
    EXPECT_EQ(readAt(kSaveFormatVersion, words({2, 7, 1, 7, 2}), m, transferIdMap), "Duplicate save map key");
    EXPECT_EQ(readAt(kSaveFormatVersion, words({2, 4, 4}), s, transferIdSet), "Duplicate save set entry");

    std::unordered_map<uint64_t, AmmoCellLink> hash;
    for (uint64_t id : {9u, 3u, 5u}) {
        hash[id] = AmmoCellLink{id + 1, id, 0};
    }
    const auto transferLinks = [](SaveArchive& a, std::unordered_map<uint64_t, AmmoCellLink>& h) {
        transferHashMap(
            a, h, [](SaveArchive& b, uint64_t& k) { b.transferU64(k); },
            [](SaveArchive& b, AmmoCellLink& l) {
                b.transferU64(l.next);
                b.transferU64(l.stamp);
                b.transferU64(l.cell);
            });
    };
    const std::vector<uint8_t> bytes = writeAt(kSaveFormatVersion, hash, transferLinks);
    EXPECT_EQ(bytes, words({3, 3, 4, 3, 0, 5, 6, 5, 0, 9, 10, 9, 0}));
    std::unordered_map<uint64_t, AmmoCellLink> back;
    EXPECT_EQ(readAt(kSaveFormatVersion, bytes, back, transferLinks), "");
    EXPECT_EQ(back.size(), 3u);
    EXPECT_EQ(back.at(5).next, 6u);
}

TEST(SaveArchive, NestingStopsAtTheDepthLimit) {
    // A chain of definition statements, each the only child of the one before.
    const auto chain = [](int levels) {
        SaveArchive archive = SaveArchive::writer();
        for (int i = 0; i < levels; ++i) {
            archive.transferUInt(TextNode::kBlock, 8);
            archive.transferUInt(0, 8); // name
            archive.transferUInt(0, 8); // words
            archive.transferUInt(0, 8); // values
            archive.transferUInt(i + 1 < levels ? 1 : 0, 8);
        }
        for (int i = 0; i < levels; ++i) {
            archive.transferUInt(0, 8); // source
            archive.transferUInt(1, 8); // line
        }
        return archive.output;
    };
    // A file nests kTextMaxDepth blocks round a statement: one statement more is refused as it is
    // read, below the transfer limit, so that what is read saves again wherever play puts it.
    TextNode node;
    EXPECT_EQ(readAt(kSaveFormatVersion, chain(kTextMaxDepth + 1), node, transferTextNode), "");
    EXPECT_EQ(readAt(kSaveFormatVersion, chain(kTextMaxDepth + 2), node, transferTextNode),
              "Save nesting limit exceeded");
    // Each statement takes two levels, its own transfer and its children's vector, and the kind of
    // the deepest three more (enum, uint32, bytes): n statements reach depth 2n + 2.
    const int most = static_cast<int>((kSaveDepthLimit - 2) / 2);
    ASSERT_GT(most, kTextMaxDepth + 1);

    // Writing refuses the same chains reading refuses, far below the transfer limit.
    const auto nested = [](int statements) {
        TextNode outer;
        TextNode* at = &outer;
        for (int i = 1; i < statements; ++i) {
            at->children.resize(1);
            at = &at->children[0];
        }
        return outer;
    };
    EXPECT_EQ(writeError(nested(kTextMaxDepth + 1), transferTextNode), "");
    EXPECT_EQ(writeError(nested(kTextMaxDepth + 2), transferTextNode), "Save nesting limit exceeded");
    EXPECT_EQ(writeError(nested(most + 2), transferTextNode), "Save nesting limit exceeded");
}

TEST(SaveArchive, TheAllocationBudgetIsChargedBeforeAllocatingAndNeverRefunded) {
    // Two strings of 20 bytes cost a 32-byte block each; a string kept in its own object costs none.
    const std::vector<uint8_t> bytes = words({20}) + std::vector<uint8_t>(20, 'z') + words({20}) +
                                       std::vector<uint8_t>(20, 'z') + words({15}) + std::vector<uint8_t>(15, 'y');
    for (const uint64_t budget : {uint64_t{64}, uint64_t{63}}) {
        std::string message;
        try {
            SaveArchive archive = SaveArchive::reader(bytes, kSaveFormatVersion);
            archive.budget = budget;
            std::string a;
            std::string b;
            std::string c;
            archive.transferString(a);
            archive.transferString(b);
            archive.transferString(c);
            EXPECT_EQ(archive.budget, 0u);
        } catch (const Failure& failure) {
            message = failure.what();
        }
        EXPECT_EQ(message, budget == 64 ? "" : "Save allocation limit exceeded") << budget;
    }
    // A forged count of large records runs out of budget, never of memory.
    SaveArchive archive = SaveArchive::reader(bytes, kSaveFormatVersion);
    EXPECT_THROW(archive.chargeAllocation(UINT64_MAX / 2, 3), Failure);
    archive.chargeBytes(archive.budget - 100);
    archive.chargeAllocation(10, 8); // 80 bytes in a 96-byte block
    EXPECT_EQ(archive.budget, 4u);
    EXPECT_THROW(archive.chargeAllocation(1, 1), Failure);
}

TEST(SaveArchive, ChargesFollowTheHeapBlocksTheAllocatorSpends) {
    // The bytes asked for and a word of header, rounded up to 16, never below 32.
    for (const auto& [asked, block] : std::vector<std::pair<uint64_t, uint64_t>>{
             {0, 0}, {1, 32}, {24, 32}, {25, 48}, {40, 48}, {41, 64}, {1000, 1008}}) {
        EXPECT_EQ(heapBlockBytes(asked), block) << asked;
    }
    EXPECT_EQ(stringHeapBytes(15), 0u);
    EXPECT_EQ(stringHeapBytes(16), 32u);
    // A vector is one block of its elements; a map one block per tree node; a string its block.
    const std::vector<uint8_t> three = words({3, 1, 2, 3});
    const std::vector<uint8_t> entry = words({1, 7, 8});
    const std::vector<uint8_t> text = words({20}) + std::vector<uint8_t>(20, 'z');
    for (const int kind : {0, 1, 2}) {
        SaveArchive archive = SaveArchive::reader(kind == 0 ? three : kind == 1 ? entry : text, kSaveFormatVersion);
        const uint64_t before = archive.budget;
        if (kind == 1) {
            std::map<uint64_t, uint64_t> m;
            transferIdMap(archive, m);
            EXPECT_EQ(before - archive.budget, heapBlockBytes(4 * sizeof(void*) + 16));
        } else if (kind == 0) {
            std::vector<uint64_t> v;
            transferU64s(archive, v);
            EXPECT_EQ(before - archive.budget, 32u);
        } else {
            std::string s;
            archive.transferString(s);
            EXPECT_EQ(before - archive.budget, 32u);
        }
    }
}

// Writing charges what reading the written bytes back will charge, through the same charges, for
// every composite (the whole save's table: save_decode_charge_test).
TEST(SaveArchive, WritingChargesWhatReadingTheBytesBackCharges) {
    struct Record {
        std::vector<uint64_t> ids;
        std::map<uint64_t, uint64_t> byId;
        std::set<uint64_t> seen;
        std::unordered_map<uint64_t, uint64_t> links;
        std::unique_ptr<std::string> owned;
        std::optional<std::string> maybe;
        std::vector<std::string> names;
    };
    const auto transfer = [](SaveArchive& a, Record& r) {
        transferU64s(a, r.ids);
        transferIdMap(a, r.byId);
        transferIdSet(a, r.seen);
        transferHashMap(
            a, r.links, [](SaveArchive& b, uint64_t& k) { b.transferU64(k); },
            [](SaveArchive& b, uint64_t& v) { b.transferU64(v); });
        transferOwned(a, r.owned, [](SaveArchive& b, std::string& t) { b.transferString(t); });
        transferOptional(a, r.maybe, [](SaveArchive& b, std::string& t) { b.transferString(t); });
        transferVector(a, r.names, [](SaveArchive& b, std::string& t) { b.transferString(t); });
    };
    Record empty;
    Record full;
    full.ids = {1, 2, 3, 4, 5};
    full.byId = {{1, 10}, {2, 20}, {3, 30}};
    full.seen = {7, 8};
    full.links = {{4, 40}, {5, 50}, {6, 60}, {9, 90}};
    full.owned = std::make_unique<std::string>(40, 'o');
    full.maybe = std::string(16, 'm');
    full.names = {"short", std::string(15, 'i'), std::string(16, 'h'), std::string(1000, 'l')};
    for (Record* record : {&empty, &full}) {
        SaveArchive writer = SaveArchive::writer();
        transfer(writer, *record);
        SaveArchive reader = SaveArchive::reader(writer.output, kSaveFormatVersion);
        const uint64_t budget = reader.budget;
        Record back;
        transfer(reader, back);
        EXPECT_EQ(reader.unread(), 0u);
        EXPECT_EQ(writer.charged, reader.charged);
        EXPECT_EQ(reader.charged, budget - reader.budget);
        EXPECT_EQ(writer.budget, kSaveAllocationBudget) << "writing spends no budget";
    }
}

TEST(SaveArchive, TheBudgetOfADecodeIsTheCeilingLessWhatItHolds) {
    // Whatever the plain size: the file, the plain form and the reserve come off the ceiling.
    EXPECT_EQ(saveDecodeBudget(3000), kSaveDecodeCeiling - 3000 - kSaveDecodeReserve);
    EXPECT_EQ(saveDecodeBudget(kSaveDecodeCeiling - kSaveDecodeReserve), 0u);
    EXPECT_EQ(saveDecodeBudget(UINT64_MAX - kSaveDecodeReserve), 0u);
    const std::vector<uint8_t> payload(1000);
    EXPECT_EQ(SaveArchive::reader(payload, kSaveFormatVersion).budget, saveDecodeBudget(heapBlockBytes(payload.size())));
}

} // namespace
} // namespace kavel::archive_test

namespace kavel::archive_test {
namespace {

TextNode statement(const std::string& name, const std::string& value, uint64_t line) {
    TextNode node;
    node.kind = TextNode::kBlock;
    node.name = name;
    node.values = {value, "a value longer than a string's own room"};
    node.source = SharedString("CLASSES/A-CLASS-WITH-A-LONG-NAME.TXT");
    node.line = line;
    TextNode child;
    child.kind = TextNode::kAssignment;
    child.name = "Inner";
    node.children.push_back(child);
    return node;
}

void transferObjects(SaveArchive& a, std::vector<ContentObject>& objects) {
    transferVector(a, objects, transferContentObject);
}

// Objects read from a save share the statements whose stored bytes are equal, as placements share
// their class's; an edit through one object leaves the other as it was read.
TEST(SaveArchive, EqualStatementsReadShareOneStatementUntilEdited) {
    std::vector<ContentObject> objects(3);
    for (size_t i = 0; i < objects.size(); ++i) {
        objects[i].index = static_cast<uint32_t>(i);
        // Each list its own, but equal to the others' but for the last object's second statement.
        objects[i].properties = std::make_shared<TextNodeList>(
            TextNodeList{statement("Energy", "10", 4), statement("Shield", i == 2 ? "7" : "5", 9)});
        objects[i].source = statement("Object", "x", 20 + i);
    }
    std::vector<ContentObject> read;
    ASSERT_EQ(readAt(kSaveFormatVersion, writeAt(kSaveFormatVersion, objects, transferObjects), read, transferObjects), "");
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < read.size(); ++i) {
        const TextNodeList& list = *read[i].properties;
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].name, "Energy");
        EXPECT_EQ(list[1].values, SmallStrings({i == 2 ? "7" : "5", "a value longer than a string's own room"})) << i;
        EXPECT_EQ(list[1].source, "CLASSES/A-CLASS-WITH-A-LONG-NAME.TXT");
        EXPECT_EQ(std::as_const(list[1]).children[0].name, "Inner");
        EXPECT_EQ(read[i].source.line, 20 + i);
    }
    const TextNodeList& first = *read[0].properties;
    const TextNodeList& second = *read[1].properties;
    const TextNodeList& third = *read[2].properties;
    EXPECT_NE(&first, &second); // the lists stay each object's own
    EXPECT_EQ(first.handle(0), second.handle(0));
    EXPECT_EQ(first.handle(0), third.handle(0));
    EXPECT_EQ(first.handle(1), second.handle(1));
    EXPECT_NE(first.handle(1), third.handle(1)); // "7" differs from "5"
    // The sources' children are equal statements of different parents: shared too.
    EXPECT_EQ(read[0].source.children.handle(0), read[2].source.children.handle(0));

    // Editing through one list's mutable access makes the statement its own first.
    (*read[0].properties)[0].values[0] = "99";
    read[1].source.children[0].name = "Changed";
    EXPECT_EQ(second[0].values[0], "10");
    EXPECT_EQ(third[0].values[0], "10");
    EXPECT_EQ(first[0].values[0], "99");
    EXPECT_EQ(read[0].source.children[0].name, "Inner");
    EXPECT_EQ(read[2].source.children[0].name, "Inner");
    EXPECT_EQ(second.handle(0), third.handle(0));
}

// A shared statement is checked as a new one is: a fault in the second copy of an equal statement
// fails the read with the message of reading it.
TEST(SaveArchive, ASharedStatementIsCheckedWhole) {
    std::vector<ContentObject> objects(2);
    for (ContentObject& object : objects) {
        object.properties = std::make_shared<TextNodeList>(TextNodeList{statement("Energy", "10", 4)});
    }
    const std::vector<uint8_t> bytes = writeAt(kSaveFormatVersion, objects, transferObjects);
    // The last stored kind of "Energy" (the second object's) forged above the enum's limit.
    const std::vector<uint8_t> kind = words({TextNode::kBlock}) + words({6}) + std::vector<uint8_t>{'E', 'n', 'e', 'r', 'g', 'y'};
    const auto at = std::find_end(bytes.begin(), bytes.end(), kind.begin(), kind.end());
    ASSERT_NE(at, bytes.end());
    std::vector<uint8_t> forged = bytes;
    forged[static_cast<size_t>(at - bytes.begin())] = 3;
    std::vector<ContentObject> read;
    EXPECT_EQ(readAt(kSaveFormatVersion, forged, read, transferObjects), "Invalid save enum");
    // Cut inside the second copy.
    forged.assign(bytes.begin(), at + 20);
    EXPECT_EQ(readAt(kSaveFormatVersion, forged, read, transferObjects), "Truncated save string");
}

} // namespace
} // namespace kavel::archive_test
