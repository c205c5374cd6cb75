// WeaponSlot:
//   #   encoding          member                                   since  when absent
//   1   string            weaponClass                              1
//   2   string            ammoName                                 1
//   3   uint32            params.delayMs                           1
//   4   float             params.gap                               1
//   5-7 three bools       params.leftSide, rightSide, alternatedFire 1
//   8   optional u64      state.lastFireMs                         1
//   9   bool              state.alternateToggle                    1
//  10   float, bool       state.currentSlope, state.slopeRunning   18     0, false
//  11   float, bool       fireRange, visibleGunFire                1
//  12   optional u64      ammoIndex                                8      absent
// initialSlope, slopeStep and oneByOne are read again from the class on restore.
//
// Ammunition: from version 8 a vector of AmmoStock (string name, uint32 count, uint32 max, both
// kept as their 32-bit pattern; "Save ammo limit exceeded"). Versions 1 to 7 store a map from
// name to (uint32, uint32), read as one stock per entry in ascending name order.

#include "persist/archive/record_shapes.h"

#include <map>
#include <utility>

namespace kavel {

void transferWeaponSlot(SaveArchive& archive, WeaponSlot& slot) {
    SaveDepth depth(archive);
    archive.transferString(slot.weaponClass);
    archive.transferString(slot.ammoName);
    archive.transferUInt32(slot.params.delayMs);
    archive.transferFloat(slot.params.gap);
    archive.transferBool(slot.params.leftSide);
    archive.transferBool(slot.params.rightSide);
    archive.transferBool(slot.params.alternatedFire);
    transferOptionalU64(archive, slot.state.lastFireMs);
    archive.transferBool(slot.state.alternateToggle);
    if (archive.since(18)) {
        archive.transferFloat(slot.state.currentSlope);
        archive.transferBool(slot.state.slopeRunning);
    }
    archive.transferFloat(slot.fireRange);
    archive.transferBool(slot.visibleGunFire);
    if (archive.since(8)) {
        transferOptionalSize(archive, slot.ammoIndex);
    }
}

namespace {

void transferAmmoStock(SaveArchive& archive, AmmoStock& stock) {
    SaveDepth depth(archive);
    archive.transferString(stock.name);
    archive.transferUInt32Bits(stock.count);
    archive.transferUInt32Bits(stock.max);
}

void transferWordPair(SaveArchive& archive, std::pair<int32_t, int32_t>& words) {
    SaveDepth depth(archive);
    archive.transferUInt32Bits(words.first);
    archive.transferUInt32Bits(words.second);
}

} // namespace

void transferAmmoStocks(SaveArchive& archive, std::vector<AmmoStock>& stocks) {
    SaveDepth depth(archive);
    if (archive.since(8)) {
        transferVector(archive, stocks, transferAmmoStock, "Save ammo limit exceeded");
        return;
    }
    std::map<std::string, std::pair<int32_t, int32_t>> legacy;
    if (!archive.reading) {
        for (const AmmoStock& stock : stocks) {
            legacy[stock.name] = {stock.count, stock.max};
        }
    }
    transferMap(
        archive, legacy, [](SaveArchive& a, std::string& name) { a.transferString(name); }, transferWordPair);
    if (archive.reading) {
        // The names are copied from the map's keys while the map still holds them.
        archive.chargeAllocation(legacy.size(), sizeof(AmmoStock));
        for (const auto& [name, words] : legacy) {
            archive.chargeBytes(stringHeapBytes(name.size()));
        }
        stocks.clear();
        stocks.reserve(legacy.size());
        for (auto& [name, words] : legacy) {
            stocks.push_back(AmmoStock{name, words.first, words.second});
        }
    }
}

} // namespace kavel
