// fuzz-link: kavel_import
// Import manifests over a fixed folder: any input is accepted or refused, with and without
// hashes, and a manifest accepted with hashes is accepted without them.

#include "import_scratch.h"
#include "import/manifest.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kavel;
    const std::filesystem::path folder = fuzzimport::scratchDir() / "manifest";
    static const bool prepared = [&] {
        std::filesystem::create_directories(folder / "music");
        // The files of the seeds: their names, sizes and hashes are in manifest_seeds.cpp.
        const std::string data1 = "data archive";
        const std::string slide = "slides";
        const std::string track = "RIFF track";
        fuzzimport::writeInput(folder / "kv-data.rsc", reinterpret_cast<const uint8_t*>(data1.data()), data1.size());
        fuzzimport::writeInput(folder / "Kv-slide.rsc", reinterpret_cast<const uint8_t*>(slide.data()), slide.size());
        fuzzimport::writeInput(folder / "music" / "track02.wav", reinterpret_cast<const uint8_t*>(track.data()),
                               track.size());
        return true;
    }();
    (void)prepared;
    fuzzimport::writeInput(folder / ".ostra-files-v1", data, size);
    const bool withHashes = readFileManifest(folder, true, {});
    const bool withoutHashes = readFileManifest(folder, false, {});
    if ((withHashes && !withoutHashes) || ((withHashes || withoutHashes) && size > 4096)) {
        std::abort();
    }
    return 0;
}
