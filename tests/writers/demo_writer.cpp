/*
 * Writes the record count and then five four-byte fields for each record, keeping the order and
 * the values the caller gives.
 */
#include "writers/demo_writer.h"

#include "writers/byte_writer.h"

namespace kavel {

std::vector<uint8_t> writeDemoFile(std::span<const DemoRecordSpec> records) {
    ByteWriter out;
    out.u32(static_cast<uint32_t>(records.size()));
    for (const DemoRecordSpec& record : records) {
        out.u32(record.time);
        out.u32(record.flags);
        out.f32(record.x);
        out.f32(record.y);
        out.u32(record.direction);
    }
    return std::move(out.bytes);
}

} // namespace kavel
