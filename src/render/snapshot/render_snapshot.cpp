/*
 * Checks the visible channels of a saved snapshot against the layout of the current scene and
 * works out which layout channel each record restores. Records are paired by owner and two flags,
 * not by position; then bank, sequence and animation cursor must fit the paired channel. The
 * cursor helpers choose the sequence and remaining time to resume with, giving priority to an
 * alternate bank. The check changes neither the layout nor the snapshot.
 */
#include "render/snapshot/render_snapshot.h"

#include "world/infrastructure/actor_pool.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace kavel {
namespace {

using LayoutChannel = RenderChannelLayout::Channel;
using LayoutIdentity = std::tuple<uint64_t, uint8_t, uint8_t>;

// The field order must mirror the key built from owner, detached and secondary in
// checkSavedRenderChannels.
LayoutIdentity identityOf(const RenderChannelState& state) {
    return {state.owner, state.shadow, state.extra};
}

double firstStepMs(const GafSequence* sequence) {
    return sequence == nullptr || sequence->steps.empty() ? 0.0 : sequence->steps.front().duration * kGafStepUnitMs;
}

// The binary search depends on the banks being sorted by key, and on those keys having the form
// normalizeResourcePath produces.
const GafAnimation* layoutBankNamed(const RenderChannelLayout& layout, const std::string& name) {
    const std::string key = normalizeResourcePath(name);
    const auto found = std::lower_bound(layout.banks.begin(), layout.banks.end(), key,
                                        [](const auto& entry, const std::string& k) { return entry.first < k; });
    return found == layout.banks.end() || found->first != key ? nullptr : found->second;
}

const GafSequence* alternateSequenceOf(const GafAnimation* alternateBank) {
    return alternateBank != nullptr && !alternateBank->sequences.empty() ? &alternateBank->sequences.front() : nullptr;
}

} // namespace

const GafSequence* bankSequence(const GafAnimation* animation, uint32_t number) {
    // Zero has to be refused before the subtraction below, which would wrap around in unsigned
    // arithmetic.
    if (animation == nullptr || number == 0 || number > animation->sequences.size()) {
        return nullptr;
    }
    return &animation->sequences[number - 1];
}

AnimationCursorState savedChannelCursor(const LayoutChannel& source, const RenderChannelState& record) {
    AnimationCursorState cursor = record.cursor;
    const GafSequence* alternate = alternateSequenceOf(source.alternateBank);
    // Applies only to a time that fits the ordinary first step but exceeds the alternate's. With
    // first steps of 250 ms and 100 ms, 180 ms left is cut to 100 ms, while 80 ms or 300 ms stays
    // as saved.
    if (alternate != nullptr && cursor.number == 1 && cursor.timeLeft > firstStepMs(alternate) &&
        cursor.timeLeft <= firstStepMs(bankSequence(source.bank, source.sequence))) {
        cursor.timeLeft = firstStepMs(alternate);
    }
    return cursor;
}

const GafSequence* savedChannelCursorSequence(const LayoutChannel& source, const RenderChannelState& record) {
    const GafSequence* alternate = alternateSequenceOf(source.alternateBank);
    return alternate != nullptr ? alternate : bankSequence(source.bank, record.sequence);
}

bool checkSavedRenderChannels(const RenderChannelLayout& layout, const SceneRenderSnapshot& snapshot,
                              std::vector<size_t>* sources, std::string& error) {
    const auto fail = [&error](const char* message) {
        error = message;
        return false;
    };
    uint64_t visibleCount = 0;
    // The first visible channel of each identity.
    std::map<LayoutIdentity, size_t> firstVisible;
    for (size_t i = 0; i < layout.channels.size(); ++i) {
        const LayoutChannel& channel = layout.channels[i];
        if (channel.invisible == 0) {
            ++visibleCount;
            firstVisible.emplace(LayoutIdentity{channel.owner, channel.detached, channel.secondary}, i);
        }
    }
    // Equal counts, together with the ban on repeated identities below, mean that a successful
    // check pairs every visible channel with exactly one record.
    if (snapshot.objectCount != layout.objectCount || snapshot.channels.size() != visibleCount) {
        return fail("saved render channels do not match scene");
    }
    std::vector<size_t> found;
    found.reserve(snapshot.channels.size());
    std::set<LayoutIdentity> used;
    for (const RenderChannelState& record : snapshot.channels) {
        const LayoutIdentity identity = identityOf(record);
        const auto match = firstVisible.find(identity);
        if (match == firstVisible.end() || !used.insert(identity).second) {
            return fail("invalid saved render channel identity");
        }
        const LayoutChannel& source = layout.channels[match->second];
        const GafSequence* sequence = bankSequence(source.bank, record.sequence);
        AnimationCursorState restored;
        // The order matters: a null sequence must end the chain before the cursor sequence is
        // dereferenced, as that pointer is null too when there is no alternate. It also rejects a
        // channel without a bank, whose null would equal the result for an unknown bank name.
        if (record.owner != source.owner || record.shadow != (source.detached != 0 ? 1 : 0) ||
            record.extra != (source.secondary != 0 ? 1 : 0) || record.lift != (source.lift != 0 ? 1 : 0) ||
            layoutBankNamed(layout, record.bankName) != source.bank || sequence == nullptr ||
            !restoreAnimationCursor(restored, *savedChannelCursorSequence(source, record),
                                    savedChannelCursor(source, record))) {
            return fail("invalid saved render channel");
        }
        found.push_back(match->second);
    }
    // Written only after all records pass, so a failed check leaves the caller's list untouched.
    if (sources != nullptr) {
        *sources = std::move(found);
    }
    error.clear();
    return true;
}

} // namespace kavel
