#!/usr/bin/env bash
# Runs bench_image and bench_gfx three times, pinned to one core, ten repetitions each, and
# writes their medians as JSON (LABEL-image-N.json, LABEL-gfx-N.json) to OUT_DIR; then prints
# the table of the three runs' medians and the peer ratios with bench/table.py.
#   bench/run_pinned.sh BUILD_DIR OUT_DIR LABEL [CORE]
# The game's files come from BUILD_DIR/data unless VANTOREL_DATA names another folder.
set -euo pipefail
build=$1 out=$2 label=$3 core=${4:-5}
mkdir -p "$out"
for run in 1 2 3; do
  for kind in image gfx; do
    taskset -c "$core" "$build/bench/$kind/bench_$kind" --benchmark_min_time=0.1 \
      --benchmark_repetitions=10 --benchmark_report_aggregates_only=true \
      --benchmark_format=json > "$out/$label-$kind-$run.json"
  done
done
python3 "$(dirname "$0")/table.py" "$out" image "$label"
python3 "$(dirname "$0")/table.py" "$out" gfx "$label"
