// fuzz-link: kavel_interactions kavel_writers
// The whole load of a level from hostile content: the input is the shared THING class file, then,
// after a 0x1E byte, the path file, then after another 0x1E the object file (the layout of the
// content target). The content that loads goes through GameWorld::load on a small fixed map, with
// body banks written in memory: a bank of 30 sequences, one of a single sequence and one that does
// not decode, chosen by the length of the asked path.
// sample-world: .3dc .3do .3dp

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/content_loading.h"
#include "content/level.h"
#include "world/classification.h"
#include "world/game_world.h"
#include "writers/gaf_writer.h"

namespace {

constexpr uint8_t kPartSeparator = 0x1E;

std::vector<uint8_t> bankOf(uint32_t sequences) {
    kavel::GafAnimation bank;
    bank.images.push_back(kavel::gafImageFromPixels(1, 1, {0}));
    for (uint32_t s = 0; s < sequences; ++s) {
        kavel::GafSequence sequence;
        kavel::GafSubframe step = kavel::gafStep(0, 1, s % 3 == 0 ? 5 : 0);
        step.flags = 1;
        sequence.steps = {step, kavel::gafStep(0, 0)};
        sequence.flags = s % 2 == 0 ? kavel::kGafSequenceLoop : 0;
        bank.sequences.push_back(sequence);
    }
    const kavel::ByteVector bytes = kavel::writeGaf(bank);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

const std::vector<std::vector<uint8_t>>& banks() {
    static const std::vector<std::vector<uint8_t>> all = {bankOf(30), bankOf(1), {0x47, 0x41, 0x46, 0}};
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::vector<uint8_t>> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == kPartSeparator && parts.size() < 3) {
            parts.emplace_back();
        } else {
            parts.back().push_back(data[i]);
        }
    }
    const auto text = [](const char* s) { return std::vector<uint8_t>(s, s + std::char_traits<char>::length(s)); };
    std::map<std::string, std::vector<uint8_t>> files;
    for (const std::string_view category : kavel::kClassCategories) {
        files["COMMON/" + std::string(category) + ".3DC"] = text("1.3\n");
    }
    files["COMMON/THING.3DC"] = parts[0];
    files["F/L.3DP"] = parts.size() > 1 ? parts[1] : text("1.3\n");
    files["F/L.3DO"] =
        parts.size() > 2 ? parts[2] : text("1.3\nlevel-name = x\n3dg-filename = L.3DG\nobject-count = 0\n");

    const kavel::ContentFileReader reader = [&files](const std::string& path, std::vector<uint8_t>& out) {
        const auto found = files.find(path);
        if (found == files.end()) {
            return false;
        }
        out = found->second;
        return true;
    };
    kavel::SceneContent content;
    std::string error;
    if (!kavel::loadSceneContent(reader, "F/L.3DG", content, error)) {
        return 0;
    }

    kavel::Level level;
    level.width = 12;
    level.height = 24;
    auto world = std::make_unique<kavel::GameWorld>();
    world->resourceReader = [](const std::string& path, std::vector<uint8_t>& out) {
        out = banks()[path.size() % banks().size()];
        return true;
    };
    if (!world->load(content, level, error, 1)) {
        return 0;
    }
    // What a loaded world must hold.
    if (world->actors.size() != content.objects.size() || world->player >= world->actors.size() ||
        world->diagnostics.size() > kavel::GameWorld::kDiagnosticsLimit) {
        __builtin_trap();
    }
    return 0;
}
