/*
 * Checks a recorded demonstration and plays it back against elapsed time. readDemoFile accepts a
 * recording whole or not at all, so a cursor given its records can rely on finite positions and on
 * times that do not go down. DemoCursor::advance then releases records as its clock reaches them,
 * folding several into one step when they fall due together.
 */
#include "app/model/demo_record.h"

#include "content/byte_reader.h"

#include <bit>
#include <cmath>

namespace kavel {

int demoWeaponSlot(uint32_t flags) {
    const uint32_t bits = flags & kDemoWeaponMask;
    if (bits == 0) {
        return -1;
    }
    // With only bit 18 set this gives 18 - 16 = slot 2.
    return std::countr_zero(bits) - static_cast<int>(kDemoWeaponShift);
}

bool readDemoFile(std::span<const uint8_t> bytes, std::vector<DemoRecord>& out, std::string& error) {
    ByteReader reader(bytes);
    uint32_t count = 0;
    if (!reader.readU32(count)) {
        error = kDemoTruncatedHeader;
        return false;
    }
    // In 64 bits: in 32, a count of 0x0CCCCCCD times 20 wraps to 4 and would pass.
    if (count == 0 || static_cast<uint64_t>(count) * kDemoRecordBytes != reader.remaining()) {
        error = kDemoInvalidCount;
        return false;
    }
    std::vector<DemoRecord> records;
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        DemoRecord record;
        // The size check above guarantees every read.
        reader.readU32(record.time);
        reader.readU32(record.flags);
        reader.readF32(record.x);
        reader.readF32(record.y);
        reader.readU32(record.direction);
        if (!std::isfinite(record.x) || !std::isfinite(record.y) || record.direction >= kDemoDirectionCount ||
            (!records.empty() && record.time < records.back().time)) {
            error = kDemoInvalidRecord;
            return false;
        }
        records.push_back(record);
    }
    out = std::move(records);
    error.clear();
    return true;
}

DemoStep DemoCursor::advance(double ms) {
    DemoStep step;
    if (records.empty() || ended) {
        step.record = current;
        step.started = started;
        step.ended = true;
        return step;
    }
    if (!std::isfinite(ms) || ms < 0.0) {
        ms = 0.0;
    }
    elapsedMs += ms;
    // If the first record has time 500 and 20 ms have passed, records up to 520 are due. The first
    // one is due at once, even for a step of 0.
    const double due = static_cast<double>(records.front().time) + elapsedMs;
    while (nextIndex < records.size() && static_cast<double>(records[nextIndex].time) <= due) {
        current = records[nextIndex];
        ++nextIndex;
        started = true;
        step.flags = current.flags;
        const int slot = demoWeaponSlot(current.flags);
        // A weapon choice survives later records of the same step that carry none, while
        // step.flags keeps only the last record's flags.
        if (slot >= 0) {
            step.weapon = slot;
            step.hasWeapon = true;
        }
        if ((current.flags & kDemoFlagEnd) != 0) {
            ended = true;
            break;
        }
    }
    if (nextIndex >= records.size()) {
        ended = true;
    }
    step.record = current;
    step.started = started;
    step.ended = ended;
    return step;
}

} // namespace kavel
