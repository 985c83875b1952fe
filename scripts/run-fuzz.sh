#!/usr/bin/env bash
# Builds the statement reader's fuzz target with clang in build/fuzz and runs it
# for a bounded time from the test fixtures. Fails on any crash, leak or hang
# (libFuzzer's own exit status); the input that failed is kept in build/fuzz.
set -euo pipefail
build=${FUZZ_BUILD:-build/fuzz}
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DTAMERIX_FUZZ=ON -DTAMERIX_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target statement_reader_fuzz write_statement_seeds

seeds="$build/seeds"
corpus="$build/corpus"
rm -rf "$seeds" "$corpus"
mkdir -p "$corpus"
"$build/fuzz/write_statement_seeds" "$seeds"

echo "Fuzzing the statement reader for ${seconds} s"
# New inputs go to the working corpus; the seeds stay as written.
"$build/fuzz/statement_reader_fuzz" "$corpus" "$seeds" \
  -dict=fuzz/statement.dict -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$build/" -print_final_stats=1 -close_fd_mask=1 2>"$build/fuzz.log" || {
  status=$?
  tail -n 60 "$build/fuzz.log"
  echo "The statement reader's fuzz run failed (status $status); see $build/fuzz.log"
  exit "$status"
}
grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$build/fuzz.log" || true
echo "Fuzz run passed."
