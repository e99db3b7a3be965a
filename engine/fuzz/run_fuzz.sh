#!/bin/bash
# Runs the table engine's fuzz target as `make test-fuzz` does: every input of
# engine/fuzz/regressions once (each a fault found before), then SECONDS of
# fuzzing from the seeds of engine/fuzz/corpus in a scratch copy, so the
# repository's corpus stays as it is. A fault stops the run with libFuzzer's
# report; the input that caused it lands in BUILD/fuzz-artifacts/ and belongs
# in engine/fuzz/regressions from then on.
#
#   engine/fuzz/run_fuzz.sh BUILD SECONDS
set -euo pipefail
build=${1:?usage: run_fuzz.sh BUILD SECONDS}
seconds=${2:?usage: run_fuzz.sh BUILD SECONDS}
here=$(cd "$(dirname "$0")" && pwd)
target="$build/orvel-table-fuzz"
artifacts="$build/fuzz-artifacts/"
mkdir -p "$artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
options=(-timeout=10 -rss_limit_mb=2560 -artifact_prefix="$artifacts")

regressions=("$here"/regressions/*.seed)
echo "fuzz: ${#regressions[@]} regression inputs"
"$target" "${options[@]}" "${regressions[@]}" 2>"$scratch/regressions.log" ||
  { cat "$scratch/regressions.log"; exit 1; }

mkdir "$scratch/corpus"
cp "$here"/corpus/*.seed "$scratch/corpus/"
echo "fuzz: ${seconds} s from $(ls "$here"/corpus/*.seed | wc -l) seeds"
"$target" "${options[@]}" -max_len=131072 -max_total_time="$seconds" -print_final_stats=1 \
  "$scratch/corpus" 2>"$scratch/fuzz.log" || { tail -n 60 "$scratch/fuzz.log"; exit 1; }
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/fuzz.log")
echo "fuzz: ${runs:-?} inputs run, no fault; corpus grew to $(ls "$scratch/corpus" | wc -l) inputs"
