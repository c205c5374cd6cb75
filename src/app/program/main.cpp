// The game program: one session, and the benchmark in the same process when the player chose it.

#include "bench/runner/game_program.h"

int main(int argc, char** argv) {
    return kavel::runGameProgram(argc, argv, kavel::realGameProgramSteps());
}
