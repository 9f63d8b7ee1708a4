#!/usr/bin/env bash
# Times parcelwright-split against GNU coreutils on the same 200 MiB CSV, side by side in one run:
# `split -l 100000` (the yardstick), `cp`, `iconv -f UTF-8 -t UTF-16LE`, and three splits of
# 100000 rows with the header repeated: UTF-8 to UTF-8 (fixed input encoding), the same with
# automatic detection, the same on a copy whose last line holds one byte that is not UTF-8 (split
# again as ANSI), and UTF-8 to UTF-16 LE. Prints the median time of each, its ratio to
# `split`, and the peak resident memory. Then the peak memory of a split of one 64 MiB line.
#
# Usage: bench/compare_split.sh [-b BUILD] [-r RUNS] [-k]
#   -b BUILD  build folder of bin/parcelwright-split (default build-bench; configured in Release
#             when missing, the program brought up to date)
#   -r RUNS   timed runs of each command, interleaved (default 11)
#   -k        keep the work folder (the input is reused by later runs when kept)
# Targets: utf8 at most 1.2x split, auto at most 1.15x, utf16lebom at most 3.0x; peak memory at
# most 32 MiB on short lines.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh

bench_options build-bench 11 "$@"

cli=$build/bin/parcelwright-split
bench_build "$build" "-DPW_PARTS=engine -DPW_BUILD_TESTS=OFF" parcelwright-split

bench_workdir /tmp/pw-split-bench
input=$work/input.csv
make_bench_csv "$input"
ls -l "$input" >&2
# The same bytes with one Latin-1 letter on the last line: automatic detection finds it last.
late=$work/late-ansi.csv
if [ ! -f "$late" ]; then
  head -c -2 "$input" > "$late"
  printf '\xe9\n' >> "$late"
fi

out=$work/out
names=(split cp iconv pw-utf8 pw-auto pw-auto-late pw-utf16)
commands=(
  "split -l 100000 $input $out/x"
  "cp $input $out/copy"
  "iconv -f UTF-8 -t UTF-16LE $input -o $out/utf16"
  "$cli -q -n 100000 --repeat-header --input-encoding utf8 --output-encoding utf8 $input $out"
  "$cli -q -n 100000 --repeat-header --input-encoding auto --output-encoding utf8 $input $out"
  "$cli -q -n 100000 --repeat-header --input-encoding auto --output-encoding utf8 $late $out"
  "$cli -q -n 100000 --repeat-header --input-encoding utf8 --output-encoding utf16lebom $input $out"
)

declare -A times rss
time_commands
rm -rf "$out"

base=$(echo "${times[split]}" | median)
printf "%-10s %10s %7s %12s\n" command median ratio "peak RSS"
for name in "${names[@]}"; do
  m=$(echo "${times[$name]}" | median)
  printf "%-10s %7.1f ms %6.2fx %9d KiB\n" "$name" "$(echo "$m" | awk '{print $1 / 1000}')" \
    "$(echo "$m $base" | awk '{print ($2 > 0 ? $1 / $2 : 0)}')" "${rss[$name]}"
done

# One 64 MiB line: memory must stay a small multiple of the line.
long=$work/long.csv
head -c $((64 * 1024 * 1024)) /dev/zero | tr '\0' 'a' > "$long"
for enc in utf8 utf16lebom; do
  rm -rf "$out"; mkdir -p "$out"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$cli" -q --output-encoding "$enc" "$long" "$out" >/dev/null 2>&1
  stats=$(tail -1 "$work/time.txt")
  echo "64 MiB single line, $enc: ${stats% *} s, peak RSS ${stats#* } KiB"
done
rm -rf "$out" "$long"
