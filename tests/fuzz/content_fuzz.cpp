// The content loader over one level's files: the input is the shared THING class file, then,
// after a 0x1E byte, the path file, then after another 0x1E the object file. Missing parts are
// minimal valid files; every other class file is the version line alone.
// sample-world: .3dc .3do .3dp

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/content_loading.h"
#include "content_input.h"
#include "world/content_readings/classification.h"
#include "world/content_readings/difficulty.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const kavel::fuzzcontent::Files files = kavel::fuzzcontent::filesFromInput(data, size);
    const kavel::ContentFileReader reader = kavel::fuzzcontent::readerOver(files);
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
