// Level map (.3DG) reader.
// sample-world: .3dg
#include "content/level.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    kavel::Level level;
    if (kavel::loadLevelMap(bytes, level)) {
        // In a 4 by 3 level this reads cell (3, 2) of each layer, the far corner. The result is
        // dropped because only the access is being tried.
        for (size_t layer = 0; layer < level.layers.size(); ++layer) {
            (void)level.tileAt(layer, level.width - 1, level.height - 1);
        }
        (void)level.isGroundAt(10.0f, 10.0f);
        (void)level.isSegmentClear(1.0f, 1.0f, 40.0f, 20.0f, 3.0f);
    }
    return 0;
}
