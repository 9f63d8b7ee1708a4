#!/usr/bin/env bash
# Times the split of a 100,000-row by 10-column .xlsx against LibreOffice's own conversion of it
# to CSV, side by side in one run, and reports Parcelwright's own peak memory (LibreOffice, which
# it starts, not counted). Then the window's path from choosing a workbook to "Completed", with
# the converted text kept from the row count and, as before, converted again for the split.
#
# Usage: bench/compare_workbook.sh [-b BUILD] [-r RUNS] [-n ROWS]
#   -b BUILD  build folder (default build-bench; configured in Release when missing)
#   -r RUNS   timed runs of each command, interleaved (default 5)
#   -n ROWS   rows of the workbook (default 100000)
# Target: the split at most 1.3x LibreOffice's conversion; peak memory under 32 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh

build=build-bench
runs=5
rows=100000
while getopts "b:r:n:" opt; do
  case $opt in
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    n) rows=$OPTARG ;;
    *) sed -n '2,12p' "$0"; exit 2 ;;
  esac
done

bench_build "$build" "-DPW_PARTS=engine -DPW_BUILD_TESTS=OFF" \
  parcelwright-split make_workbook choose_and_split
cli=$build/bin/parcelwright-split

work=$(mktemp -d /tmp/pw-workbook-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
book=$work/book.xlsx
"$build/bin/make_workbook" "$book" "$rows" 10
ls -l "$book" >&2

# LibreOffice alone, as Parcelwright starts it: a seeded profile of its own, headless, CSV out.
profile=$work/profile
mkdir -p "$profile/user"
cat > "$profile/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry"><item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>99.9</value></prop></item></oor:items>
XCU
filter='csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false'
out=$work/out

# Peak resident memory of the process itself (VmHWM), sampled until it ends.
run_measured() {
  "$@" >/dev/null 2>&1 &
  local pid=$! peak=0 hwm
  while kill -0 "$pid" 2>/dev/null; do
    hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm
    sleep 0.02
  done
  wait "$pid"
  echo "$peak" > "$work/peak.txt"
}

declare -A times peaks
names=(libreoffice parcelwright)
for ((r = 0; r < runs; r++)); do
  for name in "${names[@]}"; do
    rm -rf "$out"; mkdir -p "$out"
    start=$(date +%s%N)
    if [ "$name" = libreoffice ]; then
      run_measured soffice "-env:UserInstallation=file://$profile" --headless --norestore \
        --convert-to "$filter" --outdir "$out" "$book"
    else
      run_measured "$cli" -q -n 10000 --output-encoding utf8 "$book" "$out"
    fi
    end=$(date +%s%N)
    times[$name]+="$(( (end - start) / 1000 )) "
    peaks[$name]=$(cat "$work/peak.txt")
  done
done

base=$(echo "${times[libreoffice]}" | median)
printf "%-13s %10s %7s %16s\n" command median ratio "own peak memory"
for name in "${names[@]}"; do
  m=$(echo "${times[$name]}" | median)
  printf "%-13s %8.2f s %6.2fx %12d KiB\n" "$name" "$(echo "$m" | awk '{print $1 / 1000000}')" \
    "$(echo "$m $base" | awk '{print ($2 > 0 ? $1 / $2 : 0)}')" "${peaks[$name]}"
done
echo "(libreoffice's figure is the memory of the soffice launcher only; parcelwright's is its own)"

# Choosing the workbook, then splitting it: once with the kept text, once converting again.
for mode in keep no-keep; do
  rm -rf "$out"; mkdir -p "$out"
  if [ "$mode" = keep ]; then
    echo "choose then split: $("$build/bin/choose_and_split" "$book" "$out")"
  else
    echo "choose then split: $("$build/bin/choose_and_split" --no-keep "$book" "$out")"
  fi
done
