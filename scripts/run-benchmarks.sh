#!/usr/bin/env bash
# Runs every benchmark program of a build folder, or those whose names hold the
# second argument; each prints its own figures.
set -euo pipefail
build=${1:-build/bench}
only=${2:-}
found=0
for program in "$build"/bench/bench_*; do
  [[ -x $program ]] || continue
  [[ -z $only || $(basename "$program") == *"$only"* ]] || continue
  found=1
  echo "== $(basename "$program")"
  "$program"
done
((found)) || echo "No benchmarks${only:+ named *$only*} are built yet."
