#!/usr/bin/env bash
# Times parcelwright-split on every core against its yardsticks, side by side in one run, warm
# cache: each split at the default --jobs (the processors it may run on) and at --jobs 1, beside
# GNU split doing the same cut, on the 200 MiB benchmark CSV (make_bench_csv in bench_lib.sh) and
# a 2 GiB one of the same rows:
#   2 GiB   -n 1030000 --repeat-header                 against split -l 1030000
#   200 MiB -n 100000 --repeat-header, and the same with --input-encoding auto, --records and
#           --output-encoding utf16lebom               against split -l 100000
#   --compress gzip / zstd -n 100000                   against split --filter='gzip -1 ...' /
#                                                      --filter='zstd -q -3 ...'
#   --format xlsx -n 100000 on 1.1 M rows x 10 columns against its own --jobs 1
#   --by over 1,000 values, --repeat-header             against split -l 100000
#   --by over 100,000 values                           against only creating the same files
#   --filter 'gzip -1 > "$FILE.gz"' --filter-jobs 8    against split's same filter
# Prints the median time of each, its ratio to its yardstick, the ratio of the default jobs to
# --jobs 1, and the peak resident memory (/usr/bin/time -v's maximum resident set size).
#
# Usage: bench/compare_jobs.sh [-b BUILD] [-r RUNS] [-k] [-t] [-s] [-p OLD_CLI]
#   -b BUILD    build folder of bin/parcelwright-split (default build-bench; configured in
#               Release when missing, the program brought up to date)
#   -r RUNS     timed runs of each command, interleaved (default 5)
#   -k          keep the work folder (the inputs are reused by later runs when kept)
#   -t          run every command (yardsticks too) on two processors: taskset -c 0,1
#   -s          small only: leave out the 2 GiB file
#   -p OLD_CLI  also time OLD_CLI (today's build) on each --jobs 1 row, for the ratio of --jobs 1
#               to it
# Targets (15 cores / 2 cores): 2 GiB 0.25x / 0.7x split; 200 MiB 0.35x / 0.9x; auto and records
# 0.4x / 1.0x; utf16lebom 0.4x / 1.3x; gzip 0.04x / 0.12x its filter; zstd 0.15x / 0.45x; xlsx
# 0.15x / 0.6x its --jobs 1; by 1,000 values 1.5x / 3.0x split; 100,000 values 1.2x / 1.4x the
# files alone; gzip filter 8 jobs 0.25x / 0.6x; --jobs 1 at most 1.03x today's build.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh

build=build-bench runs=5 keep=0 pin="" small=0 old=""
while getopts "b:r:ktsp:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    k) keep=1 ;;
    t) pin="taskset -c 0,1" ;;
    s) small=1 ;;
    p) old=$(realpath "$OPTARG") ;;
    *) awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0"; exit 2 ;;
  esac
done

cli=$(realpath "$build")/bin/parcelwright-split
bench_build "$build" "-DPW_PARTS=engine -DPW_BUILD_TESTS=OFF" parcelwright-split

bench_workdir /tmp/pw-jobs-bench
input=$work/input.csv
make_bench_csv "$input"
big=$work/big.csv
if [ "$small" = 0 ] && [ ! -s "$big" ]; then
  echo "Making $big ..." >&2
  { cat "$input"; for _ in $(seq 9); do tail -n +2 "$input"; done; } > "$big"
fi
for values in 1000 100000; do make_keyed_csv "$input" $values "$work/keys$values.csv"; done
wide=$work/wide.csv
if [ ! -s "$wide" ]; then
  awk 'BEGIN {
    print "id,name,code,amount,date,city,qty,flag,email,note";
    for (i = 1; i <= 1100000; i++)
      printf "%d,Customer %d,%05d,%d.%02d,2024-%02d-%02d,City %d,%d,%s,user%d@example.com,note %d\n",
        i, i * 7 % 100000, i % 100000, i % 9973, i % 100, 1 + i % 12, 1 + i % 28, i % 8,
        i % 500, (i % 2 ? "TRUE" : "FALSE"), i, i % 1000
  }' > "$wide"
fi
ls -l "$input" "$wide" >&2
[ "$small" = 1 ] || ls -l "$big" >&2

# Creates COUNT files of SIZE bytes in FOLDER: open, one write, close (the by-value floor).
cat > "$work/make_files.py" <<'PY'
import os, sys
folder, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
block = b"x" * size
for i in range(count):
    fd = os.open(f"{folder}/keys100000_k{i}.csv", os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
    os.write(fd, block)
    os.close(fd)
PY
per_file=$(( $(stat -c %s "$work/keys100000.csv") / 100000 ))

out=$work/out
names=() commands=() yardstick=()
# add NAME YARDSTICK COMMAND: a yardstick names itself. A split (COMMAND starting with PW, the
# program) is timed at the default jobs as NAME and at --jobs 1 as NAME-j1, which is measured
# against the same yardstick, or against OLD_CLI's run of the same split (NAME-old) when given.
add() {
  local name=$1 against=$2 command=$3
  names+=("$name") yardstick+=("$against") commands+=("$pin $command")
  if [[ $command == PW* ]]; then
    commands[-1]="$pin $cli ${command#PW}"
    if [ -n "$old" ]; then
      names+=("$name-old") yardstick+=("$against") commands+=("$pin $old ${command#PW}")
      against=$name-old
    fi
    names+=("$name-j1") yardstick+=("$against") commands+=("$pin $cli --jobs 1 ${command#PW}")
  fi
}
gzip_filter="--filter='gzip -1 > \$FILE.gz'"
zstd_filter="--filter='zstd -q -3 -o \$FILE.zst'"
if [ "$small" = 0 ]; then
  add split-2g split-2g "split -l 1030000 $big $out/x"
  add pw-2g split-2g "PW -q -n 1030000 --repeat-header --input-encoding utf8 --output-encoding utf8 $big $out"
fi
add split split "split -l 100000 $input $out/x"
add pw split "PW -q -n 100000 --repeat-header --input-encoding utf8 --output-encoding utf8 $input $out"
add pw-auto split "PW -q -n 100000 --repeat-header --input-encoding auto --output-encoding utf8 $input $out"
add pw-records split "PW -q -n 100000 --repeat-header --records --output-encoding utf8 $input $out"
add pw-utf16 split "PW -q -n 100000 --repeat-header --input-encoding utf8 --output-encoding utf16lebom $input $out"
add split-gzip split-gzip "split -l 100000 $gzip_filter $input $out/x"
add pw-gzip split-gzip "PW -q -n 100000 --compress gzip --output-encoding utf8 $input $out"
add split-zstd split-zstd "split -l 100000 $zstd_filter $input $out/x"
add pw-zstd split-zstd "PW -q -n 100000 --compress zstd --output-encoding utf8 $input $out"
add pw-xlsx pw-xlsx-j1 "PW -q -n 100000 --header --format xlsx $wide $out"
add pw-by-1000 split "PW -q --header --repeat-header --by key --output-encoding utf8 $work/keys1000.csv $out"
add files-100000 files-100000 "python3 $work/make_files.py $out 100000 $per_file"
add pw-by-100000 files-100000 "PW -q --header --by key --output-encoding utf8 $work/keys100000.csv $out"
add pw-filter-8 split-gzip "PW -q -n 100000 --filter 'gzip -1 > \"\$FILE.gz\"' --filter-jobs 8 --output-encoding utf8 $input $out"

declare -A times rss
time_commands
rm -rf "$out"

echo "processors: ${pin:-all $(nproc)}; runs: $runs"
printf "%-16s %11s %8s %-14s %8s %12s\n" command median ratio to "x --j1" "peak RSS"
for i in "${!names[@]}"; do
  name=${names[$i]}
  m=$(echo "${times[$name]}" | median)
  base=$(echo "${times[${yardstick[$i]}]}" | median)
  vs_single=""
  if [ -n "${times[$name-j1]:-}" ]; then
    s=$(echo "${times[$name-j1]}" | median)
    vs_single=$(echo "$m $s" | awk '{printf "%.2fx", ($2 > 0 ? $1 / $2 : 0)}')
  fi
  printf "%-16s %8.1f ms %7.2fx %-14s %8s %9d KiB\n" "$name" "$(echo "$m" | awk '{print $1 / 1000}')" \
    "$(echo "$m $base" | awk '{print ($2 > 0 ? $1 / $2 : 0)}')" "${yardstick[$i]}" "$vs_single" \
    "${rss[$name]}"
done
