#!/usr/bin/env bash
# Times the cuts by what the data says against the ordinary split of the same 200 MiB CSV, side by
# side in one run: --by over a key column with 1,000 and with 100,000 distinct values, and
# --parts 10 (which counts the rows first); GNU split -l 100000 as the yardstick. Prints the
# median time of each, its ratio to the ordinary split, and the peak resident memory. The floor
# of the 100,000 values: a small program that only creates 100,000 files of the same sizes
# (files-100000).
#
# Usage: bench/compare_by_value.sh [-b BUILD] [-r RUNS] [-k]
#   -b BUILD  build folder of bin/parcelwright-split (default build-bench)
#   -r RUNS   timed runs of each command, interleaved (default 5)
#   -k        keep the work folder
# Targets: --by with 1,000 values at most 1.5x the ordinary split, 100,000 values at most 3x
# (each value is a file: creating them is most of that time), --parts 10 at most 1.2x.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh

bench_options build-bench 5 "$@"

cli=$build/bin/parcelwright-split
bench_build "$build" "-DPW_PARTS=engine -DPW_BUILD_TESTS=OFF" parcelwright-split

bench_workdir /tmp/pw-by-value-bench
make_bench_csv "$work/input.csv"
for values in 1000 100000; do make_keyed_csv "$work/input.csv" $values "$work/keys$values.csv"; done

# Creates COUNT files of SIZE bytes in FOLDER: open, one write, close.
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
names=(split plain by-1000 by-100000 files-100000 parts-10)
commands=(
  "split -l 100000 $work/keys1000.csv $out/x"
  "$cli -q -n 100000 --header --output-encoding utf8 $work/keys1000.csv $out"
  "$cli -q --header --by key --output-encoding utf8 $work/keys1000.csv $out"
  "$cli -q --header --by key --output-encoding utf8 $work/keys100000.csv $out"
  "python3 $work/make_files.py $out 100000 $per_file"
  "$cli -q --parts 10 --header --output-encoding utf8 $work/keys1000.csv $out"
)

declare -A times rss
time_commands
rm -rf "$out"

plain=$(echo "${times[plain]}" | median)
printf "%-12s %10s %8s %10s\n" command median_s x_plain peak_KiB
for name in "${names[@]}"; do
  m=$(echo "${times[$name]}" | median)
  awk -v n="$name" -v m="$m" -v p="$plain" -v k="${rss[$name]}" \
    'BEGIN { printf "%-12s %10.3f %8.2f %10s\n", n, m / 1e6, m / p, k }'
done
