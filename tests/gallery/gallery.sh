#!/bin/sh
# Renders the screen gallery of the sample world: every menu page, HUD state, presentation
# screen and world, as PNG files with an index.html, on a private Xvfb display.
# usage: tests/gallery/gallery.sh [BUILD_DIR [OUT_DIR]]   (defaults: build/asan, BUILD_DIR/gallery)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/asan}
out=${2:-$build/gallery}
if [ ! -x "$build/ostra" ] || [ ! -d "$build/sample-world/archives" ]; then
  echo "gallery: build the game and the sample world first:" >&2
  echo "  cmake --build $build --target ostra sample_world" >&2
  exit 1
fi
exec sh "$here/../render/with_display.sh" python3 "$here/gallery.py" "$build" "$out"
