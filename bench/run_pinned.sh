#!/usr/bin/env bash
# Runs bench_image and bench_gfx RUNS times (default 3), pinned to one core, REPS repetitions
# each (default 10), and writes their medians as JSON (LABEL-image-N.json, LABEL-gfx-N.json) to
# OUT_DIR; then prints the table of the runs' medians and the peer ratios with bench/table.py.
#   bench/run_pinned.sh BUILD_DIR OUT_DIR LABEL [CORE]
# The game's files come from BUILD_DIR/data unless VANTOREL_DATA names another folder. The
# corpus of pictures and animations is made in OUT_DIR/corpus by bench/make_corpus.sh unless
# VANTOREL_BENCH_CORPUS names one already made.
set -euo pipefail
build=$1 out=$2 label=$3 core=${4:-5}
runs=${RUNS:-3} reps=${REPS:-10}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
if [ -z "${VANTOREL_BENCH_CORPUS:-}" ]; then
  [ -d "$out/corpus/pictures" ] || "$here/make_corpus.sh" "$out/corpus"
  export VANTOREL_BENCH_CORPUS=$out/corpus
fi
for run in $(seq "$runs"); do
  for kind in image gfx; do
    taskset -c "$core" "$build/bench/$kind/bench_$kind" --benchmark_min_time=0.1 \
      --benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true \
      --benchmark_format=json > "$out/$label-$kind-$run.json"
  done
done
python3 "$here/table.py" "$out" image "$label"
python3 "$here/table.py" "$out" gfx "$label"
