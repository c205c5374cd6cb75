#!/usr/bin/env bash
# Times each input of a fuzz target of the fuzz tree alone, slowest first, in milliseconds: the
# target runs the files of the given folders one after another in one process (libFuzzer's run of
# single inputs), with TIMEOUT seconds (300) before an input counts as hung, where libFuzzer's own
# default is 1200 s; the times show the inputs above the 10 s at which fuzzing reports an input as
# slow. A crash, hang or memory report ends the run and is printed after the times.
# Usage: tests/fuzz/time_seeds.sh build/fuzz/tests/fuzz/fuzz_NAME FOLDER...
set -uo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 FUZZ_TARGET FOLDER..." >&2
  exit 2
fi
target=$1
shift
log=$(mktemp)
find "$@" -type f -print0 | sort -z |
  xargs -0 -r "$target" -timeout="${TIMEOUT:-300}" >"$log" 2>&1
status=$?
sed -n 's/^Executed \(.*\) in \([0-9]*\) ms$/\2 \1/p' "$log" | sort -rn
if [ $status -ne 0 ]; then
  grep -E "ALARM|ERROR|out-of-memory|deadly signal|^Running:" "$log" | tail -5
  echo "$target stopped (exit $status)"
fi
rm -f "$log"
exit $status
