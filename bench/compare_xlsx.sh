#!/usr/bin/env bash
# Times parcelwright-split --format xlsx -n 50000 on a 10 MiB CSV of about 110,000 rows x 10
# fields against LibreOffice converting the same CSV to one .xlsx (soffice --headless
# --convert-to xlsx, with a seeded profile of its own) and against Python openpyxl's write-only
# mode (python3-openpyxl), side by side in one run. Prints the median time of each, the ratios
# and the peak resident memory.
#
# Usage: bench/compare_xlsx.sh [-b BUILD] [-r RUNS] [-k]
#   -b BUILD  build folder of bin/parcelwright-split (default build-bench; configured in Release
#             when missing, the program brought up to date)
#   -r RUNS   timed runs of each command, interleaved (default 5)
#   -k        keep the work folder (the input is reused by later runs when kept)
# Targets: at most 0.15x LibreOffice and 0.3x openpyxl; peak memory at most 32 MiB.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/bench_lib.sh

bench_options build-bench 5 "$@"

cli=$(realpath "$build")/bin/parcelwright-split
bench_build "$build" "-DPW_PARTS=engine -DPW_BUILD_TESTS=OFF" parcelwright-split
# Debian's Python, where apt-get puts openpyxl, before any other python3 on the PATH.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -c 'import openpyxl' 2>/dev/null || {
  echo "openpyxl is missing: apt-get install python3-openpyxl" >&2
  exit 1
}

bench_workdir /tmp/pw-xlsx-bench
input=$work/input.csv
# Numbers, leading zeros, decimals, dates, text and a quoted field with the delimiter.
if [ ! -s "$input" ]; then
  awk 'BEGIN {
    split("Berlin,Paris,Roma,Madrid,Wien,Praha,Oslo,Lisboa", city, ",");
    print "id,name,code,amount,date,city,qty,flag,email,note";
    for (i = 1; i <= 110000; i++)
      printf "%d,Customer %d,%05d,%d.%02d,2024-%02d-%02d,%s,%d,%s,user%d@example.com,\"note, %d\"\n",
        i, i * 7 % 100000, i % 100000, i % 9973, i % 100, 1 + i % 12, 1 + i % 28, city[1 + i % 8],
        i % 500, (i % 2 ? "TRUE" : "FALSE"), i, i % 1000
  }' > "$input"
fi
ls -l "$input" >&2

# LibreOffice, started as the program starts it: a seeded profile of its own for every call.
cat > "$work/libreoffice.sh" <<'EOF'
#!/bin/sh
profile=$(mktemp -d)
mkdir -p "$profile/user"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
  '<oor:items xmlns:oor="http://openoffice.org/2001/registry"><item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>99.9</value></prop></item></oor:items>' \
  > "$profile/user/registrymodifications.xcu"
soffice "-env:UserInstallation=file://$profile" --headless --norestore --convert-to xlsx \
  --outdir "$2" "$1"
rm -rf "$profile"
EOF
cat > "$work/write_with_openpyxl.py" <<'EOF'
import csv, sys
from openpyxl import Workbook
book = Workbook(write_only=True)
sheet = book.create_sheet()
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        sheet.append(row)
book.save(sys.argv[2] + '/input.xlsx')
EOF

out=$work/out
names=(pw-xlsx libreoffice openpyxl)
commands=(
  "$cli -q --format xlsx -n 50000 $input $out"
  "sh $work/libreoffice.sh $input $out"
  "$python $work/write_with_openpyxl.py $input $out"
)

declare -A times rss
time_commands
rm -rf "$out"

ours=$(echo "${times[pw-xlsx]}" | median)
printf "%-12s %10s %12s %12s\n" command median "pw-xlsx / it" "peak RSS"
for name in "${names[@]}"; do
  m=$(echo "${times[$name]}" | median)
  printf "%-12s %8.2f s %11.3fx %9d KiB\n" "$name" "$(echo "$m" | awk '{print $1 / 1000000}')" \
    "$(echo "$ours $m" | awk '{print ($2 > 0 ? $1 / $2 : 0)}')" "${rss[$name]}"
done
