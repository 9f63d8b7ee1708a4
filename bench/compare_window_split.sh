#!/usr/bin/env bash
# Times a split from the main window against parcelwright-split with the same options on the same
# file, pair by pair in one run: 10,000 packages of 50 rows (a 48 MiB file of 500,000 rows) and 20
# packages of 100,000 rows (2,000,000 rows). The command line is timed as a whole command; the
# window from the press of Split to the end of the run (window_split_bench: offscreen, without the
# window's start-up, which is not part of a split); and the split by column value (Settings >
# Split by Column..., one package per value) over the larger file with a key column of 1,000
# values in front, against `--by 1`. Prints the medians and the ratio window / CLI.
#
# Usage: bench/compare_window_split.sh [-b BUILD] [-r RUNS] [-k]
#   -b BUILD  build folder with bin/parcelwright-split and bin/window_split_bench (default
#             build-bench-window; configured in Release when missing, both brought up to date)
#   -r RUNS   timed runs of each command, interleaved (default 7)
#   -k        keep the work folder (the inputs are reused by later runs when kept)
# Target: at most 1.25x for both; goal 1.05x.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh

bench_options build-bench-window 7 "$@"

bench_build "$build" "-DPW_BUILD_TESTS=ON" parcelwright-split window_split_bench
cli=$build/bin/parcelwright-split
window=$build/bin/window_split_bench

bench_workdir /tmp/pw-window-bench

# Deterministic rows of about 100 bytes ended by LF; every tenth holds é, ü, € or 中.
make_input() {  # file rows
  [ -s "$1" ] && return
  echo "Making $1 ..." >&2
  awk -v rows="$2" 'BEGIN {
    pad = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
    split("é ü € 中", special, " ");
    for (n = 1; n <= rows; n++) {
      text = substr(pad, 1 + n % 23, 60 + n % 17);
      if (n % 10 == 0) text = special[1 + int(n / 10) % 4] text;
      printf "%09d,%s,%d.%02d,x\n", n, text, n % 9973, n % 100;
    }
  }' > "$1"
}
make_input "$work/small-packages.csv" 500000
make_input "$work/large-packages.csv" 2000000
[ -s "$work/by-value.csv" ] ||
  awk -F, '{ print "k" (($1 * 7919) % 1000) "," $0 }' "$work/large-packages.csv" > "$work/by-value.csv"

out=$work/out
printf "%-26s %12s %12s %7s\n" case "CLI median" "window med." ratio
for case in "small-packages 50" "large-packages 100000" "by-value 0 by1"; do
  set -- $case
  input=$work/$1.csv rows=$2 format=${3:-csv}
  cli_options=(-n "$rows") label="-n $rows"
  [ "$format" = by1 ] && cli_options=(--by 1) label="--by 1"
  cli_times="" window_times=""
  for ((r = 0; r < runs; r++)); do
    rm -rf "$out"; sync
    start=$(date +%s%N)
    "$cli" -q "${cli_options[@]}" "$input" "$out"
    end=$(date +%s%N)
    cli_times+="$(( (end - start) / 1000 )) "
    rm -rf "$out"; sync
    window_times+="$("$window" "$input" "$out" "$rows" "$format") "
  done
  rm -rf "$out"
  c=$(echo "$cli_times" | median) w=$(echo "$window_times" | median)
  printf "%-26s %9.1f ms %9.1f ms %6.2fx\n" "$(basename "$input") $label" \
    "$(echo "$c" | awk '{print $1 / 1000}')" "$(echo "$w" | awk '{print $1 / 1000}')" \
    "$(echo "$w $c" | awk '{print $1 / $2}')"
done
