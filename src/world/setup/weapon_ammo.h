#pragma once

// Weapons and their ammunition: the weapon block of a class, the stock a weapon draws from, and a
// reader of one value of a multi-valued setting.

#include "content/content_model.h"
#include "content/property_readers.h"
#include "world/records/weapon_records.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavel {

// The first stock whose name equals the name byte for byte; end when none.
std::vector<AmmoStock>::iterator findAmmoStock(std::vector<AmmoStock>& stocks, const std::string& name);
std::vector<AmmoStock>::const_iterator findAmmoStock(const std::vector<AmmoStock>& stocks, const std::string& name);

// The last "type" statement of the class whose first word is "weapon" (ASCII case ignored); null
// when none.
const TextNode* findWeaponBlock(const ContentClass& cls);

// Value `index` of the last statement of that name, read as a leading decimal number; the fallback
// when the statement or the value is missing, nothing could be read or the number is not finite.
float readPropertyFloatAt(const TextNodeList& list, std::string_view name, size_t index, float fallback);

} // namespace kavel
