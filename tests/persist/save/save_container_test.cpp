/*
 * Checks saves as bytes in memory, in packed form and as files on disk. The helpers build the
 * expected files by hand, without the encoder's own number or checksum code, so the layout is
 * compared with an independent copy. A plain file has a 28-byte header before its payload; a
 * packed one has 20 bytes before a zlib stream that holds a whole plain file. The tests encode,
 * pack and decode small and large saves, then damage single spots. The failure helpers look at
 * both the message and the caller's output, which has to stay as it was.
 */
#include "persist/save/save_container.h"

#include "persist/archive/archive_testing.h"
#include "persist/archive/stored_records.h"
#include "save_folder_fixture.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavel {
namespace {

// The stored encodings written out by hand: every number 8 bytes little-endian, bools one byte.
struct Bytes {
    std::vector<uint8_t> b;
    // Writes the low bytes first: n(1, 4) gives 01 00 00 00. Like the other methods it returns the
    // object itself, so a layout reads as one chain in stored order.
    Bytes& n(uint64_t v, unsigned width = 8) {
        for (unsigned i = 0; i < width; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
        return *this;
    }
    // The length goes first as 8 bytes and no terminator follows, so A/B.3DG takes 8 + 7 = 15
    // bytes.
    Bytes& text(const std::string& s) {
        n(s.size());
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& flag(bool v) {
        b.push_back(v ? 1 : 0);
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

// FNV-1a over 64 bits, written out again so the expected checksum does not come from the code that
// is tested. The product wraps modulo 2^64, which unsigned arithmetic guarantees.
uint64_t fnv(const std::vector<uint8_t>& bytes, size_t from = 0) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = from; i < bytes.size(); ++i) {
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    }
    return h;
}

// The offsets used by the damage tests follow from this order: magic at 0, version at 8, payload
// length at 12, checksum at 20, payload at 28. The sum covers the payload alone, and it is
// computed for whatever payload is passed, so a wrong payload still gets a matching header.
std::vector<uint8_t> plainFile(const std::vector<uint8_t>& payload, uint32_t version = kSaveVersion) {
    Bytes file;
    for (const char c : std::string("KAVLSAVE")) {
        file.b.push_back(uint8_t(c));
    }
    file.n(version, 4).n(payload.size()).n(fnv(payload)).raw(payload);
    return file.b;
}

// The announced size is separate from the true one so that a test can state a false one.
// Compression level 1 matters: the packing test compares these bytes with what packSave writes.
std::vector<uint8_t> packedFile(const std::vector<uint8_t>& plain, uint64_t announced, uint32_t packVersion = 1) {
    uLongf size = compressBound(uLong(plain.size()));
    std::vector<uint8_t> packed(size);
    EXPECT_EQ(compress2(packed.data(), &size, plain.data(), uLong(plain.size()), 1), Z_OK);
    packed.resize(size);
    Bytes file;
    for (const char c : std::string("KAVLPACK")) {
        file.b.push_back(uint8_t(c));
    }
    file.n(packVersion, 4).n(announced).raw(packed);
    return file.b;
}

// The current level has to be a key of levels, or encoding refuses the save; this is the start
// from which the other tests make their changes.
SaveData defaultSave() {
    SaveData save;
    save.currentLevel = "A/B.3DG";
    save.levels["A/B.3DG"] = SavedLevel{};
    return save;
}

std::vector<uint8_t> encoded(const SaveData& save) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(encodeSave(save, bytes, error)) << error;
    return bytes;
}

// A decode that must fail: the message, and the caller's data untouched.
std::string decodeFailure(const std::vector<uint8_t>& bytes) {
    // The preset path is a mark: a decoder that filled the output before its last check would
    // overwrite it or leave levels behind.
    SaveData out;
    out.currentLevel = "KEEP/ME.3DG";
    std::string error;
    EXPECT_FALSE(decodeSave(bytes, out, error));
    EXPECT_EQ(out.currentLevel, "KEEP/ME.3DG");
    EXPECT_TRUE(out.levels.empty());
    return error;
}

// The preset byte 42 plays the same part for the encoder, whose output may not be cleared or half
// written on failure.
std::string encodeFailure(const SaveData& save) {
    std::vector<uint8_t> out = {42};
    std::string error;
    EXPECT_FALSE(encodeSave(save, out, error));
    EXPECT_EQ(out, std::vector<uint8_t>{42});
    return error;
}

TEST(SaveContainer, DefaultSaveIsByteExact) {
    std::vector<uint8_t> world;
    std::string error;
    // The world bytes come from their own encoder, so this test fixes the container's layout
    // around a world but not the layout of the world.
    ASSERT_TRUE(encodeWorldCheckpoint(WorldCheckpoint{}, world, error)) << error;
    Bytes payload;
    payload.text("A/B.3DG").n(1).text("A/B.3DG").raw(world).n(0).n(0).flag(false);
    EXPECT_EQ(encoded(defaultSave()), plainFile(payload.b));

    SaveData decoded;
    ASSERT_TRUE(decodeSave(plainFile(payload.b), decoded, error)) << error;
    EXPECT_EQ(decoded.currentLevel, "A/B.3DG");
    ASSERT_EQ(decoded.levels.size(), 1u);
    EXPECT_FALSE(decoded.restartCheckpoint);
    EXPECT_TRUE(error.empty());
}

TEST(SaveContainer, PackingKeepsTheSmallerFormAndBothDecode) {
    const std::vector<uint8_t> plain = encoded(defaultSave());
    std::vector<uint8_t> packed = plain;
    std::string error;
    ASSERT_TRUE(packSave(packed, error)) << error;
    ASSERT_LT(packed.size(), plain.size());
    // Equal bytes mean that packSave writes pack version 1, the plain size and a level 1 stream
    // over the whole plain file, header included.
    EXPECT_EQ(packed, packedFile(plain, plain.size()));
    SaveData a, b;
    ASSERT_TRUE(decodeSave(plain, a, error)) << error;
    ASSERT_TRUE(decodeSave(packed, b, error)) << error;
    EXPECT_EQ(encoded(a), encoded(b));

    // Bytes that do not shrink stay as they are.
    std::vector<uint8_t> noise(64);
    // A linear congruential sequence modulo 2^64, of which only the top byte is kept, since the
    // low bits repeat after short periods. With so little repetition the stream cannot win back
    // the 20 header bytes.
    uint64_t x = 1;
    for (uint8_t& byte : noise) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        byte = uint8_t(x >> 56);
    }
    std::vector<uint8_t> kept = noise;
    ASSERT_TRUE(packSave(kept, error));
    EXPECT_EQ(kept, noise);

    std::vector<uint8_t> both;
    ASSERT_TRUE(encodeAndPackSave(defaultSave(), both, error));
    EXPECT_EQ(both, packed);
}

TEST(SaveContainer, DamagedFilesAreRejected) {
    const std::vector<uint8_t> plain = encoded(defaultSave());
    const std::vector<uint8_t> payload(plain.begin() + 28, plain.end());
    // Overwrites bytes in place and leaves the rest of the file and its length alone, so one field
    // is wrong at a time.
    const auto with = [&plain](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> copy = plain;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + std::ptrdiff_t(at));
        return copy;
    };
    // plainFile computes length and checksum for the longer payload too, so nothing but the check
    // for leftover data can refuse it.
    std::vector<uint8_t> longer = payload;
    longer.push_back(0);
    std::vector<uint8_t> extra = packedFile(plain, plain.size());
    extra.push_back(0);
    std::vector<uint8_t> cut = packedFile(plain, plain.size());
    cut.pop_back();

    // The messages also fix the order of checks. A wrong first byte is named before the missing
    // length, so XAV is no save while KAVLS is a short one. A size of 27 is one below the plain
    // header; kSaveMaxBytes passes the range check and fails only because the stream yields less.
    // The last entry is packed correctly around a plain file with a wrong magic, so it is refused
    // after inflating.
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {{}, "Truncated save"},
        {{'K', 'A', 'V', 'L', 'S'}, "Truncated save"},
        {{'X', 'A', 'V'}, "Not a Kavel port save"},
        {{'K', 'A', 'V', 'L', 'P', 'A', 'C', 'K', 1, 0, 0}, "Truncated save"},
        {{'K', 'A', 'V', 'L', 'P', 'A', 'C', 'K', 1, 0, 0, 0, 40, 0}, "Truncated save"},
        {std::vector<uint8_t>(plain.begin(), plain.begin() + 27), "Truncated save"},
        {std::vector<uint8_t>(plain.begin(), plain.begin() + 11), "Truncated save"},
        {with(8, {0, 0, 0, 0}), "Unsupported save version"},
        {with(8, {uint8_t(kSaveFormatVersion + 1), 0, 0, 0}), "Unsupported save version"},
        {with(12, {1}), "Invalid save payload length"},
        {std::vector<uint8_t>(plain.begin(), plain.end() - 1), "Invalid save payload length"},
        {with(plain.size() - 1, {uint8_t(plain.back() ^ 1)}), "Save checksum mismatch"},
        {with(20, {uint8_t(plain[20] ^ 0x80)}), "Save checksum mismatch"},
        {plainFile(longer), "Trailing save data"},
        {packedFile(plain, plain.size(), 2), "Unsupported save compression version"},
        {packedFile(plain, 27), "Invalid uncompressed save size"},
        {packedFile(plain, kSaveMaxBytes + 1), "Invalid uncompressed save size"},
        {packedFile(plain, plain.size() + 1), "Invalid compressed save data"},
        {packedFile(plain, plain.size() - 1), "Invalid compressed save data"},
        {packedFile(plain, kSaveMaxBytes), "Invalid compressed save data"},
        {extra, "Invalid compressed save data"},
        {cut, "Invalid compressed save data"},
        {packedFile(with(0, {'X'}), plain.size()), "Not a Kavel port save"},
    };
    for (const auto& [bytes, message] : cases) {
        EXPECT_EQ(decodeFailure(bytes), message) << bytes.size() << " bytes";
    }
    // Every payload byte is covered by the checksum.
    for (size_t at = 28; at < plain.size(); at += 97) {
        // A step of FNV-1a can be undone for a known byte, so a single changed byte always changes
        // the sum; the steps of 97 sample the payload without trying every position.
        EXPECT_EQ(decodeFailure(with(at, {uint8_t(plain[at] ^ 0x10)})), "Save checksum mismatch") << at;
    }
    SaveData out;
    std::string error;
    EXPECT_FALSE(decodeSave(plain.data(), size_t{kSaveMaxBytes + 1}, out, error)); // never read
    EXPECT_EQ(error, "Save exceeds 1 GiB limit");
}

// A save whose only object holds `statements` blocks of twelve statements each: every statement
// its own (distinct lines), or all of them one shared statement and its children.
SaveData statementSave(uint32_t statements, bool equal) {
    SaveData save = defaultSave();
    ContentObject object;
    auto list = std::make_shared<TextNodeList>();
    const auto block = [](uint64_t line) {
        TextNode node;
        node.kind = TextNode::kBlock;
        node.line = line;
        for (uint64_t i = 0; i < 12; ++i) {
            TextNode child;
            // Twelve children fit below 16, so no two blocks share a child line: block 1 uses 16
            // to 27 and block 2 starts at 32.
            child.line = line * 16 + i;
            node.children.push_back(std::move(child));
        }
        return node;
    };
    list->reserve(statements);
    list->push_back(block(0));
    for (uint32_t i = 1; i < statements; ++i) {
        if (equal) {
            // Adds another handle to the first block, not a copy, so memory holds one block
            // however long the list is.
            list->pushHandle(list->handle(0));
        } else {
            list->push_back(block(i));
        }
    }
    object.properties = list;
    save.levels["A/B.3DG"].world.objects.push_back(std::move(object));
    return save;
}

// A decode is bounded by the ceiling, not by a multiple of the file: 50,000 distinct blocks of
// 56-byte statements take about 36 MB stored and over three times that read, and decode in both
// forms, as the same blocks when equal do, read as one shared block.
TEST(SaveContainer, DistinctAndEqualStatementsDecodeInBothForms) {
    for (const bool equal : {true, false}) {
        std::vector<uint8_t> plain = encoded(statementSave(50'000, equal));
        // The bound holds for equal blocks too: storing writes each block out in full, and the
        // sharing is found again on reading.
        ASSERT_GT(plain.size(), 36'000'000u);
        std::vector<uint8_t> packed = plain;
        std::string error;
        ASSERT_TRUE(packSave(packed, error)) << error;
        for (const std::vector<uint8_t>* file : {&plain, &packed}) {
            SaveData out;
            ASSERT_TRUE(decodeSave(*file, out, error)) << error;
            const TextNodeList& list = *out.levels.at("A/B.3DG").world.objects.at(0).properties;
            ASSERT_EQ(list.size(), 50'000u);
            EXPECT_EQ(list.handle(0) == list.handle(49'999), equal);
            EXPECT_EQ(list[49'999].children[11].line, equal ? 11u : 49'999u * 16 + 11);
        }
    }
}

// A save of about half a megabyte.
SaveData largeSave() {
    SaveData save = defaultSave();
    for (uint32_t i = 0; i < 6000; ++i) {
        RenderChannelState channel;
        channel.owner = i * 7919u;
        channel.bankName = "BANK" + std::to_string(i % 37);
        channel.sequence = i;
        save.levels["A/B.3DG"].render.channels.push_back(channel);
    }
    return save;
}

// The zlib wrapper around the deflate data (two header bytes, the Adler-32 behind) is accepted
// exactly when zlib's own reader accepts it, on small and large saves alike; a byte after the
// stream is refused as before.
TEST(SaveContainer, PackedWrapperIsJudgedAsZlibJudgesIt) {
    // Sets the two wrapper bytes at offset 20, right behind the pack header, and fills the low
    // bits of the second so that both, read as one big-endian number, divide by 31, as zlib
    // demands. For 0x78 and 0x00 the number 30720 leaves 30, so 1 is added: 0x78 0x01. For 0x78
    // and 0x20 nothing is left over and nothing is added.
    const auto withCheckBits = [](std::vector<uint8_t> file, uint8_t cmf, uint8_t flagBits) {
        const unsigned rest = (cmf * 256u + flagBits) % 31u;
        file[20] = cmf;
        file[21] = uint8_t(flagBits + (rest == 0 ? 0 : 31 - rest));
        return file;
    };
    for (const SaveData& save : {defaultSave(), largeSave()}) {
        const std::vector<uint8_t> plain = encoded(save);
        const std::vector<uint8_t> good = packedFile(plain, plain.size());
        SCOPED_TRACE(plain.size());
        std::vector<std::vector<uint8_t>> files = {
            good,
            withCheckBits(good, 0x78, 0x00), // another compression level noted
            withCheckBits(good, 0x78, 0xc0),
            withCheckBits(good, 0x48, 0x00), // a smaller window noted
            withCheckBits(good, 0x88, 0x00), // a window beyond 32 KiB
            withCheckBits(good, 0x79, 0x00), // not deflate
            withCheckBits(good, 0x78, 0x20), // a preset dictionary
            std::vector<uint8_t>(good.begin(), good.begin() + 21),
        };
        std::vector<uint8_t> wrongCheckBits = good;
        wrongCheckBits[21] ^= 1;
        files.push_back(wrongCheckBits);
        // The last four bytes are the Adler-32. Each is changed in turn, and the file is also cut
        // short by one to four bytes.
        for (size_t back = 1; back <= 4; ++back) {
            std::vector<uint8_t> file = good;
            file[file.size() - back] ^= 0x40;
            files.push_back(file);
            files.emplace_back(good.begin(), good.end() - std::ptrdiff_t(back));
        }
        std::vector<uint8_t> longer = good;
        longer.push_back(0);
        files.push_back(longer);

        for (size_t i = 0; i < files.size(); ++i) {
            const std::vector<uint8_t>& file = files[i];
            std::vector<uint8_t> inflated(plain.size());
            uLongf size = inflated.size();
            // Goes in as the bytes on offer and comes out as the bytes used, which tells a stream
            // followed by more data from one that ends the file.
            uLong consumed = uLong(file.size() - 20);
            // Accepted: the whole stream, nothing after it, and the announced size.
            const bool zlibAccepts = uncompress2(inflated.data(), &size, file.data() + 20, &consumed) == Z_OK &&
                                     size == plain.size() && consumed == file.size() - 20;
            SaveData out;
            std::string error;
            EXPECT_EQ(decodeSave(file, out, error), zlibAccepts) << "case " << i << ": " << error;
            if (!zlibAccepts) {
                EXPECT_EQ(error, "Invalid compressed save data") << "case " << i;
            }
        }
    }
}

TEST(SaveContainer, ValidationOnBothSides) {
    const auto level = [](const std::function<void(WorldCheckpoint&)>& edit) {
        SavedLevel saved;
        edit(saved.world);
        return saved;
    };
    // The world that the accepted restart case uses: one actor, one object, the actor alive. Most
    // refused restart cases start from it and spoil a single point, such as the fingerprint or the
    // living player.
    const auto alivePlayer = [](WorldCheckpoint& w) {
        w.actors.resize(1);
        w.objects.resize(1);
        w.actors[0].alive = true;
    };
    struct Case {
        const char* name;
        std::function<void(SaveData&)> edit;
        const char* message; // null: accepted
    };
    const std::vector<Case> cases = {
        {"absent current level", [](SaveData& s) { s.currentLevel = "A/C.3DG"; }, "Invalid saved current level"},
        {"bad current path", [](SaveData& s) { s.currentLevel = "../B.3DG"; }, "Invalid saved current level"},
        {"257 levels",
         [](SaveData& s) {
             // With the level of defaultSave this makes 257, one over the limit; the next case
             // adds 255 and lands on 256, which is accepted.
             for (int i = 0; i < 256; ++i) {
                 s.levels["L/" + std::to_string(i) + ".3DG"] = SavedLevel{};
             }
         },
         "Invalid saved current level"},
        {"256 levels",
         [](SaveData& s) {
             for (int i = 0; i < 255; ++i) {
                 s.levels["L/" + std::to_string(i) + ".3DG"] = SavedLevel{};
             }
         },
         nullptr},
        {"bad level key", [](SaveData& s) { s.levels["A//B.3DG"] = SavedLevel{}; }, "Invalid saved level path"},
        {"level ending a level", [&](SaveData& s) { s.levels["A/B.3DG"] = level([](WorldCheckpoint& w) { w.pendingTransition = LevelTransition{0, "*END", 0}; }); }, nullptr},
        {"sub-folder lower-case target", [&](SaveData& s) { s.levels["A/B.3DG"] = level([](WorldCheckpoint& w) { w.pendingTransition = LevelTransition{0, "cave/t2/x.3dg", 0}; }); }, nullptr},
        {"bad target", [&](SaveData& s) { s.levels["A/B.3DG"] = level([](WorldCheckpoint& w) { w.pendingTransition = LevelTransition{0, "A/B.3DGS", 0}; }); }, "Invalid saved transition path"},
        {"empty target", [&](SaveData& s) { s.levels["A/B.3DG"] = level([](WorldCheckpoint& w) { w.pendingTransition = LevelTransition{}; }); }, "Invalid saved transition path"},
        {"missile target", [&](SaveData& s) { s.levels["A/B.3DG"] = level([](WorldCheckpoint& w) { w.projectiles.resize(1); w.projectiles[0].targetActor = 0; }); }, "Invalid missile target reference"},
        {"restart", [&](SaveData& s) { s.levels["A/B.3DG"] = level(alivePlayer); s.restartCheckpoint = level(alivePlayer); }, nullptr},
        {"restart of another level", [&](SaveData& s) { s.levels["A/B.3DG"] = level(alivePlayer); s.restartCheckpoint = level([&](WorldCheckpoint& w) { alivePlayer(w); w.contentFingerprint = 5; }); }, "Invalid restart checkpoint"},
        {"restart with a dead player", [&](SaveData& s) { s.levels["A/B.3DG"] = level(alivePlayer); s.restartCheckpoint = level([&](WorldCheckpoint& w) { alivePlayer(w); w.actors[0].alive = false; }); }, "Invalid restart checkpoint"},
        {"restart without player", [&](SaveData& s) { s.restartCheckpoint = level([](WorldCheckpoint&) {}); }, "Invalid restart checkpoint"},
        {"restart in transition", [&](SaveData& s) { s.levels["A/B.3DG"] = level(alivePlayer); s.restartCheckpoint = level([&](WorldCheckpoint& w) { alivePlayer(w); w.pendingTransition = LevelTransition{0, "*", 0}; }); }, "Invalid restart checkpoint"},
    };
    for (const Case& c : cases) {
        SaveData save = defaultSave();
        c.edit(save);
        if (c.message == nullptr) {
            SaveData back;
            std::string error;
            EXPECT_TRUE(decodeSave(encoded(save), back, error)) << c.name << ": " << error;
            EXPECT_EQ(back.levels.size(), save.levels.size()) << c.name;
            continue;
        }
        EXPECT_EQ(encodeFailure(save), c.message) << c.name;
        // The same data written around the check is refused when read.
        SaveArchive archive = SaveArchive::writer();
        try {
            transferSaveData(archive, save);
        } catch (const Failure& failure) {
            ADD_FAILURE() << c.name << ": " << failure.what();
            continue;
        }
        // Header and checksum match here, so the refusal comes from the check of the data itself.
        EXPECT_EQ(decodeFailure(plainFile(archive.output)), c.message) << c.name;
    }
}

TEST(SaveContainer, OlderVersionsDecode) {
    SaveData save = defaultSave();
    for (uint32_t version = 1; version <= kSaveVersion; ++version) {
        // The payload is written in the same version that the header states below, so the two
        // agree as they would in a file of that age.
        SaveArchive archive = openVersionedWriter(version);
        transferSaveData(archive, save);
        SaveData out;
        std::string error;
        EXPECT_TRUE(decodeSave(plainFile(archive.output, version), out, error)) << version << ": " << error;
        EXPECT_EQ(out.currentLevel, "A/B.3DG") << version;
    }
    // Before version 4 a save has no restart checkpoint.
    save.levels["A/B.3DG"].world.actors.resize(1);
    save.levels["A/B.3DG"].world.objects.resize(1);
    save.levels["A/B.3DG"].world.actors[0].alive = true;
    // A copy of the level itself, so the fingerprint and the living player satisfy the restart
    // checks.
    save.restartCheckpoint = save.levels["A/B.3DG"];
    for (const uint32_t version : {3u, 4u}) {
        SaveArchive archive = openVersionedWriter(version);
        transferSaveData(archive, save);
        SaveData out;
        std::string error;
        ASSERT_TRUE(decodeSave(plainFile(archive.output, version), out, error)) << error;
        // The version 3 writer leaves the checkpoint out without failing, so the loss shows only
        // after decoding.
        EXPECT_EQ(out.restartCheckpoint.has_value(), version == 4);
    }
}

TEST(SaveContainer, FilesAreWrittenWholeAndReadBack) {
    TempFolder temp;
    const std::string path = (temp.root / "slot1.kvs").string();
    SaveData save = defaultSave();
    std::string error;
    ASSERT_TRUE(writeSaveFile(path, std::as_const(save), error)) << error;
    std::vector<uint8_t> packed;
    ASSERT_TRUE(encodeAndPackSave(save, packed, error));
    EXPECT_EQ(readBytes(path), packed);
    SaveData out;
    ASSERT_TRUE(readSaveFile(path, out, error)) << error;
    EXPECT_EQ(out.currentLevel, "A/B.3DG");

    // This path is not among the levels, so encoding fails; the file written before has to survive
    // the failed attempt.
    save.currentLevel = "X/Y.3DG";
    EXPECT_FALSE(writeSaveFile(path, save, error));
    EXPECT_EQ(error, "Invalid saved current level");
    EXPECT_EQ(readBytes(path), packed);

    // One object goes through every failed read below, and the last check finds its current level
    // still empty.
    SaveData kept;
    EXPECT_FALSE(readSaveFile((temp.root / "none.kvs").string(), kept, error));
    EXPECT_EQ(error, "Cannot open save file");
    writeBytes(temp.root / "empty.kvs", {});
    EXPECT_FALSE(readSaveFile((temp.root / "empty.kvs").string(), kept, error));
    EXPECT_EQ(error, "Truncated save");
    EXPECT_FALSE(readSaveFile(temp.root.string(), kept, error));
    EXPECT_EQ(error, "Cannot open save file");
    // A pipe is refused at once, never waited on; a file larger than any save is never read.
    ASSERT_EQ(::mkfifo((temp.root / "pipe.kvs").c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer appears, and none does here.
    EXPECT_FALSE(readSaveFile((temp.root / "pipe.kvs").string(), kept, error));
    EXPECT_EQ(error, "Cannot open save file");
    const std::filesystem::path big = temp.root / "big.kvs";
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    // Sets the length one byte over the limit without writing a gigabyte of data.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSaveMaxBytes) + 1), 0);
    ::close(fd);
    EXPECT_FALSE(readSaveFile(big.string(), kept, error));
    EXPECT_EQ(error, "Invalid save file size");
    EXPECT_TRUE(kept.currentLevel.empty());
}

} // namespace
} // namespace kavel
