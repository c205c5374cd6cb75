// The game program: one session, and the benchmark in the same process when the player chose it.

#include "app/application.h"

int main(int argc, char** argv) {
    kavel::BenchmarkLaunch launch;
    return kavel::runApplication(argc, argv, launch, false);
}
