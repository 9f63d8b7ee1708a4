#!/usr/bin/env bash
# Reference listing of what parcelwright-split does over a matrix of inputs and options: for each
# case its exit status, standard output and error, and every package it left (name, bytes and a
# SHA-256; gzip and zstd packages by their decompressed bytes, workbooks by their cells' values).
# Two builds that give the same listing behave the same for a user over the matrix.
#
#   bench/reference_matrix.sh [-w WORK] PARCELWRIGHT_SPLIT LISTING
#   diff <(...) <(...)   or   cmp before.txt after.txt
#
# -w WORK: the work folder (default: a new temporary one, removed at the end). Paths under it are
# written as WORK in the listing, so listings from different folders compare.
set -u

work=
while getopts "w:" opt; do
  case $opt in
    w) work=$OPTARG ;;
    *) awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 2 ] || { awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0"; exit 2; }
split=$(realpath "$1")
listing=$2
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
work=$(realpath "$work")
in=$work/in
rm -rf "$in" "$work/runs"
mkdir -p "$in" "$work/runs"
# The messages are the C locale's; ANSI means code page 1252 unless a case says otherwise.
export LC_ALL=C.UTF-8 LANG=C.UTF-8

# ---- inputs (deterministic) ----
# Mixed text of 200 rows: a header, every seventh row with letters beyond ASCII that code page
# 1252 holds (é ü € ß), every eleventh with one it does not (中), one empty line.
awk 'BEGIN {
  printf "id,name,city,amount\n";
  split("Oslo Lyon Turku", city, " ");
  for (n = 1; n <= 200; n++) {
    name = "name" n;
    if (n % 7 == 0) name = "Zoë Müller €" n "ß";
    if (n % 11 == 0) name = name "中";
    if (n == 100) { printf "\n"; continue }
    printf "%d,%s,%s,%d.%02d\n", n, name, city[1 + n % 3], n * 13 % 997, n % 100;
  }
}' > "$in/utf8.csv"
printf '\xEF\xBB\xBF' | cat - "$in/utf8.csv" > "$in/utf8bom.csv"
# Code page 1252 has no 中: the ANSI input has rows without it.
grep -v '中' "$in/utf8.csv" > "$in/latin.csv"
iconv -f UTF-8 -t CP1252 "$in/latin.csv" > "$in/ansi.csv"
{ printf '\xFF\xFE'; iconv -f UTF-8 -t UTF-16LE "$in/utf8.csv"; } > "$in/utf16le.csv"
{ printf '\xFE\xFF'; iconv -f UTF-8 -t UTF-16BE "$in/utf8.csv"; } > "$in/utf16be.csv"
iconv -f UTF-8 -t CP1251 <<< $'id,name\n1,Привет\n2,Мир\n3,Ёж' > "$in/cp1251.csv"
# CRLF line ends and no final line break.
sed 's/$/\r/' "$in/utf8.csv" | head -c -2 > "$in/crlf.csv"
# CSV records: quoted fields with line breaks, doubled quotes and delimiters inside.
awk 'BEGIN {
  printf "id,text,value\n";
  for (n = 1; n <= 60; n++) {
    if (n % 4 == 0) printf "%d,\"two\nlines %d\",%d\n", n, n, n;
    else if (n % 5 == 0) printf "%d,\"a \"\"quote\"\", a comma\",%d\n", n, n;
    else printf "%d,plain %d,%d\n", n, n, n;
  }
}' > "$in/records.csv"
# One row far above a small size limit.
{ head -20 "$in/utf8.csv"; printf '999,%s,Oslo,1.00\n' "$(head -c 3000 /dev/zero | tr '\0' x)";
  tail -20 "$in/utf8.csv"; } > "$in/long_row.csv"
# Columns for a split by value: 3 values, and 1,000 values (some sharing a name once made safe
# for a file, some too long for a name).
awk 'BEGIN {
  printf "id;region;amount\n";
  split("North South East", r, " ");
  for (n = 1; n <= 300; n++) printf "%d;%s;%d\n", n, r[1 + n * 7 % 3], n;
}' > "$in/by3.csv"
awk 'BEGIN {
  printf "id,key,amount\n";
  for (n = 1; n <= 5000; n++) {
    k = n * 7919 % 1000;
    key = "k" k;
    if (k % 97 == 0) key = "a/b:" k;
    if (k % 89 == 0) key = "K" k;
    if (k == 500) key = sprintf("%0300d", 5);
    if (k == 1) key = "";
    printf "%d,%s,%d\n", n, key, n;
  }
}' > "$in/by1000.csv"
# Two columns whose joined names meet (a_b + c and a + b_c, letter case), a short row, values a
# partition folder escapes.
printf 'a;b;n\na_b;c;1\na;b_c;2\nDE;Berlin;3\nde;berlin;4\n;;5\nx\nDE;Berlin;6\nk=v;100%%;7\n' \
  > "$in/by2.csv"
gzip -9 -n -c "$in/utf8.csv" > "$in/utf8.csv.gz"
zstd -q -19 -c "$in/records.csv" > "$in/records.csv.zst"
# A workbook input, written as the plain XML a spreadsheet application reads.
python3 - "$in/book.xlsx" <<'EOF'
import sys, zipfile
rows = [["id", "name", "amount"]] + [[str(n), "item %d" % n, str(n * 1.5)] for n in range(1, 41)]
def cell(r, c, v):
    ref = "ABC"[c] + str(r)
    if c != 1 and r > 1:
        return '<c r="%s"><v>%s</v></c>' % (ref, v)
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, v)
sheet = ''.join('<row r="%d">%s</row>' % (i + 1, ''.join(cell(i + 1, c, v) for c, v in enumerate(row)))
                for i, row in enumerate(rows))
files = {
 "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>',
 "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
 "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>',
 "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>',
 "xl/worksheets/sheet1.xml": '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' + sheet + '</sheetData></worksheet>',
}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name, text in files.items():
        z.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), text)
EOF
printf 'not a folder' > "$in/a_file"
seq 1 40000 > "$in/numbers.csv"

# ---- listing of one run's packages ----
# xlsx: the cells of every sheet as "ref=value" lines (shared strings resolved), hashed.
xlsx_cells() {
  python3 - "$1" <<'EOF'
import sys, zipfile, hashlib, re
import xml.etree.ElementTree as ET
ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
z = zipfile.ZipFile(sys.argv[1])
shared = []
if "xl/sharedStrings.xml" in z.namelist():
    for si in ET.fromstring(z.read("xl/sharedStrings.xml")).findall("m:si", ns):
        shared.append("".join(t.text or "" for t in si.iter("{%s}t" % ns["m"])))
out = []
for name in sorted(n for n in z.namelist() if re.match(r"xl/worksheets/sheet\d+\.xml$", n)):
    out.append(name)
    for c in ET.fromstring(z.read(name)).iter("{%s}c" % ns["m"]):
        t = c.get("t", "n")
        v = c.find("m:v", ns)
        if t == "s":
            value = shared[int(v.text)]
        elif t == "inlineStr":
            value = "".join(x.text or "" for x in c.iter("{%s}t" % ns["m"]))
        else:
            value = v.text if v is not None else ""
        out.append("%s:%s=%s" % (c.get("r"), t, value))
text = "\n".join(out).encode()
print("cells %d sha256 %s" % (len(out), hashlib.sha256(text).hexdigest()))
EOF
}

list_packages() {
  local folder=$1 f rel
  [ -d "$folder" ] || { echo "  (no folder)"; return; }
  (cd "$folder" && find . -mindepth 1 | LC_ALL=C sort) | while read -r rel; do
    f=$folder/${rel#./}
    if [ -d "$f" ]; then
      echo "  ${rel#./}/"
    else
      case $f in
        *.gz) echo "  ${rel#./} gunzip $(gzip -dc "$f" | wc -c) $(gzip -dc "$f" | sha256sum | cut -c1-64)" ;;
        *.zst) echo "  ${rel#./} unzstd $(zstd -dcq "$f" | wc -c) $(zstd -dcq "$f" | sha256sum | cut -c1-64)" ;;
        *.xlsx) echo "  ${rel#./} $(xlsx_cells "$f")" ;;
        *) echo "  ${rel#./} $(wc -c < "$f") $(sha256sum < "$f" | cut -c1-64)" ;;
      esac
    fi
  done
}

# run NAME [ARGS...]: runs parcelwright-split with ARGS, where OUT stands for the case's own
# output folder, and lists the outcome. STDIN=FILE feeds standard input from FILE; MADE=1 makes
# the output folder first (filter commands write beside the packages that are not created).
run() {
  local name=$1 out=$work/runs/$1 args=() a status
  shift
  [ -z "${MADE:-}" ] || mkdir -p "$out"
  for a in "$@"; do args+=("${a//OUT/$out}"); done
  if [ -n "${STDIN:-}" ]; then
    (cd "$in" && "$split" "${args[@]}" < "$STDIN" > "$work/stdout" 2> "$work/stderr")
  else
    (cd "$in" && "$split" "${args[@]}" < /dev/null > "$work/stdout" 2> "$work/stderr")
  fi
  status=$?
  {
    echo "## $name: $(sed "s|$in/||g; s|$work|WORK|g" <<< "$*")"
    echo "exit $status"
    echo "stdout:"; sed "s|$work|WORK|g; s/^/  /" "$work/stdout"
    echo "stderr:"; sed "s|$work|WORK|g; s/^/  /" "$work/stderr"
    echo "packages:"; list_packages "$out"
  } >> "$listing"
}

: > "$listing"
# Every input encoding read automatically, written in every output encoding.
for input in utf8 utf8bom ansi utf16le utf16be; do
  for output in utf8bom utf8 ansi utf16lebom utf16bebom; do
    run "enc-$input-$output" -n 60 --codepage 1252 --output-encoding $output $input.csv OUT
  done
done
# Input encodings named.
run enc-in-ansi -n 80 --input-encoding ansi --codepage 1252 ansi.csv OUT
run enc-in-utf8 -n 80 --input-encoding utf8 utf8.csv OUT
run enc-in-utf8-bad -n 80 --input-encoding utf8 ansi.csv OUT
run enc-in-utf16le -n 80 --input-encoding utf16le utf16le.csv OUT
run enc-in-utf16be -n 80 --input-encoding utf16be --output-encoding utf16lebom utf16be.csv OUT
run enc-cp1251 -n 2 --codepage 1251 --output-encoding ansi cp1251.csv OUT
run enc-cp1251-utf8 -n 2 --input-encoding ansi --codepage 1251 cp1251.csv OUT
run enc-cp932 -n 2 --codepage 932 --output-encoding ansi utf8.csv OUT
run enc-bad-codepage --codepage 1234 utf8.csv OUT
# Header modes and names.
run rows-default utf8.csv OUT
run rows-1 -n 1 latin.csv OUT
run rows-all -n 999999999 utf8.csv OUT
run header -n 30 --header utf8.csv OUT
run repeat-header -n 30 --repeat-header utf8.csv OUT
run repeat-header-crlf -n 30 --repeat-header crlf.csv OUT
run crlf -n 70 crlf.csv OUT
run prefix -n 90 --prefix-output utf8.csv OUT
run name -n 90 --name part --ext .txt utf8.csv OUT
run ext-empty -n 90 --ext '' utf8.csv OUT
run quiet -q -n 90 utf8.csv OUT
# Records.
run lines-quoted -n 10 records.csv OUT
run records -n 10 --records records.csv OUT
run records-repeat -n 10 --records --repeat-header records.csv OUT
# Size limit.
run max-bytes -n 1000 --max-bytes 1K utf8.csv OUT
run max-bytes-rows -n 15 --max-bytes 2K --repeat-header utf8.csv OUT
run max-bytes-utf16 --max-bytes 3K --output-encoding utf16lebom utf8.csv OUT
run max-bytes-long-row --max-bytes 1K --repeat-header long_row.csv OUT
run max-bytes-records --records --max-bytes 700 records.csv OUT
# Equal parts.
run parts-7 --parts 7 utf8.csv OUT
run parts-7-repeat --parts 7 --repeat-header utf8.csv OUT
run parts-records --parts 4 --records --header records.csv OUT
run parts-more-than-rows --parts 500 latin.csv OUT
run parts-with-rows --parts 3 -n 10 utf8.csv OUT
STDIN=$in/utf8.csv run parts-stdin --parts 3 - OUT
# By value.
run by3-name --header --by region by3.csv OUT
run by3-number --by 2 --header by3.csv OUT
run by3-rows --header --by region -n 40 by3.csv OUT
run by3-bytes --repeat-header --by region --max-bytes 1K by3.csv OUT
run by3-xlsx --header --by region --format xlsx by3.csv OUT
run by3-gzip --header --by 2 --compress gzip by3.csv OUT
run by3-missing --header --by nosuch by3.csv OUT
run by3-delimiter --header --by 2 --delimiter , by3.csv OUT
run by1000 --header --by key by1000.csv OUT
run by1000-repeat --repeat-header --by 2 -n 3 by1000.csv OUT
run by1000-utf16 --header --by key --output-encoding utf16lebom by1000.csv OUT
run by2-flat --header --delimiter ";" --by a,b by2.csv OUT
run by2-hive --repeat-header --delimiter ";" --by b,a --layout hive --drop-partition-columns by2.csv OUT
# Counts.
run count --count utf8.csv
run count-rows --count -n 7 utf8.csv
run count-records --count --records records.csv
run count-gz --count utf8.csv.gz
run count-by3 --count --by region --header by3.csv
run count-by1000 --count --by 2 by1000.csv
run count-by2 --count --header --delimiter ";" --by a,2 by2.csv
# Workbook packages.
run xlsx --format xlsx -n 50 utf8.csv OUT
run xlsx-header --format xlsx --repeat-header -n 70 utf8.csv OUT
run xlsx-records --format xlsx --records -n 20 records.csv OUT
run xlsx-parts --format xlsx --parts 3 by3.csv OUT
# Compressed packages.
run gzip -n 70 --compress gzip utf8.csv OUT
run gzip-3 -n 70 --compress gzip:3 --repeat-header utf8.csv OUT
run zstd -n 70 --compress zstd utf8.csv OUT
run zstd-19 --compress zstd:19 --max-bytes 2K utf8.csv OUT
run zstd-parts --compress zstd --parts 4 utf8.csv OUT
run compress-bad-level --compress gzip:9 utf8.csv OUT
# Filter commands.
MADE=1 run filter -n 60 --filter 'cat > "$FILE.copy"; echo "$PW_PACKAGE" > "$FILE.number"' utf8.csv OUT
MADE=1 run filter-jobs -n 10 --filter-jobs 4 --filter 'wc -l > "$FILE.lines"' utf8.csv OUT
run filter-fails -n 60 --filter 'cat > /dev/null; exit 3' utf8.csv OUT
# A command that reads nothing of a package larger than a pipe holds.
run filter-stops-reading -n 999999999 --filter 'exec 0<&-; sleep 1' numbers.csv OUT
# Standard input.
STDIN=$in/utf8.csv run stdin -n 45 - OUT
STDIN=$in/utf16le.csv run stdin-utf16 -n 45 --output-encoding utf8 - OUT
STDIN=$in/utf8.csv.gz run stdin-gz -n 45 - OUT
STDIN=$in/by3.csv run stdin-by --header --by region - OUT
# Compressed inputs.
run gz-input -n 45 utf8.csv.gz OUT
run zst-input -n 15 --records records.csv.zst OUT
# A workbook input (through LibreOffice).
run workbook-input -n 15 --header book.xlsx OUT
run workbook-input-xlsx --format xlsx -n 15 --repeat-header book.xlsx OUT
# Failures.
run fail-folder-is-file -n 10 utf8.csv a_file/out
run fail-missing-input -n 10 missing.csv OUT
run fail-usage -n 0 utf8.csv OUT
run fail-unknown-option --nosuch utf8.csv OUT
run no-overwrite-1 -n 100 utf8.csv OUT
run no-overwrite-2 -n 100 utf8.csv "$work/runs/no-overwrite-1"
run fail-write-full -n 100 utf8.csv /dev/full/out
