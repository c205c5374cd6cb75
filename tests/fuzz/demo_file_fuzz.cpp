// fuzz-link: kavel_app_model
// sample-world: .3dr
// The demo recording: any bytes parse or fail cleanly with one of the three messages, leaving the
// records alone; a parsed recording then plays through a cursor in steps taken from the input,
// whose index never goes back, which stays ended once ended, and which ends at the latest when
// the clock has passed every record.

#include "app/model/demo_record.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace {

double stepOf(uint8_t b) {
    switch (b) {
    case 0xFF:
        return std::numeric_limits<double>::quiet_NaN();
    case 0xFE:
        return std::numeric_limits<double>::infinity();
    case 0xFD:
        return -std::numeric_limits<double>::infinity();
    case 0xFC:
        return -1.0;
    default:
        return static_cast<double>(b) * 1000.0 / 60.0;
    }
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<kavel::DemoRecord> before{kavel::DemoRecord{1, 2, 3.0f, 4.0f, 5}};
    std::vector<kavel::DemoRecord> records = before;
    std::string error;
    if (!kavel::readDemoFile({data, size}, records, error)) {
        check(records == before);
        check(error == kavel::kDemoTruncatedHeader || error == kavel::kDemoInvalidCount ||
              error == kavel::kDemoInvalidRecord);
        return 0;
    }
    check(error.empty());
    check(!records.empty() && kavel::kDemoHeaderBytes + records.size() * kavel::kDemoRecordBytes == size);

    kavel::DemoCursor cursor;
    cursor.records = std::move(records);
    const size_t count = cursor.records.size();
    size_t input = 0;
    bool wasEnded = false;
    for (size_t i = 0; i < 4 * count + 64; ++i) {
        const uint64_t previous = cursor.nextIndex;
        const double ms = i == 0 ? 0.0 : stepOf(data[input++ % size]);
        const kavel::DemoStep step = cursor.advance(ms);
        check(cursor.nextIndex >= previous && cursor.nextIndex <= count);
        check(step.ended == cursor.ended && step.started == cursor.started && step.record == cursor.current);
        check(!wasEnded || (step.ended && cursor.nextIndex == previous && step.flags == 0 && !step.hasWeapon));
        check(step.ended || cursor.nextIndex < count);
        check(!step.hasWeapon || (step.weapon >= 0 && step.weapon < static_cast<int>(kavel::kDemoWeaponSlots)));
        check(cursor.nextIndex == previous || (step.flags == cursor.current.flags && cursor.started));
        check(!cursor.started || cursor.current.direction < kavel::kDemoDirectionCount);
        check(std::isfinite(cursor.elapsedMs) && cursor.elapsedMs >= 0.0);
        wasEnded = step.ended;
    }
    // Past the last record's time everything is due: the recording ends.
    check(cursor.advance(static_cast<double>(UINT32_MAX) + 1.0).ended);
    return 0;
}
