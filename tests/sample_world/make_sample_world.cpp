// Writes the sample world into OUTDIR/tree (loose files), OUTDIR/archives (resource archives) and
// OUTDIR/disc-iso, OUTDIR/disc-bincue (the same as the user's disc image).
#include "sample_world/sample_discs.h"
#include "sample_world/sample_world.h"

#include <chrono>
#include <cstdio>

// Returns 2 for wrong usage, 1 when building or writing fails, and 0 on success. Nothing is
// written if the built world reports errors.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kavel_make_sample_world OUTDIR\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::filesystem::path out(argv[1]);
    const kavel::SampleWorld world = kavel::buildSampleWorld();
    for (const std::string& problem : world.errors) {
        std::fprintf(stderr, "sample world: %s\n", problem.c_str());
    }
    if (!world.errors.empty()) {
        return 1;
    }
    std::string error;
    // The order matters: the discs are made from the archives folder, so that must be written
    // first. The chain stops at the first failure, leaving its message in error and the output of
    // earlier steps in place.
    if (!kavel::writeSampleWorldTree(world, out / "tree", error) ||
        !kavel::writeSampleWorldArchives(world, out / "archives", error) ||
        !kavel::writeSampleWorldDiscs(out / "archives", out, error)) {
        std::fprintf(stderr, "sample world: %s\n", error.c_str());
        return 1;
    }
    size_t bytes = 0;
    // Counts the contents of the world's files once, not the archives or disc images made from
    // them.
    for (const auto& [path, data] : world.files) {
        bytes += data.size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("sample world: %zu files, %zu bytes, written to %s in %.2f s\n", world.files.size(), bytes,
                out.string().c_str(), seconds);
    return 0;
}
