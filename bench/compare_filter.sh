#!/usr/bin/env bash
# Times parcelwright-split --filter on the 200 MiB benchmark CSV (make_bench_csv in bench_lib.sh),
# side by side in one run, in packages of 100000 rows: the plain split (packages written as
# files), the same bytes handed to `cat > "$FILE"`, GNU `split -l 100000 --filter='cat > $FILE'`,
# the floor of that filter (only starting `sh -c 'cat > "$FILE"'` once per package, with no
# input), GNU `split -l 100000 --filter='gzip -1 > $FILE.gz'`, and parcelwright-split --filter
# 'gzip -1 > "$FILE.gz"' --filter-jobs 2 and 8. Prints the median time of each, its ratio to its
# yardstick, and the peak resident memory (of the largest process).
#
# Usage: bench/compare_filter.sh [-b BUILD] [-r RUNS] [-k]
#   -b BUILD  build folder of bin/parcelwright-split (default build-bench; configured in Release
#             when missing, the program brought up to date)
#   -r RUNS   timed runs of each command, interleaved (default 7)
#   -k        keep the work folder (the input is reused by later runs when kept)
# Targets: cat at most 1.2x the plain split; gzip with 2 jobs at most 0.6x split's gzip filter,
# with 8 jobs at most 0.25x.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh

bench_options build-bench 7 "$@"

cli=$(realpath "$build")/bin/parcelwright-split
bench_build "$build" "-DPW_PARTS=engine -DPW_BUILD_TESTS=OFF" parcelwright-split

bench_workdir /tmp/pw-split-bench
input=$work/input.csv
make_bench_csv "$input"
ls -l "$input" >&2

out=$work/out
packages=$(( ($(wc -l < "$input") + 99999) / 100000 ))
# Starts the cat filter COUNT times with no input, as a split hands a package to each: what the
# commands cost before any byte reaches them.
cat > "$work/start_commands.sh" <<'SH'
for i in $(seq "$1"); do
  FILE="$2/s$i" sh -c 'cat > "$FILE"' </dev/null
done
SH
names=(pw-plain pw-cat split-cat starts-only split-gzip pw-gzip-j2 pw-gzip-j8)
yardstick=(pw-plain pw-plain pw-plain pw-plain split-gzip split-gzip split-gzip)
commands=(
  "$cli -q -n 100000 $input $out"
  "$cli -q -n 100000 --filter 'cat > \"\$FILE\"' $input $out"
  "split -l 100000 --filter='cat > \$FILE' $input $out/x"
  "sh $work/start_commands.sh $packages $out"
  "split -l 100000 --filter='gzip -1 > \$FILE.gz' $input $out/x"
  "$cli -q -n 100000 --filter 'gzip -1 > \"\$FILE.gz\"' --filter-jobs 2 $input $out"
  "$cli -q -n 100000 --filter 'gzip -1 > \"\$FILE.gz\"' --filter-jobs 8 $input $out"
)

declare -A times rss
time_commands
rm -rf "$out"

printf "%-11s %10s %7s %-11s %12s\n" command median ratio "to" "peak RSS"
for i in "${!names[@]}"; do
  name=${names[$i]}
  m=$(echo "${times[$name]}" | median)
  base=$(echo "${times[${yardstick[$i]}]}" | median)
  printf "%-11s %7.1f ms %6.2fx %-11s %9d KiB\n" "$name" "$(echo "$m" | awk '{print $1 / 1000}')" \
    "$(echo "$m $base" | awk '{print ($2 > 0 ? $1 / $2 : 0)}')" "${yardstick[$i]}" "${rss[$name]}"
done
