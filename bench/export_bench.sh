#!/usr/bin/env bash
# Times orvel-export against peer tools on a generated table of 1,000,000 records (not part
# of `make test`). Usage:
#
#   bench/export_bench.sh [RECORDS]
#
# BUILD names the build folder holding orvel-export (default: build-bench, configured here as
# a Release build); WORK the folder for the table and the outputs (default: a temporary folder,
# removed at the end). Prints one line per run: tool, task, seconds, peak memory in KiB.
set -euo pipefail
cd "$(dirname "$0")/.."

records=${1:-1000000}
build=${BUILD:-build-bench}
if [ ! -x "$build/orvel-export" ]; then
  # Warnings stay warnings: a newer optimiser may warn where the Debug build does not.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEL_WERROR=OFF > /dev/null
  cmake --build "$build" -j 2 --target orvel-export > /dev/null
fi
work=${WORK:-$(mktemp -d)}
[ -n "${WORK:-}" ] || trap 'rm -rf "$work"' EXIT

# The table: numbers, texts with code page 437 letters and quotes, dates, logicals, and a
# dBase III memo on every tenth record.
/usr/bin/python3 - "$work/big.dbf" "$records" <<'PY'
import struct, sys
path, count = sys.argv[1], int(sys.argv[2])
fields = [(b'ID', b'N', 8, 0), (b'NAME', b'C', 30, 0), (b'CITY', b'C', 20, 0),
          (b'AMOUNT', b'N', 12, 2), (b'RATE', b'N', 10, 4), (b'SINCE', b'D', 8, 0),
          (b'ACTIVE', b'L', 1, 0), (b'NOTES', b'M', 10, 0)]
record_length = 1 + sum(f[2] for f in fields)
cities = [b'Z\x81rich', b'M\xa0laga', b'K\x94ln', b'Dublin', b"O'Hare", b'Say "Cheese"']
memo = open(path[:-4] + '.dbt', 'wb')
memo.write(b'\0' * 512)
next_block = 1
with open(path, 'wb') as table:
    table.write(struct.pack('<BBBBIHH20x', 0x83, 124, 1, 15, count, 32 + 32 * len(fields) + 1,
                            record_length))
    for name, kind, length, decimals in fields:
        table.write(struct.pack('<11sc4xBB14x', name, kind, length, decimals))
    table.write(b'\r')
    chunk = []
    for i in range(1, count + 1):
        block = b''
        if i % 10 == 0:
            text = (b'Memo of record %d: a line of words long enough to wrap once or twice in '
                    b'the reader, with a \\ backslash and 50%% off.\r\nSecond line.' % i)
            data = text + b'\x1a\x1a'
            data += b'\0' * (-len(data) % 512)
            memo.write(data)
            block = b'%d' % next_block
            next_block += len(data) // 512
        chunk.append(b' %8d%-30s%-20s%12.2f%10.4f%04d%02d%02d%s%10s' % (
            i, b'Name number %d' % i, cities[i % len(cities)], (i * 7919 % 1000000) / 100 - 5000,
            (i % 997) / 997, 1950 + i % 70, 1 + i % 12, 1 + i % 28, b'TFYN?'[i % 5:i % 5 + 1],
            block))
        if len(chunk) == 10000:
            table.write(b''.join(chunk))
            chunk = []
    table.write(b''.join(chunk) + b'\x1a')
memo.seek(0)
memo.write(struct.pack('<I', next_block))
memo.close()
PY

# Runs a command with its output to a file; prints the tool, the task, the wall time in seconds
# and the peak memory.
run() {
  local tool=$1 task=$2
  shift 2
  local start end
  start=$(date +%s.%N)
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "%M" -o "$work/memory" "$@" > /dev/null 2> "$work/stderr" || {
      echo "$tool $task failed: $(head -c 300 "$work/stderr")"; return; }
  else
    "$@" > /dev/null 2> "$work/stderr" || { echo "$tool $task failed"; return; }
    echo "?" > "$work/memory"
  fi
  end=$(date +%s.%N)
  printf '%-14s %-4s %8.2f s %10s KiB\n' "$tool" "$task" "$(echo "$end - $start" | bc)" \
    "$(tail -n 1 "$work/memory")"
}

echo "$records records, table $(du -h "$work/big.dbf" | cut -f1), memo file $(du -h "$work/big.dbt" | cut -f1)"
run orvel-export sql "$build/orvel-export" sql "$work/big.dbf" "$work/out.sql"
run orvel-export csv "$build/orvel-export" csv "$work/big.dbf" "$work/out.csv"
if command -v pgdbf > /dev/null; then
  run pgdbf sql pgdbf -m "$work/big.dbt" "$work/big.dbf"
fi
if command -v ogr2ogr > /dev/null; then
  run ogr2ogr csv ogr2ogr -f CSV "$work/ogr.csv" "$work/big.dbf"
  rm -f "$work/ogr.csv"
  run ogr2ogr sql ogr2ogr -f PGDUMP "$work/ogr.sql" "$work/big.dbf"
fi
if /usr/bin/python3 -c 'import dbfread' 2> /dev/null; then
  run dbfread csv /usr/bin/python3 -c '
import csv, sys, dbfread
out = csv.writer(open(sys.argv[2], "w", newline="", encoding="utf-8"))
for record in dbfread.DBF(sys.argv[1], encoding="cp437"):
    out.writerow(record.values())' "$work/big.dbf" "$work/dbfread.csv"
fi
