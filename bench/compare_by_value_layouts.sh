#!/usr/bin/env bash
# Times what package names cost a split by column value, side by side in one run, on the 200 MiB
# CSV with a key column of 1,000 and of 100,000 distinct values: the default names, --pad,
# --name-template, --layout hive and --layout hive --drop-partition-columns, and two columns
# (--by key,note: note is the last column and holds one value, so the packages are the same;
# flat and in nested folders without both columns). With -o OLD (a
# parcelwright-split built before names could be chosen) the default names of both builds run
# in pairs, to show that naming costs nothing where nothing is chosen. The floor of partition
# folders: a small program that makes 100,000 folders of one file each (folders-100000), beside
# one that makes the same files in one folder (files-100000). Prints the median time of each
# command, its ratio to the default names of the same value count, and the peak resident memory.
#
# Usage: bench/compare_by_value_layouts.sh [-b BUILD] [-r RUNS] [-k] [-o OLD]
#   -b BUILD  build folder of bin/parcelwright-split (default build-bench)
#   -r RUNS   timed runs of each command, interleaved (default 5)
#   -k        keep the work folder
#   -o OLD    another parcelwright-split to pair with the default names
# Targets: names (pad, templates) within 1.05x of the default names; the default names within
# 1.05x of OLD; partition folders at their floor (folders-100000 against files-100000).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh

old=""
args=()
while [ $# -gt 0 ]; do
  case $1 in
    -o) old=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
bench_options build-bench 5 "${args[@]+"${args[@]}"}"

cli=$build/bin/parcelwright-split
bench_build "$build" "-DPW_PARTS=engine -DPW_BUILD_TESTS=OFF" parcelwright-split

bench_workdir /tmp/pw-by-value-layouts-bench
make_bench_csv "$work/input.csv"
for values in 1000 100000; do make_keyed_csv "$work/input.csv" $values "$work/keys$values.csv"; done

# COUNT files of SIZE bytes: in FOLDER, or each in a folder of its own ("dirs").
cat > "$work/make_files.py" <<'PY'
import os, sys
mode, folder, count, size = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
block = b"x" * size
for i in range(count):
    if mode == "dirs":
        os.mkdir(f"{folder}/key=k{i}")
        path = f"{folder}/key=k{i}/keys100000_1.csv"
    else:
        path = f"{folder}/keys100000_k{i}.csv"
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
    os.write(fd, block)
    os.close(fd)
PY
per_file=$(( $(stat -c %s "$work/keys100000.csv") / 100000 ))

out=$work/out
base="-q --header --by key --output-encoding utf8"
names=() commands=()
add() { names+=("$1"); commands+=("$2"); }
for v in 1000 100000; do
  input=$work/keys$v.csv
  add "names-$v" "$cli $base $input $out"
  [ -n "$old" ] && add "old-$v" "$old $base $input $out"
  add "pad-$v" "$cli $base -n 100000000 --pad 6 $input $out"
  add "template-$v" "$cli $base --name-template 'part-{value}{ext}' $input $out"
  add "hive-$v" "$cli $base --layout hive $input $out"
  add "hive-drop-$v" "$cli $base --layout hive --drop-partition-columns $input $out"
  add "two-$v" "$cli ${base/--by key/--by key,note} $input $out"
  add "two-hive-$v" "$cli ${base/--by key/--by key,note} --layout hive --drop-partition-columns $input $out"
done
add files-100000 "python3 $work/make_files.py files $out 100000 $per_file"
add folders-100000 "python3 $work/make_files.py dirs $out 100000 $per_file"

declare -A times rss
time_commands
rm -rf "$out"

printf "%-18s %10s %9s %10s\n" command median_s x_names peak_KiB
for name in "${names[@]}"; do
  v=${name##*-}
  ref=$(echo "${times[names-$v]}" | median)
  m=$(echo "${times[$name]}" | median)
  awk -v n="$name" -v m="$m" -v p="$ref" -v k="${rss[$name]}" \
    'BEGIN { printf "%-18s %10.3f %9.2f %10s\n", n, m / 1e6, m / p, k }'
done
