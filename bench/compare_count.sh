#!/usr/bin/env bash
# Times the input-line count against `wc -l` on the same ~100 MiB file, side by side in one run.
# The count must stay within 1.5 times the time of `wc -l`.
#
# Usage: bench/compare_count.sh [-b BUILD] [-r RUNS] [-c 'COUNT COMMAND'] [-k]
#   -b BUILD    build folder whose engine library the driver links (default build-bench; the target
#               pw_engine is built there when missing)
#   -r RUNS     timed runs of each command (default 15), interleaved, median compared
#   -c COMMAND  the counting command to time; the file path is appended (default: a small driver
#               over the engine's CountInputRows; e.g. 'build/bin/parcelwright-split --count')
#   -k          keep the work folder (the input file is reused by later runs when kept)
# hyperfine is used for an extra report when it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh

build=build-bench
runs=15
count_cmd=""
keep=0
while getopts "b:r:c:k" opt; do
  case $opt in
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    c) count_cmd=$OPTARG ;;
    k) keep=1 ;;
    *) sed -n '2,14p' "$0"; exit 2 ;;
  esac
done

bench_workdir /tmp/pw-count-bench
input=$work/input.csv
target=$((100 * 1024 * 1024))

# Deterministic content: lines of about 100 bytes, every 13th ended by CR LF, every 29th by a
# lone CR, the rest by LF. The expected count is written beside the file.
if [ ! -s "$input" ] || [ ! -s "$input.lines" ]; then
  echo "Making $input ..." >&2
  awk -v target="$target" 'BEGIN {
    pad = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
    size = 0; n = 0;
    while (size < target) {
      n++;
      line = sprintf("%09d,%s,%d.%02d", n, substr(pad, 1 + n % 23, 60 + n % 17), n % 9973, n % 100);
      if (n % 29 == 0) end = "\r"; else if (n % 13 == 0) end = "\r\n"; else end = "\n";
      printf "%s%s", line, end;
      size += length(line) + length(end);
    }
    print n > "/dev/stderr";
  }' > "$input" 2> "$input.lines"
fi
expected=$(cat "$input.lines")

if [ -z "$count_cmd" ]; then
  cat > "$work/count_rows.cpp" <<'CPP'
#include <cstdio>
#include <exception>
#include "engine/input/inspection.h"
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    try {
        std::printf("%lld\n", static_cast<long long>(pw::engine::CountInputRows(argv[1])));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
CPP
  # The input stage and what it stands on.
  libraries=("$build/src/engine/libpw_engine_input.a" "$build/src/engine/libpw_engine_job.a"
             "$build/src/text/libpw_text.a" "$build/src/platform/libpw_platform_core.a")
  for library in "${libraries[@]}"; do
    [ -f "$library" ] || bench_build "$build" "-DPW_PARTS=engine -DPW_BUILD_TESTS=OFF" pw_engine_input
  done
  "${CXX:-c++}" -std=c++20 -O2 -Isrc "$work/count_rows.cpp" "${libraries[@]}" \
    $(pkg-config --libs libisal libzstd libcrypto) -pthread -o "$work/count_rows"
  count_cmd=$work/count_rows
fi

# Warm the page cache and check the answer (wc -l sees only the LF bytes, so its figure differs).
# The driver prints the bare count; parcelwright-split --count prints "... (1,234 rows)".
got=$($count_cmd "$input" | head -1 | sed -E 's/.*\(([0-9][0-9,. ]*) rows\).*/\1/' | tr -d ',. ')
if [ "$got" != "$expected" ]; then
  echo "count mismatch: got '$got', expected $expected" >&2
  exit 1
fi
wc -l < "$input" > /dev/null

now_us() { local t=$EPOCHREALTIME; echo "${t/[.,]/}"; }
time_once() {
  local start end
  start=$(now_us)
  "$@" > /dev/null
  end=$(now_us)
  echo $((end - start))
}

wc_times=()
count_times=()
for ((i = 0; i < runs; i++)); do
  wc_times+=("$(time_once wc -l "$input")")
  # shellcheck disable=SC2086 # the command may carry its own arguments
  count_times+=("$(time_once $count_cmd "$input")")
done
wc_med=$(printf '%s\n' "${wc_times[@]}" | median)
count_med=$(printf '%s\n' "${count_times[@]}" | median)

printf 'file:         %s (%d bytes, %d lines)\n' "$input" "$(stat -c %s "$input")" "$expected"
printf 'wc -l:        %8.1f ms (median of %d)\n' "$(awk -v t="$wc_med" 'BEGIN { print t / 1000 }')" "$runs"
printf 'count:        %8.1f ms (median of %d): %s\n' "$(awk -v t="$count_med" 'BEGIN { print t / 1000 }')" "$runs" "$count_cmd"
ratio=$(awk -v a="$count_med" -v b="$wc_med" 'BEGIN { printf "%.2f", a / b }')
echo "ratio:        $ratio (limit 1.50)"

if command -v hyperfine > /dev/null; then
  hyperfine -N --warmup 2 --runs "$runs" "wc -l $input" "$count_cmd $input"
fi
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' || { echo "slower than 1.5 x wc -l" >&2; exit 1; }
