// Writes the generated seed corpus of every fuzz target: OUTDIR/<target>/<file>.
#include "fuzz/seeds.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kavel::fuzzseeds {

std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}

Registration::Registration(const char* target, void (*write)(Sink&)) {
    registry().push_back({target, write});
}

} // namespace kavel::fuzzseeds

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kavel_fuzz_seeds OUTDIR\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    size_t count = 0;
    for (const auto& entry : kavel::fuzzseeds::registry()) {
        const std::filesystem::path dir = root / entry.target;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        kavel::fuzzseeds::Sink sink;
        entry.write(sink);
        for (const auto& [name, bytes] : sink.files) {
            std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s\n", (dir / name).string().c_str());
                return 1;
            }
            ++count;
        }
    }
    std::printf("wrote %zu seed files\n", count);
    return 0;
}
