#!/usr/bin/env bash
# Installs what is missing, builds Ostra and runs the game on the generated sample world.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build/release -j "$(nproc)"

world="$PWD/build/release/sample-world"
echo
echo "Ostra is built in build/release, and the sample world is generated:"
echo "  $world/archives  (kv-data.rsc, Kv-slide.rsc and music/, as on the original disc)"
echo "  $world/tree      (the same files extracted)"
echo "Starting the game on $world/archives."
exec build/release/ostra --data "$world/archives" "$@"
