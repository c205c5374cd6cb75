// fuzz-link: kavel_bench_data
// fuzz-sources: src/bench/runner/benchmark_command_line.cpp
// The benchmark's command line: the input is the arguments after the program's name, each ended
// by a 0 byte. Any arguments give a run, the usage, the notices or an error; a run's step count
// lies in 1..36000.

#include "bench/runner/benchmark_runner.h"
#include "argument_input.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args = fuzzArguments("ostra-bench", data, size);
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    kavel::BenchmarkSettings settings;
    const kavel::BenchmarkCommand command =
        kavel::parseBenchmarkCommandLine(static_cast<int>(args.size()), argv.data(), settings);
    if (command == kavel::BenchmarkCommand::run &&
        (settings.measuredSteps < 1 || settings.measuredSteps > kavel::kMaxBenchmarkFrames)) {
        __builtin_trap();
    }
    return 0;
}
