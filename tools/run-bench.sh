#!/usr/bin/env bash
# Runs every benchmark executable in $1, each to its end whatever another
# did, keeping its output, JSON report, exit status and peak resident memory
# in $1/../bench-results; then prints the one summary table (bench/goals.txt).
# Fails when a benchmark failed.
set -uo pipefail
shopt -s nullglob
here="$(cd "$(dirname "$0")" && pwd)"
results="$(cd "$1/.." && pwd)/bench-results"
rm -rf "$results"
mkdir -p "$results"
# GNU time notes the peak resident KiB; without it the run goes on unmeasured.
measure=()
[ -x /usr/bin/time ] && measure=(/usr/bin/time -f "%M" -o)
for b in "$1"/*_bench; do
  name="$(basename "$b")"
  echo "== $name"
  "${measure[@]}" ${measure:+"$results/$name.rss"} \
    "$b" --benchmark_min_time=0.2 --benchmark_color=false --benchmark_out="$results/$name.json" \
    --benchmark_out_format=json 2>&1 | tee "$results/$name.log"
  echo "${PIPESTATUS[0]}" > "$results/$name.rc"
done
python3 "$here/bench-summary.py" "$here/../bench/goals.txt" "$results"
