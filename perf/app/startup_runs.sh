#!/bin/sh
# Start-up of the real program on the sample world: runs `ostra --play --shot` again and again,
# each timed from exec to exit, an upper bound on process start to the first presented frame, and
# from exec to the return of that frame's buffer swap (the last one of the run), noted by the
# preloaded probe beside the benchmarks (build target present_probe). After each game run the same
# windows and presents run with no game in them (build target startup_floor), timed the same way:
# what the display and GL driver alone cost, the floor under the game's figure.
# Shots and user files go to a tmpfs folder; all runs share one virtual display and dummy audio,
# so the X server's own start is not counted. The split of the start-up is bench_app_startup's.
#
# usage: sh perf/app/startup_runs.sh <build folder> [runs]   (default 20 runs; a Release build)
set -eu
build=$(cd "${1:?usage: startup_runs.sh <build folder> [runs]}" && pwd)
runs=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${DISPLAY:-}" ]; then
  exec sh "$here/../../tests/render/with_display.sh" sh "$0" "$build" "$runs"
fi

program="$build/ostra"
data="$build/sample-world/archives"
[ -x "$program" ] || { echo "startup_runs: no program at $program" >&2; exit 1; }
[ -d "$data" ] || { echo "startup_runs: no sample world at $data (build sample_world)" >&2; exit 1; }

probe="$build/perf/libpresent_probe.so"
[ -f "$probe" ] || { echo "startup_runs: no probe at $probe (build present_probe)" >&2; exit 1; }
floor="$build/perf/startup_floor"
[ -x "$floor" ] || { echo "startup_runs: no floor program at $floor (build startup_floor)" >&2; exit 1; }

scratch=$(mktemp -d -p /dev/shm ostra-startup-XXXXXX)
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/home"

i=0
while [ "$i" -lt "$runs" ]; do
  start=$(date +%s%N)
  rm -f "$scratch/present.txt"
  HOME="$scratch/home" SDL_AUDIODRIVER=dummy LD_PRELOAD="$probe" KAVEL_PRESENT_LOG="$scratch/present.txt" \
    "$program" --data "$data" --play \
    --options-file "$scratch/options.cfg" --save-file "$scratch/slot1.kvs" \
    --shot "$scratch/shot.ppm" >"$scratch/out.txt" 2>"$scratch/err.txt" || {
    echo "startup_runs: run $i failed:" >&2
    cat "$scratch/err.txt" >&2
    exit 1
  }
  end=$(date +%s%N)
  echo $(((end - start) / 1000)) >>"$scratch/times.txt"
  [ -s "$scratch/present.txt" ] || { echo "startup_runs: run $i presented no frame" >&2; exit 1; }
  read -r presented presents <"$scratch/present.txt"
  echo $(((presented - start) / 1000)) >>"$scratch/present_times.txt"

  rm -f "$scratch/present.txt"
  start=$(date +%s%N)
  HOME="$scratch/home" SDL_AUDIODRIVER=dummy LD_PRELOAD="$probe" KAVEL_PRESENT_LOG="$scratch/present.txt" \
    "$floor" "$presents" >/dev/null 2>"$scratch/err.txt" || {
    echo "startup_runs: floor run $i failed:" >&2
    cat "$scratch/err.txt" >&2
    exit 1
  }
  read -r presented presents <"$scratch/present.txt"
  echo $(((presented - start) / 1000)) >>"$scratch/floor_times.txt"
  i=$((i + 1))
done

# Nearest-rank percentiles over the sorted runs, in milliseconds.
summary() {
  sort -n "$2" | awk -v runs="$runs" -v what="$1" '
    { t[NR] = $1 / 1000.0 }
    END {
      p50 = int((runs + 1) / 2); p90 = int(runs * 0.9 + 0.999999)
      printf "startup %s ms: median=%.1f p90=%.1f min=%.1f max=%.1f runs=%d\n", what, \
        (runs % 2 ? t[p50] : (t[runs / 2] + t[runs / 2 + 1]) / 2), t[p90], t[1], t[runs], runs
    }'
}
summary exec-to-first-frame-present "$scratch/present_times.txt"
summary exec-to-exit "$scratch/times.txt"
summary "floor exec-to-last-present ($presents presents, no game work)" "$scratch/floor_times.txt"
printf 'nproc=%s load=%s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
