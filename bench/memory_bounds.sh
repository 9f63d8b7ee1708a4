#!/usr/bin/env bash
# Peak resident memory of the split in the cases that used to let it grow with the input: many
# values under --by with compression and few descriptors, one very long key field, one very
# long value, a very long header repeated in every package, the same header for workbooks, one
# package for each of many rows.
# With as many distinct values as rows (1,000,000 and 5,000,000), plain, compressed under few
# descriptors, in partition folders, through a filter command and counted (--count --by).
# Makes the fixtures (about 1.7 GiB in the work folder), runs each case once under
# /usr/bin/time -v and prints its exit status and peak RSS.
#
# Usage: bench/memory_bounds.sh [-b BUILD] [-k]
#   -b BUILD  build folder of bin/parcelwright-split (default build-bench)
#   -k        keep the work folder (the fixtures are made again otherwise)
# PW_SPLIT=PATH measures that parcelwright-split instead (an older build, say).
# Targets: every --by case at most 64 MiB, every other case at most 16 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh

bench_options build-bench 1 "$@"
if [ -n "${PW_SPLIT:-}" ]; then
  cli=$(realpath "$PW_SPLIT")
else
  cli=$(realpath -m "$build/bin/parcelwright-split")
  bench_build "$build" "-DPW_PARTS=engine -DPW_BUILD_TESTS=OFF" parcelwright-split
fi

bench_workdir /tmp/pw-memory-bench
fix=$work/fixtures
mkdir -p "$fix"

# VALUES distinct keys over 2,000,000 rows of about 100 bytes (200 MiB), each value's rows
# spread over the whole file, so that every value's package is written to many times.
make_values() {
  [ -s "$2" ] || awk -v v="$1" -v n=2000000 'BEGIN {
    print "key,n,text";
    pad = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
    for (i = 0; i < n; i++) printf "k%d,%d,%s\n", (i * 7919) % v, i, substr(pad, 1 + i % 23, 60 + i % 17)
  }' > "$2"
}
make_values 40000 "$fix/values40000.csv"
make_values 100000 "$fix/values100000.csv"

# As many distinct short keys as rows (1,000,000 and 5,000,000 rows of "<key>,<payload>", each
# key once): the per-value state of the split, beyond its memory budget, is in temporary files.
make_distinct() {
  [ -s "$2" ] || awk -v n="$1" 'BEGIN {
    print "key,payload";
    for (i = 0; i < n; i++) printf "%d,p%d\n", (i * 7919) % n, i
  }' > "$2"
}
make_distinct 1000000 "$fix/distinct1000000.csv"
make_distinct 5000000 "$fix/distinct5000000.csv"

# A stray quote opens the key field of the second row: the field runs over 300 MiB of lines.
[ -s "$fix/longfield.csv" ] || {
  printf 'key,v\na,1\n"b,2\n'
  yes 'c,3333333333333333333333333333333333333333' | head -c $((300 << 20)) || true
  printf '\nd,4\n'
} > "$fix/longfield.csv"

# One row whose key is a 512 MiB value (no quotes, no breaks), between two short rows.
[ -s "$fix/longvalue.csv" ] || {
  printf 'key,v\na,1\n'
  head -c $((512 << 20)) /dev/zero | tr '\0' 'x'
  printf ',2\nb,3\n'
} > "$fix/longvalue.csv"

# A 300 MiB header (its first name is "key"), then a few rows.
[ -s "$fix/longheader.csv" ] || {
  printf 'key,'
  head -c $((300 << 20)) /dev/zero | tr '\0' 'h'
  printf '\n'
  for i in 1 2 3 4 5 6; do printf 'k%d,%d\n' $((i % 3)) "$i"; done
} > "$fix/longheader.csv"

# 600,000 short rows (about 10 MiB, so automatic detection checks it beside the split): one
# package each with -n 1.
[ -s "$fix/manyrows.csv" ] || awk 'BEGIN { print "key,n"; for (i = 0; i < 600000; i++) printf "k%d,%d\n", i % 97, i }' > "$fix/manyrows.csv"

out=$work/out
names=(by-zstd-40000-n64 by-zstd-100000-n64 by-gzip-40000-n64 by-gzip-100000-n64
       by-zstd-40000 by-plain-100000-n64 by-long-field by-long-value by-long-header
       xlsx-long-header split-long-field split-many-packages
       by-plain-1000000 by-zstd-1000000-n64 by-gzip-1000000-n64 by-hive-zstd-1000000-n64
       by-filter-100000 count-by-1000000 by-plain-5000000 count-by-5000000)
commands=(
  "ulimit -n 64; $cli -q --header --by key --compress zstd $fix/values40000.csv $out"
  "ulimit -n 64; $cli -q --header --by key --compress zstd $fix/values100000.csv $out"
  "ulimit -n 64; $cli -q --header --by key --compress gzip $fix/values40000.csv $out"
  "ulimit -n 64; $cli -q --header --by key --compress gzip $fix/values100000.csv $out"
  "$cli -q --header --by key --compress zstd $fix/values40000.csv $out"
  "ulimit -n 64; $cli -q --header --by key $fix/values100000.csv $out"
  "$cli -q --header --by key $fix/longfield.csv $out"
  "$cli -q --header --by key $fix/longvalue.csv $out"
  "$cli -q --header --repeat-header --by key $fix/longheader.csv $out"
  "$cli -q --header --repeat-header --format xlsx $fix/longheader.csv $out"
  "$cli -q --records -n 2 $fix/longfield.csv $out"
  "$cli -q -n 1 $fix/manyrows.csv $out"
  "$cli -q --header --by key $fix/distinct1000000.csv $out"
  "ulimit -n 64; $cli -q --header --by key --compress zstd $fix/distinct1000000.csv $out"
  "ulimit -n 64; $cli -q --header --by key --compress gzip $fix/distinct1000000.csv $out"
  "ulimit -n 64; $cli -q --header --by key --layout hive --compress zstd $fix/distinct1000000.csv $out"
  "$cli -q --header --by key --filter 'cat >/dev/null' $fix/values100000.csv $out"
  "$cli -q --count --header --by key $fix/distinct1000000.csv"
  "$cli -q --header --by key $fix/distinct5000000.csv $out"
  "$cli -q --count --header --by key $fix/distinct5000000.csv"
)

printf "%-22s %6s %12s\n" case exit peak_KiB
for i in "${!names[@]}"; do
  rm -rf "$out"
  mkdir -p "$out"
  status=0
  # The limit is set in the shell that the measured command replaces.
  if [[ ${commands[$i]} == ulimit* ]]; then
    bash -c "ulimit -n 64; exec /usr/bin/time -v -o $work/time.txt ${commands[$i]#ulimit -n 64; }" \
      >/dev/null 2>&1 || status=$?
  else
    bash -c "exec /usr/bin/time -v -o $work/time.txt ${commands[$i]}" >/dev/null 2>&1 || status=$?
  fi
  peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
  printf "%-22s %6s %12s\n" "${names[$i]}" "$status" "$peak"
done
rm -rf "$out"
