// The cost of one world tick with the enemy AI on: on the sample world's UNDERGROUND/T1U1, and on a
// large open map crowded with 1,000, 2,500 and 5,000 actors of the sample classes, written with the
// content writers; the player stands among them, so the enemies in range hunt it. Reads the sample
// world the build generates (run from the build folder, or set KAVEL_BINARY_DIR). The counter
// time_per_actor shows whether the cost grows linearly with the actors.

#include "tick_cases.h"

namespace kavel {
namespace {

[[maybe_unused]] const bool registered = bench_levels::registerTickCases("BM_AITick", bench_levels::EnemyAI::hunting);

} // namespace
} // namespace kavel
