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
