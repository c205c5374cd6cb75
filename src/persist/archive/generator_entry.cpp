// GeneratorEntry (an actor's generator list from version 10):
//   optional uint32 product (present = productFound); int32 maxBirths; int32 birthCount; floats
//   birthDelayMs, birthDurationMs, timerMs; bools stressable, birthPhase, stablePopulation.

#include "persist/archive/record_shapes.h"

namespace kavel {

void transferGeneratorEntry(SaveArchive& archive, GeneratorEntry& entry) {
    SaveDepth depth(archive);
    std::optional<uint32_t> product;
    if (entry.productFound) {
        product = entry.product;
    }
    transferOptionalUInt32(archive, product);
    if (archive.reading) {
        entry.productFound = product.has_value();
        entry.product = product.value_or(0);
    }
    archive.transferInt32(entry.maxBirths);
    archive.transferInt32(entry.birthCount);
    archive.transferFloat(entry.birthDelayMs);
    archive.transferFloat(entry.birthDurationMs);
    archive.transferFloat(entry.timerMs);
    archive.transferBool(entry.stressable);
    archive.transferBool(entry.birthPhase);
    archive.transferBool(entry.stablePopulation);
}

} // namespace kavel
