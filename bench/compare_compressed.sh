#!/usr/bin/env bash
# Times compressed inputs and packages against the shell pipelines that do the same, side by side
# in one run, on the 200 MiB CSV of compare_split.sh and its `gzip -6` and `zstd -3` forms:
#   gz:   parcelwright-split FILE.csv.gz      against  zcat FILE.csv.gz | split -l N
#   zst:  parcelwright-split FILE.csv.zst     against  zstd -dc FILE.csv.zst | split -l N
#   pack: parcelwright-split --compress gzip  against  split -l N --filter='gzip -1 > $FILE.gz'
#   pack9: parcelwright-split --compress gzip:9 against split -l N --filter='gzip -9 > $FILE.gz'
# with the plain split of the uncompressed file beside them. Prints the median time of each
# pair, the ratio, the peak resident memory, and the total size of the gzip packages of both.
# Then the peak memory of a decompression bomb (1 GiB of zeros in 1 MiB of gzip).
#
# Usage: bench/compare_compressed.sh [-b BUILD] [-r RUNS] [-k]
#   -b BUILD  build folder of bin/parcelwright-split (default build-bench; configured in Release
#             when missing, the program brought up to date)
#   -r RUNS   timed runs of each command, interleaved (default 7)
#   -k        keep the work folder (the inputs are reused by later runs when kept)
# Targets: gz at most 0.6x, zst at most 1.0x, pack at most 0.5x with packages at most 10 %
# larger than gzip -1 makes, pack9 at most 1.0x with packages at most 2 % larger than gzip -9
# makes; peak memory at most 32 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh

bench_options build-bench 7 "$@"
for tool in gzip zcat zstd split; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh test)" >&2; exit 1; }
done

cli=$(realpath -m "$build/bin/parcelwright-split")
bench_build "$build" "-DPW_PARTS=engine -DPW_BUILD_TESTS=OFF" parcelwright-split

bench_workdir /tmp/pw-compressed-bench
input=$work/input.csv
make_bench_csv "$input"  # the same as compare_split.sh makes
[ -s "$input.gz" ] || gzip -6 -c "$input" > "$input.gz"
[ -s "$input.zst" ] || zstd -q -3 -c "$input" > "$input.zst"
ls -l "$input" "$input.gz" "$input.zst" >&2

out=$work/out
names=(plain gz gz-shell zst zst-shell pack pack-shell pack9 pack9-shell)
commands=(
  "$cli -q -n 100000 $input $out"
  "$cli -q -n 100000 $input.gz $out"
  "sh -c 'zcat $input.gz | split -l 100000 - $out/x'"
  "$cli -q -n 100000 $input.zst $out"
  "sh -c 'zstd -dc $input.zst | split -l 100000 - $out/x'"
  "$cli -q -n 100000 --compress gzip --output-encoding utf8 $input $out"
  "split -l 100000 --filter='gzip -1 > \$FILE.gz' $input $out/x"
  "$cli -q -n 100000 --compress gzip:9 --output-encoding utf8 $input $out"
  "split -l 100000 --filter='gzip -9 > \$FILE.gz' $input $out/x"
)

declare -A times rss
declare -a sizes
bench_after_run() {
  if [ "$2" = 0 ] && [ "${names[$1]#pack}" != "${names[$1]}" ]; then
    sizes[$1]=$(cat "$out"/* | wc -c)
  fi
}
time_commands
rm -rf "$out"

printf "%-10s %10s %8s %12s\n" command median ratio "peak RSS"
for name in "${names[@]}"; do
  m=$(echo "${times[$name]}" | median)
  case $name in
    *-shell) ratio="" ;;
    plain) ratio="" ;;
    *) ratio=$(echo "$m $(echo "${times[$name-shell]}" | median)" | awk '{printf "%.2fx", $1 / $2}') ;;
  esac
  printf "%-10s %7.1f ms %8s %9d KiB\n" "$name" "$(echo "$m" | awk '{print $1 / 1000}')" \
    "$ratio" "${rss[$name]}"
done
echo "gzip packages: parcelwright ${sizes[5]} bytes, gzip -1 ${sizes[6]} bytes" \
  "($(echo "${sizes[5]} ${sizes[6]}" | awk '{printf "%.2f", $1 / $2}')x)"
echo "gzip:9 packages: parcelwright ${sizes[7]} bytes, gzip -9 ${sizes[8]} bytes" \
  "($(echo "${sizes[7]} ${sizes[8]}" | awk '{printf "%.2f", $1 / $2}')x)"

# A decompression bomb: memory stays that of any other input.
bomb=$work/bomb.csv.gz
head -c $((1024 * 1024 * 1024)) /dev/zero | tr '\0' 'a' | gzip -9 > "$bomb"
rm -rf "$out"; mkdir -p "$out"
/usr/bin/time -f "%e %M" -o "$work/time.txt" "$cli" -q --input-encoding utf8 "$bomb" "$out" >/dev/null 2>&1 || true
stats=$(tail -1 "$work/time.txt")
echo "1 GiB line in $(wc -c < "$bomb") bytes of gzip: ${stats% *} s, peak RSS ${stats#* } KiB"
rm -rf "$out" "$bomb"
