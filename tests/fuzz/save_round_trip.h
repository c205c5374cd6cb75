#pragma once

// The round trip a player's save takes, for the targets whose worlds the game built and played on:
// written as the game writes its files, read back, restored into a freshly loaded world of its
// level, and that world's capture written again to the same plain form. Any refusal on the way is
// a save the game would report written and then fail to load: the target stops, after naming the
// step and its message on stderr so that a crash report says which refused.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "persist/checkpoint/world_checkpoint.h"
#include "persist/save/save_container.h"
#include "world/game_world.h"

namespace kavel::fuzzsave {

[[noreturn]] inline void refused(const char* step, const std::string& error) {
    std::fprintf(stderr, "a world the game played on: %s refused: %s\n", step, error.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

// The plain form of what encodeAndPackSave wrote, which is either form.
inline std::vector<uint8_t> plainFormOf(std::vector<uint8_t> bytes) {
    if (bytes.size() < kPackHeaderBytes || std::memcmp(bytes.data(), "KAVLPACK", 8) != 0) {
        return bytes;
    }
    uint64_t announced = 0;
    for (unsigned i = 0; i < 8; ++i) {
        announced |= uint64_t{bytes[12 + i]} << (8 * i);
    }
    std::vector<uint8_t> plain(static_cast<size_t>(announced));
    uLongf length = static_cast<uLongf>(announced);
    if (uncompress(plain.data(), &length, bytes.data() + kPackHeaderBytes,
                   static_cast<uLong>(bytes.size() - kPackHeaderBytes)) != Z_OK ||
        length != announced) {
        refused("the written file's unpacking", "it does not inflate to its announced size");
    }
    return plain;
}

// The save of one level holding `world`, as a game save stores it.
inline SaveData saveOf(const std::string& levelPath, WorldCheckpoint world) {
    SaveData save;
    save.currentLevel = levelPath;
    save.levels[levelPath].world = std::move(world);
    return save;
}

// Writes the save through the game's file writer and reads it back. `error` holds the writer's
// refusal when it refused (the caller decides whether that refusal is the game's answer); a read
// refused of what the writer wrote stops the target. The writer refuses a save by what it counts
// the decode will build, so its count must be the decode's, byte for byte: a charge it misses
// would let it write a save that no load can pay for. Returns the plain form, empty when refused.
inline std::vector<uint8_t> writeAndReadBack(const SaveData& save, SaveData& back, std::string& error) {
    std::vector<uint8_t> written;
    SaveDecodeCharge writerCharge;
    if (!encodeAndPackSaveWithin(save, kSaveDecodeCeiling, written, writerCharge, error)) {
        return {};
    }
    std::string readError;
    SaveDecodeCharge readCharge;
    if (!decodeSaveWithin(written, kSaveDecodeCeiling, back, readCharge, readError)) {
        refused("decoding what the writer wrote", readError);
    }
    if (writerCharge.charged != readCharge.charged || writerCharge.budget != readCharge.budget) {
        refused("counting what decoding the written save builds",
                "the writer charged " + std::to_string(writerCharge.charged) + " of " +
                    std::to_string(writerCharge.budget) + ", the decode " + std::to_string(readCharge.charged) +
                    " of " + std::to_string(readCharge.budget));
    }
    return plainFormOf(std::move(written));
}

// Restores the read-back save's current level into `fresh`, a world of that level just loaded,
// and writes that world's capture again: the plain form must be the first one, byte for byte.
// `tookAnother`: `fresh` already took an earlier save of the same input in place of a second load.
// A restore reads the level's velocity bound again from where the world's bodies stand, which that
// earlier save may have moved far out, while a player's load has the bound its load gave: the
// save is judged by that rule first, or the reused world would take what a load refuses.
inline void restoreAndCompare(GameWorld& fresh, const SaveData& back, const std::vector<uint8_t>& plain,
                              bool tookAnother) {
    const WorldCheckpoint& stored = back.levels.at(back.currentLevel).world;
    std::string error;
    if (tookAnother && !fresh.judgeCheckpoint(stored, error)) {
        refused("a fresh load's judgement of what the writer wrote", error);
    }
    if (!fresh.restoreCheckpoint(stored, error)) {
        refused("restoring what the writer wrote", error);
    }
    SaveData again = saveOf(back.currentLevel, fresh.captureCheckpoint());
    // The saving zone's status line belongs to the save in progress, which a restore ends.
    std::string& statusText = again.levels.at(back.currentLevel).world.statusText;
    if (statusText.empty()) {
        statusText = stored.statusText;
    }
    std::vector<uint8_t> rewritten;
    if (!encodeSave(std::as_const(again), rewritten, error)) {
        refused("writing the restored world", error);
    }
    if (rewritten != plain) {
        const auto [at, unused] = std::mismatch(plain.begin(), plain.end(), rewritten.begin(), rewritten.end());
        refused("comparing the restored world's save",
                "its plain form differs at byte " + std::to_string(at - plain.begin()) + " of " +
                    std::to_string(plain.size()) + " (" + std::to_string(rewritten.size()) + " written again)");
    }
}

} // namespace kavel::fuzzsave
