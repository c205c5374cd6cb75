// Decodes from several threads at once give what the same decodes give one after the other: good,
// damaged, cut and regrowing files, of a level's size and larger. The codec shares nothing between
// calls and starts no thread of its own.

#include "persist/save/save_container.h"

#include "process_threads.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kavel {
namespace {

struct Outcome {
    bool ok = false;
    std::string error;
    std::vector<uint8_t> reencoded; // the plain form of what came back

    bool operator==(const Outcome&) const = default;
};

Outcome decode(const std::vector<uint8_t>& file) {
    Outcome outcome;
    SaveData save;
    outcome.ok = decodeSave(file, save, outcome.error);
    if (outcome.ok) {
        EXPECT_TRUE(encodeSave(std::as_const(save), outcome.reencoded, outcome.error));
    }
    return outcome;
}

// A save of many render channels: 8,000 make about half a megabyte.
std::vector<uint8_t> plainSave(uint32_t channels) {
    SaveData save;
    save.currentLevel = "A/B.3DG";
    SavedLevel& level = save.levels["A/B.3DG"];
    level.render.objectCount = channels;
    for (uint32_t i = 0; i < channels; ++i) {
        RenderChannelState channel;
        channel.owner = i * 7919u;
        channel.shadow = i % 2;
        channel.bankName = "BANK" + std::to_string(i % 37);
        channel.sequence = i;
        channel.finalToken = i * 31u;
        channel.actorValue = i ^ 0x5555u;
        level.render.channels.push_back(channel);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(encodeSave(std::as_const(save), bytes, error)) << error;
    return bytes;
}

std::vector<uint8_t> packed(const std::vector<uint8_t>& plain, uint64_t announced) {
    uLongf size = compressBound(uLong(plain.size()));
    std::vector<uint8_t> file(20 + size);
    EXPECT_EQ(compress2(file.data() + 20, &size, plain.data(), uLong(plain.size()), 1), Z_OK);
    file.resize(20 + size);
    const char header[] = "KAVLPACK\x01\x00\x00\x00";
    std::copy(header, header + 12, file.begin());
    for (unsigned i = 0; i < 8; ++i) {
        file[12 + i] = uint8_t(announced >> (8 * i));
    }
    return file;
}

std::vector<uint8_t> flipped(std::vector<uint8_t> bytes, size_t at) {
    bytes.at(at) ^= 0x20;
    return bytes;
}

void expectConcurrentDecodesMatchSequentialOnes(const std::vector<uint8_t>& plain) {
    std::vector<uint8_t> cut = packed(plain, plain.size());
    cut.pop_back();
    std::vector<uint8_t> badAdler = packed(plain, plain.size());
    badAdler.back() ^= 1;
    std::vector<uint8_t> foreignBadAdler = packed(flipped(plain, 0), plain.size());
    foreignBadAdler.back() ^= 1;

    struct Case {
        std::vector<uint8_t> file;
        std::string error; // empty: decodes
    };
    const std::vector<Case> cases = {
        {plain, ""},
        {packed(plain, plain.size()), ""},
        {flipped(plain, plain.size() / 2), "Save checksum mismatch"},
        {packed(flipped(plain, plain.size() - 1), plain.size()), "Save checksum mismatch"},
        {std::vector<uint8_t>(plain.begin(), plain.end() - 1), "Invalid save payload length"},
        {cut, "Invalid compressed save data"},
        {badAdler, "Invalid compressed save data"},
        {packed(flipped(plain, 0), plain.size()), "Not a Kavel port save"},
        // The wrapper's check comes before the plain header's.
        {foreignBadAdler, "Invalid compressed save data"},
        // Announced larger than the stream: the buffer is the announced size and stays short.
        {packed(plain, plain.size() * 2), "Invalid compressed save data"},
        // Announced beyond what the input can inflate to: the buffer regrows, step by step.
        {packed(plain, 200u << 20), "Invalid compressed save data"},
    };

    std::vector<Outcome> sequential;
    for (const Case& c : cases) {
        sequential.push_back(decode(c.file));
        EXPECT_EQ(sequential.back().ok, c.error.empty()) << sequential.back().error;
        if (!c.error.empty()) {
            EXPECT_EQ(sequential.back().error, c.error);
        } else {
            EXPECT_EQ(sequential.back().reencoded, plain);
        }
    }

    constexpr int kThreads = 4;
    constexpr int kRounds = 6;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = 0; i < cases.size(); ++i) {
                    // Each thread walks the cases from another start, so different files overlap.
                    const size_t at = (i + size_t(t) * 3) % cases.size();
                    if (!(decode(cases[at].file) == sequential[at])) {
                        ++mismatches;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(SaveContainerThreads, ConcurrentDecodesMatchSequentialOnes) {
    const std::vector<uint8_t> levelSized = plainSave(1500);
    ASSERT_GT(levelSized.size(), size_t{64} << 10);
    ASSERT_LT(levelSized.size(), size_t{200} << 10);
    expectConcurrentDecodesMatchSequentialOnes(levelSized);
    const std::vector<uint8_t> large = plainSave(8000);
    ASSERT_GT(large.size(), size_t{400} << 10);
    expectConcurrentDecodesMatchSequentialOnes(large);
}

// Every sum is made on the decoding thread: no decode leaves a thread behind.
TEST(SaveContainerThreads, DecodesStartNoThread) {
    const std::vector<uint8_t> plain = plainSave(8000);
    const size_t before = test::baselineThreadCount();
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(decode(plain).ok);
        EXPECT_TRUE(decode(packed(plain, plain.size())).ok);
    }
    EXPECT_EQ(test::processThreadCount(), before);
}

} // namespace
} // namespace kavel
