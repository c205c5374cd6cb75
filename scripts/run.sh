#!/usr/bin/env bash
# Installs what is missing, builds Ostra and runs the game on the generated sample world.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
cmake --build build/release -j "$(nproc)"

echo
echo "Ostra is built in build/release."
echo "The game program itself is not written yet: this command will start it on the generated"
echo "sample world once it exists."
