#pragma once

// Bank lookups shared by the scene's loading, sync and animation code.

#include "render/scene/scene_renderer.h"

#include <string>

namespace kavel {

// The bank of a path as content writes it, decoded and given its texture slots on first use. Null
// when it cannot be decoded; the failed entry is not kept, so a later call tries again.
SceneBank* findOrDecodeBank(SceneRenderer& scene, const std::string& path);
// The key in banks of the bank holding that animation; null when no bank holds it.
const std::string* bankKeyOf(const SceneRenderer& scene, const GafAnimation* animation);
// The 1-based sequence of a bank; null for 0, a number past the end or no bank.
inline const GafSequence* bankSequence(const SceneBank* bank, uint32_t number) {
    return bank == nullptr ? nullptr : bankSequence(&bank->animation, number);
}
inline size_t sequenceCount(const SceneBank* bank) {
    return bank == nullptr ? 0 : bank->animation.sequences.size();
}

} // namespace kavel
