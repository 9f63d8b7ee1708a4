# What the comparison scripts share; sourced by them from the repository's top folder.

# bench_build BUILD "CONFIGURE OPTIONS" TARGET...: configures BUILD in Release with the options
# when it has no cache yet, then brings the targets up to date.
bench_build() {
  local build=$1 options=$2
  shift 2
  # shellcheck disable=SC2086  # the options are several words
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release $options >/dev/null
  cmake --build "$build" --target "$@" -j2 >/dev/null
}

# The median of the numbers on standard input, blank- or line-separated; for an even count the
# mean of the two middle ones.
median() {
  tr ' ' '\n' | grep -v '^$' | sort -n |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# make_bench_csv FILE: the 200 MiB CSV the split benchmarks share, made when FILE is missing or
# empty. Deterministic content: a header, then lines of about 100 bytes ended by LF; every tenth
# row holds é, ü, € or 中.
make_bench_csv() {
  [ -s "$1" ] && return
  echo "Making $1 ..." >&2
  awk -v target=$((200 * 1024 * 1024)) 'BEGIN {
    pad = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
    split("é ü € 中", special, " ");
    printf "id,name,amount,note\n";
    size = 20; n = 0;
    while (size < target) {
      n++;
      text = substr(pad, 1 + n % 23, 60 + n % 17);
      if (n % 10 == 0) text = special[1 + int(n / 10) % 4] text;
      line = sprintf("%09d,%s,%d.%02d,x", n, text, n % 9973, n % 100);
      printf "%s\n", line;
      size += length(line) + 1;
    }
  }' > "$1"
}

# make_keyed_csv INPUT VALUES OUTPUT: INPUT's rows with a key column in front, k0 ... k(VALUES-1),
# spread over the whole file (the by-value benchmarks' inputs); kept from run to run.
make_keyed_csv() {
  [ -s "$3" ] ||
    awk -F, -v v="$2" 'NR == 1 { print "key," $0; next } { print "k" (($1 * 7919) % v) "," $0 }' \
      "$1" > "$3"
}

# bench_options DEFAULT_BUILD DEFAULT_RUNS "$@": the options most comparisons take, -b BUILD,
# -r RUNS and -k (keep the work folder); sets build, runs and keep. A wrong option prints the
# script's header comment and exits 2.
bench_options() {
  build=$1 runs=$2 keep=0
  shift 2
  local opt OPTIND=1
  while getopts "b:r:k" opt; do
    case $opt in
      b) build=$OPTARG ;;
      r) runs=$OPTARG ;;
      k) keep=1 ;;
      *) awk 'NR > 1 && /^#/ { print; next } NR > 1 { exit }' "$0"; exit 2 ;;
    esac
  done
}

# bench_workdir DEFAULT: the work folder (PW_BENCH_DIR, else DEFAULT) in work, made when missing
# and removed at the end unless -k kept it.
bench_workdir() {
  work=${PW_BENCH_DIR:-$1}
  mkdir -p "$work"
  [ "$keep" = 1 ] || trap 'rm -rf "$work"' EXIT
}

# time_commands: runs each command of the arrays names and commands (shell words, quotes
# allowed) runs times, interleaved, each into an emptied $out. Fills the associative arrays
# times[name] (microseconds, blank-separated) and rss[name] (peak KiB). A script may define
# bench_after_run INDEX RUN to look at what a run left in $out.
time_commands() {
  local r i start end
  for ((r = 0; r < runs; r++)); do
    for i in "${!names[@]}"; do
      rm -rf "$out"; mkdir -p "$out"
      sync
      start=$(date +%s%N)
      eval "/usr/bin/time -f %M -o $work/time.txt ${commands[$i]}" >/dev/null 2>&1
      end=$(date +%s%N)
      times[${names[$i]}]+="$(( (end - start) / 1000 )) "
      rss[${names[$i]}]=$(tail -1 "$work/time.txt")
      if declare -F bench_after_run >/dev/null; then bench_after_run "$i" "$r"; fi
    done
  done
}
