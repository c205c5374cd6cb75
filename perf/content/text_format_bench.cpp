/*
 * Measures parseTextDocument on two kinds of generated text: nested class blocks with comments and
 * quoted values, and bare words one to a line. Both report throughput over the source bytes. The
 * bare-word run also reads the heap counters that requested_heap.h keeps by replacing the global
 * operator new and delete, which cover the whole program and not just the parser. It therefore
 * works with differences from a baseline taken in each iteration.
 */
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <span>
#include <string>

#include "content/text_format.h"
#include "content/requested_heap.h"

namespace {

using kavel::requested_heap::liveBytes;
using kavel::requested_heap::peakBytes;

// Class-file-like text: blocks of assignments, comments and quoted values, grown to about
// targetBytes while staying inside the token limit.
std::string makeDocument(size_t targetBytes) {
    std::string text;
    // A block is appended whole after the size test, so the text can pass targetBytes by almost
    // one block; the spare 1024 bytes hold that overshoot.
    text.reserve(targetBytes + 1024);
    for (int index = 0; text.size() < targetBytes; ++index) {
        const std::string id = std::to_string(index);
        text += "# ---------------------------------------------------------------\r\n";
        text += "# Class " + id + ": a walking enemy with two weapons and a body animation\r\n";
        text += "Class Spider" + id + " [\r\n";
        text += "  Type Enemy\r\n";
        text += "  Name = \"Cave spider number " + id + "\"\r\n";
        text += "  Body = \"anims\\foes\\spider" + id + ".gaf\"   # body animation\r\n";
        text += "  Speed = 1.5;\r\n";
        text += "  Armour = 40, 60, 80\r\n";
        text += "  HitPoints = 250\r\n";
        text += "  Sub-type = Boss\r\n";
        text += "  Explodes = yes;\r\n";
        text += "  Weapons [\r\n";
        text += "    Gun = laser, 3, \"sounds\\laser.wav\"\r\n";
        text += "    Rockets = homing, 12\r\n";
        text += "  ]\r\n";
        text += "]\r\n\r\n";
    }
    return text;
}

void BM_ParseTextDocument(benchmark::State& state) {
    const std::string text = makeDocument(static_cast<size_t>(state.range(0)));
    // A view into text, which must stay alive and unchanged while it is parsed.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    kavel::ContentDocument doc;
    std::string error;
    // This untimed parse checks the input once and supplies the node count, so the loop need not
    // test each result.
    if (!kavel::parseTextDocument(bytes, "bench.3dc", doc, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        kavel::ContentDocument out;
        benchmark::DoNotOptimize(kavel::parseTextDocument(bytes, "bench.3dc", out, error));
        benchmark::DoNotOptimize(out.nodes.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["nodes"] = static_cast<double>(doc.nodes.size());
}

// 3 MiB and 64 KiB of the same kind of text: a clear gap between their rates shows costs that do
// not grow evenly with size.
BENCHMARK(BM_ParseTextDocument)->Arg(3 << 20)->Arg(64 << 10)->Unit(benchmark::kMillisecond);

// Bare words, one statement per line: the cost of a parsed statement against its bytes.
void BM_ParseBareWords(benchmark::State& state) {
    std::string text;
    const size_t targetBytes = static_cast<size_t>(state.range(0));
    text.reserve(targetBytes + 16);
    for (size_t index = 0; text.size() < targetBytes; ++index) {
        // Lines take 3 bytes ("w0") to 7 ("w99999"). The first 100,000 words fill 688,890 bytes,
        // so a 1 MiB text starts again at w0 and repeats names.
        text += "w" + std::to_string(index % 100000) + "\n";
    }
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    size_t nodes = 0;
    size_t peak = 0;
    size_t kept = 0;
    std::string error;
    for (auto _ : state) {
        const size_t baseline = liveBytes.load();
        // Lowers the peak to what is live now; otherwise the highest mark of an earlier iteration
        // or of the setup would hide this one's. It must happen before the parse allocates.
        peakBytes.store(baseline);
        kavel::ContentDocument out;
        if (!kavel::parseTextDocument(bytes, "bench.3dc", out, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        peak = peakBytes.load() - baseline;
        // Read while out is still alive, so it counts what the document holds. With a baseline of
        // 2 MB, a peak of 10 MB and 5 MB live now, peak is 8 MB and kept 3 MB. Each iteration
        // overwrites these values, so the counters show the last one.
        kept = liveBytes.load() - baseline;
        nodes = out.nodes.size();
        benchmark::DoNotOptimize(out.nodes.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["peak_heap_bytes"] = static_cast<double>(peak);
    state.counters["peak_per_statement"] = static_cast<double>(peak) / static_cast<double>(nodes);
    // What the parsed document keeps per statement once the tokens are gone.
    state.counters["kept_per_statement"] = static_cast<double>(kept) / static_cast<double>(nodes);
}

BENCHMARK(BM_ParseBareWords)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace
