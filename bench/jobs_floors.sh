#!/usr/bin/env bash
# The floors of the every-core rows that miss their goals (bench/compare_jobs.sh), each timed
# side by side with its row in one run, warm cache, on the 200 MiB benchmark CSV:
#   --input-encoding auto       the same split with the encoding given (utf8): the detection's
#                               own cost
#   --output-encoding utf16lebom  the packages' bytes written from memory on every thread
#                               (jobs_floor write: as many files of the largest package's size,
#                               pwrite 256 KiB at a time), and cp of the packages
#   --compress gzip / zstd      the largest package compressed alone with the split's own
#                               compressor and level, times the rounds the packages take on the
#                               threads (ceil(packages / threads)); and all the packages so
#                               compressed on every thread (jobs_floor compress)
#   --by over 1,000 / 100,000 values  the one thread that reads and routes the rows
#                               (--count --by), one thread creating the same files alone (the
#                               yardstick of compare_jobs.sh), and every thread creating them
# Prints each row's median, its yardstick's ratio (as compare_jobs.sh), the floor's median and
# the row's ratio to it, and the peak resident memory (/usr/bin/time -v's maximum resident set).
#
# Usage: bench/jobs_floors.sh [-b BUILD] [-r RUNS] [-k] [-t]
#   -b BUILD  build folder of bin/parcelwright-split and bin/jobs_floor (default build-bench;
#             configured in Release when missing, the programs brought up to date)
#   -r RUNS   timed runs of each command, interleaved (default 5)
#   -k        keep the work folder (the inputs are reused by later runs when kept)
#   -t        run every command on two processors: taskset -c 0,1
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh

build=build-bench runs=5 keep=0 pin=""
while getopts "b:r:kt" opt; do
  case $opt in
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    k) keep=1 ;;
    t) pin="taskset -c 0,1" ;;
    *) awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0"; exit 2 ;;
  esac
done

bin=$(realpath "$build")/bin
cli=$bin/parcelwright-split floor=$bin/jobs_floor
bench_build "$build" "-DPW_PARTS=engine -DPW_BUILD_TESTS=OFF" parcelwright-split jobs_floor

bench_workdir /tmp/pw-jobs-floors
input=$work/input.csv
make_bench_csv "$input"
for values in 1000 100000; do make_keyed_csv "$input" $values "$work/keys$values.csv"; done
threads=$($pin nproc)

# What the floors are made of: the packages of -n 100000 as split cuts them (the compressed
# rows' packages hold the same bytes), and the UTF-16 packages as the split writes them.
plain=$work/packages utf16=$work/utf16
rm -rf "$plain" "$utf16"; mkdir -p "$plain" "$utf16"
split -l 100000 "$input" "$plain/x"
"$cli" -q -n 100000 --repeat-header --input-encoding utf8 --output-encoding utf16lebom \
  "$input" "$utf16"
largest=$(ls -S "$plain"/* | head -1)
packages=$(ls "$plain" | wc -l)
rounds=$(( (packages + threads - 1) / threads ))
utf16_count=$(ls "$utf16" | wc -l)
utf16_size=$(stat -c %s "$(ls -S "$utf16"/* | head -1)")

# Creates COUNT files of SIZE bytes in FOLDER on one thread: open, one write, close.
cat > "$work/make_files.py" <<'PY'
import os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
block = b"x" * size
for i in range(count):
    fd = os.open(f"{folder}/k{i}.csv", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
    os.write(fd, block)
    os.close(fd)
PY

out=$work/out
names=() commands=()
add() { names+=("$1"); commands+=("$pin $2"); }
add split "split -l 100000 $input $out/x"
add split-gzip "split -l 100000 --filter='gzip -1 > \$FILE.gz' $input $out/x"
add split-zstd "split -l 100000 --filter='zstd -q -3 -o \$FILE.zst' $input $out/x"
add pw "$cli -q -n 100000 --repeat-header --input-encoding utf8 --output-encoding utf8 $input $out"
add pw-auto "$cli -q -n 100000 --repeat-header --input-encoding auto --output-encoding utf8 $input $out"
add pw-utf16 "$cli -q -n 100000 --repeat-header --input-encoding utf8 --output-encoding utf16lebom $input $out"
add write-utf16 "$floor write $out $threads $utf16_count $utf16_size"
add cp-utf16 "cp -r $utf16/. $out/"
add pw-gzip "$cli -q -n 100000 --compress gzip --output-encoding utf8 $input $out"
add gzip-largest "$floor compress gzip 1 $largest"
add gzip-all "$floor compress gzip $threads $plain/*"
add pw-zstd "$cli -q -n 100000 --compress zstd --output-encoding utf8 $input $out"
add zstd-largest "$floor compress zstd 1 $largest"
add zstd-all "$floor compress zstd $threads $plain/*"
for values in 1000 100000; do
  keyed=$work/keys$values.csv
  add pw-by-$values "$cli -q --header --repeat-header --by key --output-encoding utf8 $keyed $out"
  add count-by-$values "$cli -q --count --header --by key $keyed"
  size=$(( $(stat -c %s "$keyed") / values ))
  add files-$values "python3 $work/make_files.py $out $values $size"
  add write-$values "$floor write $out $threads $values $size"
done

declare -A times rss
time_commands
rm -rf "$out"

med() { echo "${times[$1]}" | median; }
# row NAME YARDSTICK FLOOR [ROUNDS]: the row beside its yardstick and its floor (the floor's
# median times ROUNDS, default 1).
row() {
  local m base f
  m=$(med "$1") base=$(med "$2") f=$(echo "$(med "$3") ${4:-1}" | awk '{print $1 * $2}')
  printf "%-14s %8.1f ms %6.2fx %-11s %-16s %8.1f ms %6.2fx %9d KiB\n" "$1" "$(echo "$m" | awk '{print $1 / 1000}')" \
    "$(echo "$m $base" | awk '{print ($2 > 0 ? $1 / $2 : 0)}')" "$2" "$3${4:+ x$4}" \
    "$(echo "$f" | awk '{print $1 / 1000}')" "$(echo "$m $f" | awk '{print ($2 > 0 ? $1 / $2 : 0)}')" \
    "${rss[$1]}"
}
echo "processors: ${pin:-all} ($threads threads); runs: $runs; $packages packages of -n 100000" \
  "($rounds rounds), $utf16_count UTF-16 packages of at most $utf16_size bytes"
printf "%-14s %11s %7s %-11s %-16s %11s %7s %13s\n" row median ratio to floor median "/floor" "peak RSS"
row pw-auto split pw
row pw-utf16 split write-utf16
row pw-utf16 split cp-utf16
row pw-gzip split-gzip gzip-largest "$rounds"
row pw-gzip split-gzip gzip-all
row pw-zstd split-zstd zstd-largest "$rounds"
row pw-zstd split-zstd zstd-all
for values in 1000 100000; do
  row pw-by-$values split count-by-$values
  row pw-by-$values split files-$values
  row pw-by-$values split write-$values
done
echo "floors' peak RSS (KiB):" \
  "$(for n in pw write-utf16 cp-utf16 gzip-largest gzip-all zstd-largest zstd-all count-by-1000 count-by-100000 write-1000 write-100000; do
       printf "%s %s; " "$n" "${rss[$n]}"; done)"
