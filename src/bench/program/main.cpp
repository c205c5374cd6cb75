// The benchmark program: one benchmark run, standalone.

#include "bench/runner/benchmark_runner.h"

int main(int argc, char** argv) {
    return kavel::benchmarkMain(argc, argv, false);
}
