/*
 * Times whole-entry reads through a ResourceStore from an archive written to a temporary
 * directory. The setup builds 64 patterned entries, writes them as one archive and opens the store
 * on that directory; the loop then reads the entries in turn by name. A failure in any of these
 * steps skips the benchmark with an error.
 */
#include "content/resource_store.h"

#include "writers/rsc_writer.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr size_t kEntries = 64;
constexpr size_t kEntrySize = size_t{1} << 20;

// Whole-entry reads from the data archive: seek, read and inversion of 1 MiB per read.
void BM_ResourceStoreReadFromArchive(benchmark::State& state) {
    kavel::ScopedTempDir dir("store-bench");
    std::vector<kavel::RscWriterEntry> entries;
    for (size_t i = 0; i < kEntries; ++i) {
        std::vector<uint8_t> bytes(kEntrySize);
        for (size_t j = 0; j < bytes.size(); ++j) {
            // The pattern wraps modulo 256 and is shifted by the entry's index: entry 1 starts 1,
            // 14, 27.
            bytes[j] = static_cast<uint8_t>(j * 13 + i);
        }
        entries.push_back({"COMMON\\DATA\\BENCH\\E" + std::to_string(i) + ".BIN", 0, std::move(bytes)});
    }
    if (!kavel::writeBinaryFile(dir / "kv-data.rsc", kavel::writeRscArchive(entries))) {
        state.SkipWithError("cannot write the archive");
        return;
    }
    kavel::ResourceStore store;
    if (!store.open(dir.path.string())) {
        state.SkipWithError(store.error.c_str());
        return;
    }
    std::vector<std::string> names;
    for (size_t i = 0; i < kEntries; ++i) {
        // Names the same entries in lower case, with forward slashes and without the COMMON
        // prefix, so the reads succeed only if the store maps such names to the archive's.
        names.push_back("data/bench/e" + std::to_string(i) + ".bin");
    }
    std::vector<uint8_t> out;
    size_t next = 0;
    for (auto _ : state) {
        if (!store.read(names[next], out)) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
        next = (next + 1) % kEntries;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kEntrySize));
}
BENCHMARK(BM_ResourceStoreReadFromArchive)->Unit(benchmark::kMicrosecond);

} // namespace
