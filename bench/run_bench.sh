#!/usr/bin/env bash
# make bench: builds the Release programs, installs the peer tools that are missing (from
# Debian), generates the tables once and prints the table of timings (bench/bench.py).
#
# BENCH_BUILD names the Release build folder (default build-bench), BENCH_DATA the folder for
# the tables and outputs (default BENCH_BUILD/data, about 2.5 GB on disk, most of it sparse,
# and 1.5 GB more with the outputs of one run while the long-memo job runs);
# RUNS the runs per tool (default 5); BENCH_JOBS keeps only some jobs (see bench/bench.py).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BENCH_BUILD:-build-bench}
data=${BENCH_DATA:-$build/data}

# Warnings stay warnings: a newer optimiser may warn where the Debug build does not.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEL_WERROR=OFF \
    -DORVEL_TESTS=OFF > /dev/null
fi
cmake --build "$build" -j 2 --target orvel-export orvel-headless > /dev/null

missing=()
command -v pgdbf > /dev/null || missing+=(pgdbf)
command -v ogr2ogr > /dev/null || missing+=(gdal-bin)
command -v dbview > /dev/null || missing+=(dbview)
command -v hyperfine > /dev/null || missing+=(hyperfine)
[ -x /usr/bin/time ] || missing+=(time)
/usr/bin/python3 -c 'import dbfread' 2> /dev/null || missing+=(python3-dbfread)
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing ${missing[*]} ..."
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  if ! "${sudo[@]}" apt-get install -y -q "${missing[@]}" > /dev/null; then
    echo "could not install ${missing[*]}; the table leaves them out"
  fi
fi

exec /usr/bin/python3 bench/bench.py "$build" "$data"
