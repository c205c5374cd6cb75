/*
 * Checks how an AVI movie with IV50 video becomes an index of frame and audio byte ranges, and
 * which faults make loading refuse it. The tests start from one small valid movie, alter it as a
 * movie description, as a chunk tree or as raw bytes, write the result to a temporary file and
 * load it from there. Of the two tables, one expects a set message and an emptied object, the
 * other a movie that still loads with the expected counts. The remaining tests pin the limits, the
 * exact offsets, direct reads and the chunk walk.
 */
#include "import/intro/intro_video.h"
#include "writers/avi_writer.h"
#include "writers/byte_writer.h"
#include "writers/iv50_writer.h"

#include "intro_test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kavel {
namespace {

using Bytes = std::vector<uint8_t>;

// Three small distinct intra frames with three audio packets, one of them empty.
AviMovie baseMovie() {
    AviMovie movie;
    movie.video.width = 32;
    movie.video.height = 16;
    movie.audio = AviAudioStream{};
    for (uint8_t i = 0; i < 3; ++i) {
        // The frames differ in one value, 40, 100 and 160, so an index that swaps two of them
        // shows up in the byte comparison.
        movie.frames.push_back(writeIv50IntraFrame(flatIv50Frame(32, 16, static_cast<uint8_t>(40 + 60 * i), 128, 128)));
    }
    movie.frames[1].push_back(0xAB); // an odd size: padded in the file
    // A 16-bit stereo sample takes 4 bytes, so 4, 0 and 8 are whole samples. The fault table cuts
    // the last packet to 6 to leave half a sample.
    movie.audioPackets = {Bytes{1, 2, 3, 4}, Bytes{}, Bytes{5, 6, 7, 8, 9, 10, 11, 12}};
    return movie;
}

// Overwrites four bytes in little-endian order, as RIFF stores its sizes. The bytes must already
// exist: the vector is not grown.
void putU32(Bytes& bytes, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// The outcome of one load. The video is kept on failure too, so a test can check what a refused
// file leaves behind.
struct Loaded {
    bool ok = false;
    std::string error;
    IntroVideo video;
};

// Goes through a real file because loadFile takes a path. Calls within one test reuse the same
// name, so a later call replaces the file an earlier result was loaded from.
Loaded load(const Bytes& file) {
    Loaded l;
    l.ok = l.video.loadFile(introtest::writeTempFile("intro.avi", file), l.error);
    return l;
}

// The state expected both after a refused load and after assigning an empty video: no open file or
// reader, no path, and no index entries left from a parse that got part of the way.
void expectEmpty(const IntroVideo& v) {
    EXPECT_FALSE(v.readAhead);
    EXPECT_FALSE(v.file);
    EXPECT_TRUE(v.path.empty());
    EXPECT_TRUE(v.frames.empty());
    EXPECT_TRUE(v.audioChunks.empty());
    EXPECT_EQ(v.width, 0u);
    EXPECT_EQ(v.audioRate, 0u);
}

// Finds the stream list number n, counting from 0 and passing over other children of the header
// list. The result refers into the tree, so adding to or removing from the header's children can
// invalidate it. The tree must have an hdrl list; too few streams throw.
AviNode& strl(AviNode& root, size_t n) {
    AviNode* header = findAviList(root, "hdrl");
    size_t seen = 0;
    for (AviNode& child : header->children) {
        // The type is tested first, so the count moves on for stream lists alone.
        if (child.type == "strl" && seen++ == n) {
            return child;
        }
    }
    throw std::logic_error("no such stream list");
}

// Applies one fault at a time to a movie that otherwise loads, and expects the exact message and
// an empty object. A case that trips an earlier check than the one it is meant for fails on the
// message.
TEST(IntroVideo, EveryStructuralFaultHasItsMessage) {
    using MovieEdit = std::function<void(AviMovie&)>;
    using TreeEdit = std::function<void(AviNode&)>;
    using BytesEdit = std::function<void(Bytes&)>;
    // A case edits the movie at the stage where its fault can be expressed: the movie for stream
    // fields and packets, the tree for chunks that are missing, repeated or mis-sized, the bytes
    // for sizes and cuts in the finished file. Stages left null are skipped.
    struct Case {
        const char* name;
        const char* message;
        MovieEdit movie = nullptr;
        TreeEdit tree = nullptr;
        BytesEdit bytes = nullptr;
    };
    // The RIFF size at offset 4 counts what follows the first 8 bytes. For a file of n bytes n - 8
    // is exact, so n - 7 claims one byte too many, while 3 cannot hold even the four-byte form
    // type.
    const Case cases[] = {
        {"11 bytes", "Invalid AVI size", nullptr, nullptr, [](Bytes& b) { b.resize(11); }},
        {"RIFX", "Expected RIFF AVI movie", nullptr, [](AviNode& r) { r.id = "RIFX"; }},
        {"WAVE form", "Expected RIFF AVI movie", nullptr, [](AviNode& r) { r.type = "WAVE"; }},
        {"RIFF size past the end", "Truncated AVI RIFF", nullptr, nullptr,
         [](Bytes& b) { putU32(b, 4, static_cast<uint32_t>(b.size() - 7)); }},
        {"RIFF size below the form", "Truncated AVI RIFF", nullptr, nullptr, [](Bytes& b) { putU32(b, 4, 3); }},
        {"twelve-byte movie", "AVI lacks video or movie data", nullptr, nullptr,
         [](Bytes& b) {
             // Twelve bytes hold the RIFF header and the form type. With the size set to 4 the
             // container itself is valid, so the load gets as far as finding no streams.
             b.resize(12);
             putU32(b, 4, 4);
         }},
        {"no movi", "AVI lacks video or movie data", nullptr,
         [](AviNode& r) { std::erase_if(r.children, [](const AviNode& n) { return n.type == "movi"; }); }},
        {"audio only", "AVI lacks video or movie data", nullptr,
         [](AviNode& r) { strl(r, 0).children[0].data[0] = 'x'; }},
        {"frame count above the frames", "AVI frame count mismatch", [](AviMovie& m) { m.video.length = 4; }},
        {"frame count below the frames", "AVI frame count mismatch", [](AviMovie& m) { m.video.length = 2; }},
        {"no frames", "AVI frame count mismatch", [](AviMovie& m) { m.frames.clear(); }},
        {"header cut short", "Truncated AVI chunk header", nullptr, nullptr,
         [](Bytes& b) {
             // Four bytes are an id without its size field. The RIFF size is raised to cover them,
             // otherwise they would lie outside the container and the cut header would go unseen.
             b.insert(b.end(), {'J', 'U', 'N', 'K'});
             putU32(b, 4, static_cast<uint32_t>(b.size() - 8));
         }},
        {"chunk past its list", "AVI chunk exceeds container", nullptr,
         [](AviNode& r) { findAviList(r, "hdrl")->children[0].sizeField = 200; }},
        {"odd chunk without pad at the end of its list", "Missing AVI alignment byte", nullptr,
         [](AviNode& r) { findAviList(r, "movi")->children.push_back(aviChunk("JUNK", {1, 2, 3})); 
                          // Without the pad the three-byte chunk ends exactly where its list ends,
                          // leaving no room for the alignment byte.
                          findAviList(r, "movi")->children.back().pad = false; }},
        {"short LIST", "Invalid AVI LIST", nullptr, [](AviNode& r) { r.children.push_back(aviChunk("LIST", {1, 2})); }},
        {"short header LIST", "Invalid AVI header list", nullptr,
         [](AviNode& r) { findAviList(r, "hdrl")->children.push_back(aviChunk("LIST", {})); }},
        {"101 streams", "Too many AVI streams", nullptr,
         [](AviNode& r) {
             // A copy, so stream 0 stays a video stream. Changing the first letter of the copy's
             // type makes it neither video nor audio, which keeps the duplicates from failing as a
             // second video stream.
             AviNode text = strl(r, 0);
             text.children[0].data[0] = 't';
             // 99 copies on top of the video and audio streams make 101.
             for (int i = 0; i < 99; ++i) {
                 findAviList(r, "hdrl")->children.push_back(text);
             }
         }},
        {"strh of 47 bytes", "Missing AVI stream header", [](AviMovie& m) { m.video.headerBytes = 47; }},
        {"no strh", "Missing AVI stream header", nullptr,
         [](AviNode& r) { strl(r, 1).children[0].id = "strx"; }},
        {"second video stream", "Invalid AVI video format", nullptr,
         [](AviNode& r) { findAviList(r, "hdrl")->children.push_back(strl(r, 0)); }},
        {"strf of 39 bytes", "Invalid AVI video format", [](AviMovie& m) { m.video.formatBytes = 39; }},
        {"other codec", "Intro requires Indeo5 IV50 video", [](AviMovie& m) { m.video.fourcc = "IV41"; }},
        {"width 2049", "Unsupported AVI dimensions", [](AviMovie& m) { m.video.width = 2049; }},
        {"width 0", "Unsupported AVI dimensions", [](AviMovie& m) { m.video.width = 0; }},
        {"height -240", "Unsupported AVI dimensions",
         [](AviMovie& m) { m.video.height = static_cast<uint32_t>(-240); }},
        {"scale 0", "Invalid AVI frame rate", [](AviMovie& m) { m.video.scale = 0; }},
        {"rate 0", "Invalid AVI frame rate", [](AviMovie& m) { m.video.rate = 0; }},
        {"0.5 frames a second", "Unsupported AVI frame rate",
         [](AviMovie& m) {
             // The frame rate is rate over scale, here 1 / 2 = 0.5, below the one frame a second
             // that AcceptedForms still loads.
             m.video.rate = 1;
             m.video.scale = 2;
         }},
        {"241 frames a second", "Unsupported AVI frame rate", [](AviMovie& m) { m.video.rate = 241; }},
        {"second audio stream", "Invalid AVI audio format", nullptr,
         [](AviNode& r) { findAviList(r, "hdrl")->children.push_back(strl(r, 1)); }},
        {"audio strf of 15 bytes", "Invalid AVI audio format", [](AviMovie& m) { m.audio->formatBytes = 15; }},
        {"8-bit audio", "Intro requires 16-bit PCM audio", [](AviMovie& m) { m.audio->bits = 8; }},
        {"float audio", "Intro requires 16-bit PCM audio", [](AviMovie& m) { m.audio->formatTag = 3; }},
        {"three channels", "Intro requires 16-bit PCM audio", [](AviMovie& m) { m.audio->channels = 3; }},
        {"7999 Hz", "Intro requires 16-bit PCM audio", [](AviMovie& m) { m.audio->rate = 7999; }},
        {"96001 Hz", "Intro requires 16-bit PCM audio", [](AviMovie& m) { m.audio->rate = 96001; }},
        {"block alignment", "Invalid AVI PCM alignment", [](AviMovie& m) { m.audio->blockAlign = 2; }},
        {"byte rate", "Invalid AVI PCM alignment", [](AviMovie& m) { m.audio->bytesPerSecond = 22050 * 4 + 1; }},
        {"nesting 9", "AVI nesting exceeds limit", [](AviMovie& m) { m.nesting = 9; }},
        {"short movie LIST", "Invalid AVI movie list", nullptr,
         [](AviNode& r) { findAviList(r, "movi")->children.push_back(aviChunk("LIST", {0})); }},
        {"inter frame", "Intro supports only independent Indeo5 INTRA frames",
         [](AviMovie& m) { m.frames[2][0] = 0x3F; }},
        {"empty frame", "Intro supports only independent Indeo5 INTRA frames",
         [](AviMovie& m) { m.frames[1].clear(); }},
        {"frame type db", "Intro supports only independent Indeo5 INTRA frames",
         [](AviMovie& m) {
             // The db suffix alone is accepted, as AcceptedForms shows. The zeroed first byte is
             // what must be refused, so db chunks get the same frame check as dc chunks.
             m.videoSuffix = "db";
             m.frames[0][0] = 0;
         }},
        {"partial stereo sample", "Partial AVI PCM sample", [](AviMovie& m) { m.audioPackets[2].resize(6); }},
    };
    const Bytes good = writeAvi(baseMovie());
    // The unedited movie has to load first, or the cases below could fail for a reason they share.
    // The second load runs only if the first one failed, to print its message.
    ASSERT_TRUE(load(good).ok) << load(good).error;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so edits do not add up.
        AviMovie movie = baseMovie();
        if (c.movie) {
            c.movie(movie);
        }
        AviNode tree = aviTree(movie);
        if (c.tree) {
            c.tree(tree);
        }
        Bytes file = writeAviNode(tree);
        if (c.bytes) {
            c.bytes(file);
        }
        Loaded l = load(file);
        EXPECT_FALSE(l.ok);
        EXPECT_EQ(l.error, c.message);
        expectEmpty(l.video);
    }
}

// Tests the two refusals that concern the file as a whole, using one video object throughout, so a
// load must also work after failed ones.
TEST(IntroVideo, SizeAndOpeningLimits) {
    IntroVideo video;
    std::string error;
    EXPECT_FALSE(video.loadFile(introtest::tempPath("absent.avi").string(), error));
    EXPECT_EQ(error, "Intro AVI unavailable");

    // 256 MiB is the largest movie; one byte more is refused before anything is read.
    const std::string path = introtest::writeTempFile("huge.avi", writeAvi(baseMovie()));
    // Growing the file leaves its RIFF size as written for the small movie. The load at exactly
    // the limit therefore also shows that bytes after the RIFF container are tolerated.
    std::filesystem::resize_file(path, kAviMaxFileBytes + 1);
    EXPECT_FALSE(video.loadFile(path, error));
    EXPECT_EQ(error, "Invalid AVI size");
    std::filesystem::resize_file(path, kAviMaxFileBytes);
    EXPECT_TRUE(video.loadFile(path, error)) << error;
    std::filesystem::remove(path);
}

// Compares the index with the written file byte by byte, so an offset that is off by a header or a
// pad byte is caught.
TEST(IntroVideo, IndexesFramesAndPacketsExactly) {
    const AviMovie movie = baseMovie();
    const Bytes file = writeAvi(movie);
    Loaded l = load(file);
    ASSERT_TRUE(l.ok) << l.error;
    const IntroVideo& v = l.video;
    EXPECT_EQ(v.width, 32u);
    EXPECT_EQ(v.height, 16u);
    EXPECT_EQ(v.framesPerSecond, 15.0);
    EXPECT_EQ(v.audioRate, 22050u);
    EXPECT_EQ(v.audioChannels, 2u);
    EXPECT_EQ(v.audioBits, 16u);
    EXPECT_TRUE(v.readAhead);

    // Offsets count from the start of the file, not from the movi list.
    const auto at = [&](const PcmChunkSpan& s) { return Bytes(file.begin() + static_cast<ptrdiff_t>(s.offset),
                                                              file.begin() + static_cast<ptrdiff_t>(s.offset + s.bytes)); };
    ASSERT_EQ(v.frames.size(), 3u);
    const auto firstChunk = std::search(file.begin(), file.end(), std::begin("00dc"), std::end("00dc") - 1);
    // The span begins at the payload, past the four id bytes and four size bytes.
    EXPECT_EQ(v.frames[0].offset, static_cast<uint64_t>(firstChunk - file.begin()) + 8);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(at(v.frames[i]), movie.frames[i]);
    }
    // Each packet follows its frame's chunk and pad byte; the empty one is kept.
    ASSERT_EQ(v.audioChunks.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(at(v.audioChunks[i]), movie.audioPackets[i]);
        // The span's size leaves the pad out, so it has to be added back. A frame of 51 bytes at
        // offset 100 would put its packet at 100 + 51 + 1 + 8 = 160.
        EXPECT_EQ(v.audioChunks[i].offset, v.frames[i].offset + v.frames[i].bytes + v.frames[i].bytes % 2 + 8);
    }

    // Moving hands everything over; assigning an empty video releases the movie.
    IntroVideo moved = std::move(l.video);
    EXPECT_EQ(moved.frames.size(), 3u);
    EXPECT_TRUE(moved.readAhead);
    moved = IntroVideo{};
    expectEmpty(moved);
}

// The counterpart of the fault table: variations at the edge of what is allowed. Width 2048, 240
// frames a second and nesting 8 sit one step inside faults listed above.
TEST(IntroVideo, AcceptedForms) {
    struct Case {
        const char* name;
        std::function<void(AviMovie&)> edit;
        std::function<void(AviNode&)> tree = nullptr;
        double fps = 15.0;
        size_t audioPackets = 3;
    };
    // The defaults in Case describe the base movie, so entries name just what changes. The wide
    // movie keeps its 32 by 16 frames, so loading does not compare the header's size with the
    // frame data.
    const Case cases[] = {
        {"width 2048", [](AviMovie& m) { m.video.width = 2048; }},
        {"lower-case codec", [](AviMovie& m) { m.video.fourcc = "iv50"; }},
        {"rate 30000 over scale 1001", [](AviMovie& m) {
             // The rate is compared exactly, so the loader has to arrive at the same double as
             // 30000.0 / 1001.0.
             m.video.rate = 30000;
             m.video.scale = 1001;
         }, nullptr, 30000.0 / 1001.0},
        {"240 frames a second", [](AviMovie& m) { m.video.rate = 240; }, nullptr, 240.0},
        {"one frame a second", [](AviMovie& m) { m.video.rate = 1; }, nullptr, 1.0},
        {"db frames", [](AviMovie& m) { m.videoSuffix = "db"; }},
        {"nesting 8", [](AviMovie& m) { m.nesting = 8; }},
        {"no audio", [](AviMovie& m) {
             m.audio.reset();
             m.audioPackets.clear();
         }, nullptr, 15.0, 0},
        {"audio first", [](AviMovie& m) { m.audioFirst = true; }},
        {"mono 8000 Hz", [](AviMovie& m) {
             m.audio->channels = 1;
             m.audio->rate = 8000;
             // Two bytes are one whole mono sample but half a stereo one, so the sample check must
             // follow the channel count.
             m.audioPackets[0].resize(2);
         }},
        {"96000 Hz", [](AviMovie& m) { m.audio->rate = 96000; }},
        {"no JUNK, no index", [](AviMovie& m) {
             m.junk = false;
             m.index = false;
         }},
        {"longer stream formats", [](AviMovie& m) {
             // The fault table refuses 39, 15 and 47 bytes for these fields. Longer ones are taken
             // and the surplus is ignored.
             m.video.formatBytes = 44;
             m.audio->formatBytes = 18;
             m.video.headerBytes = 64;
         }},
        {"other chunks of the video stream and other streams skipped", nullptr, [](AviNode& r) {
             AviNode* movi = findAviList(r, "movi");
             // None of the three added chunks may be counted: one has stream 0 but no frame
             // suffix, one names a stream the movie lacks, and one has no valid stream number.
             movi->children.insert(movi->children.begin(), aviChunk("00pc", {0, 1}));
             movi->children.push_back(aviChunk("02dc", {0}));
             movi->children.push_back(aviChunk("0xwb", {0}));
         }},
        {"a second movi list", nullptr, [](AviNode& r) {
             AviNode* movi = findAviList(r, "movi");
             AviNode second = *movi;
             // Emptied, so the total stays at the three frames the header announces.
             second.children.clear();
             r.children.push_back(second);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AviMovie movie = baseMovie();
        if (c.edit) {
            c.edit(movie);
        }
        AviNode tree = aviTree(movie);
        if (c.tree) {
            c.tree(tree);
        }
        Loaded l = load(writeAviNode(tree));
        ASSERT_TRUE(l.ok) << l.error;
        EXPECT_EQ(l.video.frames.size(), 3u);
        EXPECT_EQ(l.video.framesPerSecond, c.fps);
        EXPECT_EQ(l.video.audioChunks.size(), c.audioPackets);
    }
}

TEST(IntroVideo, FrameAndPacketCountLimits) {
    AviMovie movie = baseMovie();
    // One byte is enough for a frame here: loading accepts 0x1F as the start of an intra frame and
    // does not decode the rest.
    movie.frames.assign(kAviMaxVideoFrames + 1, Bytes{0x1F});
    movie.audio.reset();
    movie.audioPackets.clear();
    movie.index = false;
    Loaded l = load(writeAvi(movie));
    EXPECT_EQ(l.error, "Too many AVI video frames");

    // Now exactly at the limit, which still loads.
    movie.frames.pop_back();
    l = load(writeAvi(movie));
    EXPECT_TRUE(l.ok) << l.error;

    movie = baseMovie();
    // Empty packets count towards the limit as well.
    movie.audioPackets.assign(kAviMaxAudioPackets + 1, Bytes{});
    movie.index = false;
    l = load(writeAvi(movie));
    EXPECT_EQ(l.error, "Too many AVI audio packets");
}

// A read returns the full number of bytes asked for or throws; it does not hand back a short
// result.
TEST(IntroVideo, ReadGivesExactBytesOrThrows) {
    const Bytes file = writeAvi(baseMovie());
    Loaded l = load(file);
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.video.read(0, 12), Bytes(file.begin(), file.begin() + 12));
    EXPECT_EQ(l.video.read(file.size() - 3, 3), Bytes(file.end() - 3, file.end()));
    try {
        // Starts where the previous read did and asks for one byte more than the file has left.
        l.video.read(file.size() - 3, 4);
        ADD_FAILURE() << "read past the end";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Truncated AVI read");
    }
}

// Runs the walker over bytes in memory, without a movie around them.
TEST(IntroVideo, WalkerVisitsChunksAndSkipsPadBytes) {
    ByteWriter w;
    w.text("abcd");
    w.u32(3);
    // Three data bytes and the pad that brings the next header to an even offset.
    w.raw(Bytes{1, 2, 3, 0});
    w.text("efgh");
    w.u32(0);
    const Bytes bytes = w.bytes;
    const AviReader reader = [&](uint64_t offset, uint64_t size) {
        return Bytes(bytes.begin() + static_cast<ptrdiff_t>(offset),
                     bytes.begin() + static_cast<ptrdiff_t>(offset + size));
    };
    std::vector<Chunk> seen;
    walkAviChunks(reader, 0, bytes.size(), [&](const Chunk& c) { seen.push_back(c); });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::string(seen[0].id.data(), 4), "abcd");
    EXPECT_EQ(seen[0].offset, 8u);
    EXPECT_EQ(seen[0].size, 3u);
    EXPECT_EQ(std::string(seen[1].id.data(), 4), "efgh");
    // The first chunk has its header at 0 to 7, data at 8 to 10 and pad at 11. The next header
    // fills 12 to 19, so its empty payload starts at 20, the end of the data, and is still
    // reported.
    EXPECT_EQ(seen[1].offset, 20u);
    EXPECT_EQ(seen[1].size, 0u);
}

} // namespace
} // namespace kavel
