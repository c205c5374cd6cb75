#!/usr/bin/env bash
# Installs what is missing, builds Ostra and runs the game on the generated sample world. Without a
# display it plays a short scripted game on a virtual one and writes a picture of its last frame.
# Only the two programs and the sample world are built: `cmake --build build/release` adds the
# tests and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

source scripts/release_tree.sh
configure_release_tree
cmake --build build/release -j "$(nproc)" --target ostra ostra-bench sample_world

world="$PWD/build/release/sample-world"
echo
echo "Ostra is built in build/release, and the sample world is generated:"
echo "  $world/archives  (kv-data.rsc, Kv-slide.rsc and music/, as on the original disc)"
echo "  $world/tree      (the same files extracted)"

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the game on $world/archives."
  exec build/release/ostra --data "$world/archives" "$@"
fi

picture="$PWD/build/release/ostra-run.ppm"
rm -f "$picture"
echo "No display: playing three scripted seconds on a virtual display (Xvfb) instead."
status=0
SDL_AUDIODRIVER=dummy sh tests/render/with_display.sh timeout 120 \
  build/release/ostra --data "$world/archives" --play --simulate-ms 3000 --fire --shot "$picture" "$@" ||
  status=$?
if [ "$status" -ne 0 ] || [ ! -s "$picture" ]; then
  echo "The scripted game failed (exit code $status)." >&2
  exit 1
fi
echo "The last frame of the scripted game is in $picture (a binary PPM picture)."
