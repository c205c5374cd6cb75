// The content loader over one level's files: the input is the shared THING class file, then,
// after a 0x1E byte, the path file, then after another 0x1E the object file. Missing parts are
// minimal valid files; every other class file is the version line alone.
// sample-world: .3dc .3do .3dp

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "content/content_loading.h"
#include "world/classification.h"
#include "world/difficulty.h"

namespace {

constexpr uint8_t kPartSeparator = 0x1E;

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
    // What the world reads first from fresh content.
    kavel::DifficultySettings settings;
    for (uint32_t level = 0; level <= 3; ++level) {
        kavel::parseDifficultyTable(content, level, settings, error);
    }
    for (const kavel::ContentObject& object : content.objects) {
        kavel::huntsPlayer(object, content);
        kavel::actorKindOfTypeWord(kavel::objectTypeWord(object));
    }
    return 0;
}
