#!/usr/bin/env bash
# Times parcelwright-split reading the 200 MiB benchmark CSV (make_bench_csv in bench_lib.sh)
# through a pipe, in packages of 100000 rows with a repeated header, with one job and with every
# processor (the default), side by side in one run: plain UTF-8, --compress zstd,
# --output-encoding utf16lebom and --format xlsx (this last on the first 50 MiB, being slow with
# one job). Prints the median time of each, its ratio to the same run with one job, and the peak
# resident memory (of the largest process).
#
# Usage: bench/compare_stream_jobs.sh [-b BUILD] [-r RUNS] [-k]
#   -b BUILD  build folder of bin/parcelwright-split (default build-bench; configured in Release
#             when missing, the program brought up to date)
#   -r RUNS   timed runs of each command, interleaved (default 3)
#   -k        keep the work folder (the input is reused by later runs when kept)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh

bench_options build-bench 3 "$@"

cli=$(realpath "$build")/bin/parcelwright-split
bench_build "$build" "-DPW_PARTS=engine -DPW_BUILD_TESTS=OFF" parcelwright-split

bench_workdir /tmp/pw-split-bench
input=$work/input.csv
make_bench_csv "$input"
out=$work/out

names=() yardstick=() commands=()
add() {  # NAME OPTIONS SOURCE
  names+=("$1-j1" "$1")
  yardstick+=("$1-j1" "$1-j1")
  commands+=("sh -c '$3 | $cli -q -j 1 -n 100000 --repeat-header $2 - $out'"
             "sh -c '$3 | $cli -q -n 100000 --repeat-header $2 - $out'")
}
add plain "" "cat $input"
add zstd "--compress zstd" "cat $input"
add utf16 "--output-encoding utf16lebom" "cat $input"
add xlsx "--format xlsx" "head -c 52428800 $input"

declare -A times rss
time_commands
rm -rf "$out"

printf "%-9s %10s %7s %-9s %12s\n" command median ratio "to" "peak RSS"
for i in "${!names[@]}"; do
  name=${names[$i]}
  m=$(echo "${times[$name]}" | median)
  base=$(echo "${times[${yardstick[$i]}]}" | median)
  printf "%-9s %7.1f ms %6.2fx %-9s %9d KiB\n" "$name" "$(echo "$m" | awk '{print $1 / 1000}')" \
    "$(echo "$m $base" | awk '{print ($2 > 0 ? $1 / $2 : 0)}')" "${yardstick[$i]}" "${rss[$name]}"
done
