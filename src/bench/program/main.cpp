// The benchmark program: one benchmark run, standalone.

#include "app/process_heap.h"
#include "bench/runner/benchmark_runner.h"

int main(int argc, char** argv) {
    kavel::prepareProcessHeap();
    return kavel::benchmarkMain(argc, argv, false);
}
