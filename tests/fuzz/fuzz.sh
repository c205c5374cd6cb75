#!/bin/sh
# Fuzzes one target of a fuzz tree. libFuzzer writes the new inputs it finds into the first folder
# it is given, so that folder is a fresh one outside the checkout; then come the committed corpus
# of the target (tests/fuzz/corpus/<name>, which most targets do not have) and the seeds the tree
# wrote for it. libFuzzer stops at once on a folder that does not exist, so only those that do are
# passed. The options after the name go to libFuzzer.
# Usage: tests/fuzz/fuzz.sh FUZZ_TREE NAME [LIBFUZZER_OPTION...]
set -eu
if [ $# -lt 2 ]; then
  echo "usage: $0 FUZZ_TREE NAME [LIBFUZZER_OPTION...]" >&2
  exit 2
fi
tree=$1
name=$2
shift 2
program=$tree/tests/fuzz/fuzz_$name
if [ ! -x "$program" ]; then
  echo "fuzz: $program is not built (cmake --build $tree --target fuzz_$name)" >&2
  exit 2
fi
seeds=$tree/tests/fuzz/seeds/$name
if [ ! -d "$seeds" ]; then
  echo "fuzz: no seeds in $seeds (cmake --build $tree --target fuzz_corpus); starting without them" >&2
fi
work=$(mktemp -d)
echo "fuzz: the inputs found go to $work" >&2
set -- "$@" "$work"
for folder in "$(dirname "$0")/corpus/$name" "$seeds"; do
  if [ -d "$folder" ]; then
    set -- "$@" "$folder"
  fi
done
exec "$program" "$@"
