"""make bench: Orvel's exports, search and open against `cp` and peer tools.

Usage: bench.py BUILD_DIR DATA_DIR

BIG_RECORDS and MEMO_RECORDS (environment) make the tables smaller for a quick look;
LONG_MEMO_MB (default 500) sets the size of the one memo of each memo kind whose tables
the long-memo job makes, measures every format's and the viewer's peak memory on, and
removes again;
FOLDER_TABLES (default 40) and FOLDER_RECORDS (default 25,000) shape the folder of the
folder jobs: orvel-export over the whole folder on two processes (-j 2) against orvel-export
run once per table, one after the other;
the open job of a folder opens the list of 200 small tables (half with memo files) in
orvel-headless, which reads only their headers;
BENCH_JOBS (environment, comma-separated) keeps only the jobs whose name holds one of its
words, e.g. BENCH_JOBS=sqlite,json;
the views job times the list view's keys (F4, End, PgUp, PgDn, Home) on the big table, and
the full-value window's opening and End on the largest memo of the memo table and on a dBase
III memo of VIEW_MEMO_MB megabytes (default 300; a text ended by 0x1A, so without a length to
start a piece from), made for the job and removed after it, through orvel-headless
(BENCH_JOBS=views runs it alone);
LOAD_RECORDS (default 100,000) sets the records of the database load job, which loads the
MySQL script of the big table's first records into a private MariaDB and Orvel's and pgdbf's
PostgreSQL scripts into a private PostgreSQL, and prints the times.

Generates the tables (bench/make_tables.py) into DATA_DIR unless they are there already,
runs every job RUNS times (environment, default 5; a tool whose first run takes longer than
5 s runs 3 times) with a warm page cache, and prints one table: job, tool, median wall time,
ratio to `cp` of the job's input, ratio to the fastest peer, peak memory. Then the targets,
each met or not. Peers missing from the machine are left out of the table.
"""

import hashlib
import os
import shutil
import statistics
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_tables  # noqa: E402

BIG_RECORDS = int(os.environ.get('BIG_RECORDS', 1_000_000))
MEMO_RECORDS = int(os.environ.get('MEMO_RECORDS', 200_000))
FOLDER_TABLES = int(os.environ.get('FOLDER_TABLES', 40))
FOLDER_RECORDS = int(os.environ.get('FOLDER_RECORDS', 25_000))
LIST_TABLES = 200
VIEW_MEMO_MB = int(os.environ.get('VIEW_MEMO_MB', 300))
SLOW_RUN = 5.0
PYTHON = '/usr/bin/python3'

DBFREAD_JSON = '''
import json, sys, dbfread
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for record in dbfread.DBF(sys.argv[1], encoding="cp437", char_decode_errors="replace"):
        out.write(json.dumps(record, default=str, ensure_ascii=False) + "\\n")
'''

DBFREAD_CSV = '''
import csv, sys, dbfread
out = csv.writer(open(sys.argv[2], "w", newline="", encoding="utf-8"))
for record in dbfread.DBF(sys.argv[1], encoding="cp437", char_decode_errors="replace"):
    out.writerow(record.values())
'''


class Result:
    def __init__(self, seconds, memory_kib, failed=None):
        self.seconds = seconds
        self.memory_kib = memory_kib
        self.failed = failed


def run_once(argv, cwd, stdout_path):
    # The peak memory comes from /usr/bin/time: a child of this process would count the
    # interpreter's own memory, which it shares until the exec.
    error_path = stdout_path + '.err'
    memory_path = stdout_path + '.memory'
    with open(stdout_path, 'wb') as out, open(error_path, 'wb') as errors:
        start = time.perf_counter()
        status = subprocess.call(['/usr/bin/time', '-f', '%M', '-o', memory_path] + argv,
                                 cwd=cwd, stdout=out, stderr=errors)
        seconds = time.perf_counter() - start
    with open(memory_path) as f:
        memory_kib = int(f.read().split()[-1])
    if status != 0:
        with open(error_path, 'rb') as errors:
            error = errors.read(200).decode(errors='replace')
        return Result(seconds, memory_kib, 'exit %d: %s' % (status, error))
    return Result(seconds, memory_kib)


def clean(folder):
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path):
            shutil.rmtree(path)
        else:
            os.remove(path)


def measure(argv, out_dir, runs):
    """Median seconds and largest peak memory over the runs, outputs removed after each."""
    times, memory = [], 0
    for i in range(runs):
        clean(out_dir)
        result = run_once(argv, out_dir, os.path.join(out_dir, 'stdout'))
        if result.failed:
            clean(out_dir)
            return result
        times.append(result.seconds)
        memory = max(memory, result.memory_kib)
        if i == 0 and result.seconds > SLOW_RUN:
            runs = min(runs, 3)
        if i + 1 >= runs:
            break
    clean(out_dir)
    return Result(statistics.median(times), memory)


def warm(paths):
    for path in paths:
        with open(path, 'rb') as f:
            while f.read(1 << 22):
                pass


def generator_stamp():
    with open(os.path.join(HERE, 'make_tables.py'), 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()[:16] + ' %d %d %d %d' % (
            BIG_RECORDS, MEMO_RECORDS, FOLDER_TABLES, FOLDER_RECORDS)


def prepare_tables(data):
    os.makedirs(data, exist_ok=True)
    list_folder = os.path.join(data, 'list-folder')
    if not os.path.exists(os.path.join(list_folder, 't%03d.dbf' % (LIST_TABLES - 1))):
        make_tables.make_folder(list_folder, LIST_TABLES, 200)
    stamp_path = os.path.join(data, 'stamp')
    stamp = generator_stamp()
    if os.path.exists(stamp_path) and open(stamp_path).read() == stamp:
        return
    print('generating the tables in %s ...' % data, flush=True)
    make_tables.make_big(os.path.join(data, 'big.dbf'), BIG_RECORDS)
    make_tables.make_memo(os.path.join(data, 'memo.dbf'), MEMO_RECORDS)
    make_tables.make_huge(os.path.join(data, 'huge.dbf'))
    shutil.rmtree(os.path.join(data, 'folder'), ignore_errors=True)
    make_tables.make_folder(os.path.join(data, 'folder'), FOLDER_TABLES, FOLDER_RECORDS)
    with open(stamp_path, 'w') as f:
        f.write(stamp)


def have(program):
    return shutil.which(program) is not None


def jobs(build, data):
    """(job, input files, [(tool, argv, is_peer)]). A peer whose output lacks what Orvel
    writes (the memo texts, valid CSV) is named with the reason and is no peer in the ratio."""
    export = os.path.join(build, 'orvel-export')
    headless = os.path.join(build, 'orvel-headless')
    big = os.path.join(data, 'big.dbf')
    memo = os.path.join(data, 'memo.dbf')
    memo_dbt = os.path.join(data, 'memo.dbt')
    huge = os.path.join(data, 'huge.dbf')
    dbfread = os.path.exists(PYTHON) and subprocess.run(
        [PYTHON, '-c', 'import dbfread'], capture_output=True).returncode == 0

    def csv_peers(table, memos):
        peers = []
        if have('ogr2ogr'):
            peers.append(('ogr2ogr' + (' (no memo)' if memos else ''),
                          ['ogr2ogr', '-f', 'CSV', 'out.csv', table], not memos))
        if dbfread:
            peers.append(('dbfread', [PYTHON, '-c', DBFREAD_CSV, table, 'out.csv'], True))
        if have('dbview'):
            # No quoting: a comma or line end inside a value breaks the line.
            peers.append(('dbview (no CSV)', ['dbview', '-b', '-t', '-d', ',', table], False))
        return peers

    def sql_peers(table, memo_file):
        peers = []
        if have('pgdbf'):
            argv = ['pgdbf'] + (['-m', memo_file] if memo_file else []) + [table]
            peers.append(('pgdbf' + (' -m' if memo_file else ''), argv, True))
        if have('ogr2ogr'):
            peers.append(('ogr2ogr' + (' (no memo)' if memo_file else ''),
                          ['ogr2ogr', '-f', 'PGDUMP', 'out.sql', table], not memo_file))
        return peers

    def sqlite_peers(table, memos):
        if not have('ogr2ogr'):
            return []
        return [('ogr2ogr' + (' (no memo)' if memos else ''),
                 ['ogr2ogr', '-f', 'SQLite', 'out.sqlite', table], not memos)]

    def json_peers(table):
        if not dbfread:
            return []
        return [('dbfread', [PYTHON, '-c', DBFREAD_JSON, table, 'out.json'], True)]

    folder = os.path.join(data, 'folder')
    folder_files = sorted(os.path.join(folder, name) for name in os.listdir(folder)) \
        if os.path.isdir(folder) else []
    folder_tables = [path for path in folder_files if path.endswith('.dbf')]
    list_folder = os.path.join(data, 'list-folder')
    list_files = sorted(os.path.join(list_folder, name) for name in os.listdir(list_folder)) \
        if os.path.isdir(list_folder) else []

    def one_by_one(format, extension):
        # Every table on its own, one after the other, each into a file of its own.
        loop = 'for t in "$@"; do "%s" -q %s "$t" "$(basename "$t" .dbf).%s" || exit 1; done' \
            % (export, format, extension)
        return ['sh', '-c', loop, 'sh'] + folder_tables

    folder_jobs = []
    for format, extension in (('pgsql', 'sql'), ('sqlite', 'sqlite')):
        folder_jobs.append(('%s, folder' % format, folder_files, [
            ('orvel-export -j 2', [export, '-q', '-j', '2', format, folder, 'out.' + extension],
             False),
            ('orvel-export -j 1', [export, '-q', '-j', '1', format, folder, 'out.' + extension],
             False),
            ('one by one', one_by_one(format, extension), False)]))

    return folder_jobs + [
        ('CSV, big table', [big],
         [('orvel-export', [export, 'csv', big, 'out.csv'], False),
          ('orvel F3', [headless, big, 'F3', '2', 'Enter', 'Esc'], False)] + csv_peers(big, False)),
        ('SQL, big table', [big],
         [('orvel-export', [export, 'sql', big, 'out.sql'], False)] + sql_peers(big, None)),
        ('CSV, memo table', [memo, memo_dbt],
         [('orvel-export', [export, 'csv', memo, 'out.csv'], False)] + csv_peers(memo, True)),
        ('SQL, memo table', [memo, memo_dbt],
         [('orvel-export', [export, 'sql', memo, 'out.sql'], False)] +
         sql_peers(memo, memo_dbt)),
        ('pgsql, big table', [big],
         [('orvel-export', [export, 'pgsql', big, 'out.sql'], False)] + sql_peers(big, None)),
        ('pgsql, memo table', [memo, memo_dbt],
         [('orvel-export', [export, 'pgsql', memo, 'out.sql'], False)] +
         sql_peers(memo, memo_dbt)),
        ('SQLite, big table', [big],
         [('orvel-export', [export, 'sqlite', big, 'out.sqlite'], False)] +
         sqlite_peers(big, False)),
        ('SQLite, memo table', [memo, memo_dbt],
         [('orvel-export', [export, 'sqlite', memo, 'out.sqlite'], False)] +
         sqlite_peers(memo, True)),
        ('JSON, big table', [big],
         [('orvel-export', [export, 'json', big, 'out.json'], False)] + json_peers(big)),
        ('JSON, memo table', [memo, memo_dbt],
         [('orvel-export', [export, 'json', memo, 'out.json'], False)] + json_peers(memo)),
        ('F7 without hit, big', [big],
         [('orvel F7', [headless, big, 'F7', 'NO SUCH TEXT', 'Enter', 'Esc'], False)]),
        ('open, big table', [big], [('orvel open', [headless, big, 'Esc'], False)]),
        ('open, memo table', [memo, memo_dbt], [('orvel open', [headless, memo, 'Esc'], False)]),
        ('open, 2 GB table', [huge], [('orvel open', [headless, huge, 'Esc'], False)]),
        ('open, 200 tables', list_files, [('orvel open', [headless, list_folder, 'Esc'], False)]),
    ]


def seconds_text(seconds):
    return '%.3f s' % seconds if seconds >= 0.1 else '%.1f ms' % (seconds * 1000)


def main():
    build, data = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(os.environ.get('RUNS', '5'))
    prepare_tables(data)
    if os.environ.get('BENCH_JOBS', '').strip() == 'views':
        print_view_times(build, data, runs)
        return
    out_dir = os.path.join(data, 'out')
    os.makedirs(out_dir, exist_ok=True)
    load = os.getloadavg()[0]
    print('%d records (big.dbf %d MB), %d records with memos (memo.dbf %d MB + memo.dbt %d MB); '
          'median of %d runs; load average %.2f at the start'
          % (BIG_RECORDS, os.path.getsize(os.path.join(data, 'big.dbf')) >> 20, MEMO_RECORDS,
             os.path.getsize(os.path.join(data, 'memo.dbf')) >> 20,
             os.path.getsize(os.path.join(data, 'memo.dbt')) >> 20, runs, load))
    print()
    header = '%-20s %-17s %10s %8s %10s %11s' % ('job', 'tool', 'median', '÷ cp', '÷ peer',
                                                  'peak mem')
    print(header)
    print('-' * len(header))
    table = {}
    wanted = [name.strip() for name in os.environ.get('BENCH_JOBS', '').split(',')
              if name.strip()]
    for job, inputs, tools in jobs(build, data):
        if wanted and not any(name.lower() in job.lower() for name in wanted):
            continue
        warm(inputs)
        # A sparse table would cost its whole size to copy: the open has no cp to compare.
        copy = None
        if 'open' not in job:
            copy = measure(['cp'] + inputs + [out_dir], out_dir, runs)
        results = [(tool, measure(argv, out_dir, runs), peer) for tool, argv, peer in tools]
        peer_times = [r.seconds for _, r, peer in results if peer and not r.failed]
        fastest_peer = min(peer_times) if peer_times else None
        rows = ([('cp', copy, False)] if copy else []) + results
        for tool, result, _ in rows:
            if result.failed:
                print('%-20s %-17s failed (%s)' % (job, tool, result.failed))
                continue
            to_cp = '%.2f ×' % (result.seconds / copy.seconds) if copy and tool != 'cp' else ''
            to_peer = ('%.2f ×' % (result.seconds / fastest_peer)
                       if fastest_peer and tool != 'cp' else '')
            print('%-20s %-17s %10s %8s %10s %7.1f MiB' % (
                job, tool, seconds_text(result.seconds), to_cp, to_peer,
                result.memory_kib / 1024))
            table[(job, tool)] = result
        sys.stdout.flush()
    print()
    long_memos = {}
    if not wanted or any(name.lower() in 'long memo' for name in wanted):
        long_memos = long_memo_job(build, data)
    if not wanted or any(name.lower() in 'database load' for name in wanted):
        database_load_job(build, data)
    if not wanted or any(name.lower() in 'views' for name in wanted):
        print_view_times(build, data, runs)
    print('load average %.2f at the end' % os.getloadavg()[0])
    print_targets(table)
    print_long_memo_targets(long_memos)


LOAD_RECORDS = int(os.environ.get('LOAD_RECORDS', 100_000))


def database_load_job(build, data):
    """The time a real server takes to load the scripts of the first LOAD_RECORDS records of
    the big table: Orvel's MySQL script (one transaction) into a private MariaDB in strict
    mode, Orvel's and pgdbf's PostgreSQL scripts into a private PostgreSQL (the servers of
    tests/export_fixtures.py, each in a temporary folder, stopped after the job)."""
    sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'tests'))
    import export_fixtures as fx
    table = os.path.join(data, 'bigload.dbf')
    make_tables.make_big(table, LOAD_RECORDS)  # the big table's first records, the same bytes
    export = os.path.join(build, 'orvel-export')

    def script(argv):
        return subprocess.run(argv, stdout=subprocess.PIPE, check=True, timeout=600).stdout

    def timed(load, text):
        start = time.monotonic()
        code, messages = load(text)
        seconds = time.monotonic() - start
        return seconds if code == 0 else None, messages

    print()
    print('loading the script of %d records of the big table into a database server:'
          % LOAD_RECORDS)
    rows = []
    try:
        with fx.MariaDb() as db:
            seconds, messages = timed(db.load, script([export, 'sql', table]))
            count = db.sql('SELECT COUNT(*) FROM bigload')[0][0] if seconds else '-'
            rows.append(('MariaDB', 'orvel-export sql', seconds, count, messages))
    except RuntimeError as error:
        rows.append(('MariaDB', 'orvel-export sql', None, '-', str(error)))
    try:
        with fx.PostgreSql() as db:
            tools = [('orvel-export pgsql', [export, 'pgsql', table])]
            if have('pgdbf'):
                # The table's texts are code page 437; pgdbf converts them when told so.
                tools.append(('pgdbf -s cp437', ['pgdbf', '-s', 'cp437', table]))
            for tool, argv in tools:
                seconds, messages = timed(db.load, script(argv))
                count = db.sql('SELECT COUNT(*) FROM bigload')[0][0] if seconds else '-'
                rows.append(('PostgreSQL', tool, seconds, count, messages))
    except RuntimeError as error:
        rows.append(('PostgreSQL', 'orvel-export pgsql', None, '-', str(error)))
    for server, tool, seconds, count, messages in rows:
        if seconds is None:
            print('%-11s %-19s failed: %s' % (server, tool, str(messages)[:200]))
        else:
            print('%-11s %-19s %10s  %s rows' % (server, tool, seconds_text(seconds), count))
    os.remove(table)


LONG_MEMO_MB = int(os.environ.get('LONG_MEMO_MB', 500))
MEMORY_LIMIT = 50_000_000


def long_memo_job(build, data):
    """Peak memory of every format and of the viewer showing the record, on tables of one
    record whose memo holds LONG_MEMO_MB megabytes, one table per memo kind. The tables are
    made for this job and removed after it (the FoxPro picture is sparse). Gives the results
    by (kind, tool)."""
    export = os.path.join(build, 'orvel-export')
    headless = os.path.join(build, 'orvel-headless')
    folder = os.path.join(data, 'long-memos')
    out_dir = os.path.join(folder, 'out')
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(out_dir)
    results = {}
    try:
        print('one memo of %d MB of each kind: peak memory, one run each' % LONG_MEMO_MB)
        tables = make_tables.make_long_memos(folder, LONG_MEMO_MB << 20)
        header = '%-16s %-22s %10s %11s' % ('memo', 'tool', 'time', 'peak mem')
        print(header)
        print('-' * len(header))
        for kind, table in tables.items():
            tools = [('orvel-export %s' % format, [export, format, table, 'out.' + format])
                     for format in ('csv', 'sql', 'pgsql', 'sqlite', 'json')]
            tools.append(('orvel (showing it)', [headless, table, 'Esc']))
            for tool, argv in tools:
                result = measure(argv, out_dir, 1)
                if result.failed:
                    print('%-16s %-22s failed (%s)' % (kind, tool, result.failed))
                else:
                    print('%-16s %-22s %10s %7.1f MiB' % (kind, tool,
                                                            seconds_text(result.seconds),
                                                            result.memory_kib / 1024))
                results[(kind, tool)] = result
                sys.stdout.flush()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print()
    return results


def key_times(headless, table, keys, runs):
    """The median milliseconds of each named key of `keys` in the headless viewer
    (ORVEL_KEY_TIMES); a key named again is timed apart as "NAME 2" and so on."""
    samples = {}
    for _ in range(runs):
        done = subprocess.run([headless, table] + keys, capture_output=True, text=True,
                              env=dict(os.environ, ORVEL_KEY_TIMES='1'))
        pressed = {}
        for line in done.stderr.splitlines():
            parts = line.split()
            if len(parts) == 3 and parts[2] == 'ms':
                pressed[parts[0]] = pressed.get(parts[0], 0) + 1
                name = parts[0] if pressed[parts[0]] == 1 else '%s %d' % (parts[0],
                                                                        pressed[parts[0]])
                samples.setdefault(name, []).append(float(parts[1]))
    return {name: statistics.median(values) for name, values in samples.items()}


def largest_memo_record(table):
    """The record of the memo table whose memo takes the most blocks, and their count."""
    with open(table, 'rb') as f:
        data = f.read()
    header_length, record_length = struct.unpack('<HH', data[8:12])
    offset, position = 1, 32
    notes = None
    while data[position] != 0x0D:
        name = data[position:position + 11].split(b'\0')[0]
        length = data[position + 16]
        if name == b'NOTES':
            notes = (offset, length)
        offset += length
        position += 32
    count = struct.unpack('<I', data[4:8])[0]
    blocks = []
    for i in range(count):
        start = header_length + i * record_length + notes[0]
        text = data[start:start + notes[1]].strip()
        if text:
            blocks.append((int(text), i + 1))
    blocks.sort()
    best = max(range(len(blocks) - 1), key=lambda k: blocks[k + 1][0] - blocks[k][0])
    return blocks[best][1], blocks[best + 1][0] - blocks[best][0]


def print_view_times(build, data, runs):
    headless = os.path.join(build, 'orvel-headless')
    big = os.path.join(data, 'big.dbf')
    memo = os.path.join(data, 'memo.dbf')
    print('list view (F4) on the big table, median of %d runs:' % runs)
    times = key_times(headless, big, ['F4', 'End', 'PgUp', 'PgDn', 'Home', 'Esc'], runs)
    checks = []
    for key in ('F4', 'End', 'PgUp', 'PgDn', 'Home'):
        if key in times:
            print('  %-5s %8.2f ms' % (key, times[key]))
            if key in ('End', 'PgUp', 'PgDn'):
                checks.append(('list %s on the big table: %.2f ms (under 50 ms)'
                               % (key, times[key]), times[key] < 50))
    record, blocks = largest_memo_record(memo)
    times = key_times(headless, memo, ['F5'] + [str(record), 'Enter', 'F9', 'End', 'Esc', 'Esc'],
                      runs)
    print('full-value window (F9) on record %d of the memo table (its memo %d blocks):'
          % (record, blocks))
    for key in ('F9', 'End'):
        if key in times:
            print('  %-5s %8.2f ms' % (key, times[key]))
    # The first End walks every line once; PgUp then reads a piece near the memo's end, Home
    # and PgDn one at its start, and End again goes to the end from the line starts remembered.
    folder = os.path.join(data, 'view-memo')
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    try:
        table = os.path.join(folder, 'dbase3.dbf')
        make_tables.make_long_dbase3_memo(table, VIEW_MEMO_MB << 20)
        keys = ['F9', 'End', 'PgUp', 'Home', 'PgDn', 'End']
        times = key_times(headless, table, keys + ['Esc', 'Esc'], runs)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print('full-value window (F9) on a dBase III memo of %d MB:' % VIEW_MEMO_MB)
    for key in keys[:-1] + ['End 2']:
        if key in times:
            print('  %-5s %8.2f ms' % (key, times[key]))
    print()
    for text, met in checks:
        print('%-4s %s' % ('met' if met else 'MISS', text))
    print()


def print_long_memo_targets(results):
    for (kind, tool), result in sorted(results.items()):
        met = not result.failed and result.memory_kib * 1024 < MEMORY_LIMIT
        shown = 'failed' if result.failed else '%.1f MiB' % (result.memory_kib / 1024)
        print('%-4s %s memo of %d MB, %s: %s (under 50 MB)'
              % ('met' if met else 'MISS', kind, LONG_MEMO_MB, tool, shown))


def print_targets(table):
    def seconds(job, tool):
        result = table.get((job, tool))
        return result.seconds if result else None

    checks = []

    def check(text, met):
        checks.append((text, met))

    for job, limit in (('CSV, big table', 2.5), ('SQL, big table', 2.5),
                       ('CSV, memo table', 3.0), ('SQL, memo table', 3.0)):
        orvel, copy = seconds(job, 'orvel-export'), seconds(job, 'cp')
        if orvel and copy:
            check('%s: orvel-export %.2f × cp (at most %.1f ×)' % (job, orvel / copy, limit),
                  orvel / copy <= limit)
    orvel, pgdbf = seconds('SQL, big table', 'orvel-export'), seconds('SQL, big table', 'pgdbf')
    if orvel and pgdbf:
        check('SQL, big table: %.2f × faster than pgdbf (at least 1.3 ×)' % (pgdbf / orvel),
              pgdbf / orvel >= 1.3)
    # The SQLite library alone, given the big table's rows already converted and in memory,
    # takes about 0.37 s on the bench machine to store them (batches of 1,000 rows, each one
    # INSERT ... SELECT from a virtual table, 32 KiB pages, no journal; 0.40 s with 100 rows
    # a prepared INSERT, 0.69 s with one, 0.75 s with one and 4 KiB pages): more than 5 × cp
    # of the big table. The memo table's rows take it 0.15 s.
    for job, limit in (('SQLite, big table', 5.0), ('SQLite, memo table', 5.0),
                       ('JSON, big table', 3.0), ('JSON, memo table', 3.0)):
        orvel, copy = seconds(job, 'orvel-export'), seconds(job, 'cp')
        if orvel and copy:
            check('%s: orvel-export %.2f × cp (at most %.1f ×)' % (job, orvel / copy, limit),
                  orvel / copy <= limit)
    for job, peer in (('pgsql, big table', 'pgdbf'), ('pgsql, memo table', 'pgdbf -m')):
        orvel, pgdbf = seconds(job, 'orvel-export'), seconds(job, peer)
        if orvel and pgdbf:
            check('%s: %.2f × faster than %s (faster)' % (job, pgdbf / orvel, peer),
                  orvel < pgdbf)
    orvel = seconds('CSV, big table', 'orvel-export')
    peers = [r.seconds for (job, tool), r in table.items()
             if job == 'CSV, big table' and tool in ('ogr2ogr', 'dbfread')]
    if orvel and peers:
        check('CSV, big table: %.2f × faster than the fastest peer (at least 1.3 ×)'
              % (min(peers) / orvel), min(peers) / orvel >= 1.3)
    orvel, pgdbf = seconds('SQL, memo table', 'orvel-export'), seconds('SQL, memo table',
                                                                        'pgdbf -m')
    if orvel and pgdbf:
        check('SQL, memo table: %.2f × faster than pgdbf -m (faster)' % (pgdbf / orvel),
              orvel < pgdbf)
    search, copy = seconds('F7 without hit, big', 'orvel F7'), seconds('F7 without hit, big',
                                                                         'cp')
    if search and copy:
        check('F7 through the big table: %.2f × cp (at most 3 ×)' % (search / copy),
              search / copy <= 3)
    viewer, export = seconds('CSV, big table', 'orvel F3'), seconds('CSV, big table',
                                                                     'orvel-export')
    if viewer and export:
        check('F3 CSV in the viewer: %.2f × orvel-export (within 1.10 ×)' % (viewer / export),
              viewer / export <= 1.10)
    for (job, tool), result in sorted(table.items()):
        if tool == 'orvel open':
            check('%s: %.1f ms to the first screen and out again (under 20 ms)'
                  % (job, result.seconds * 1000), result.seconds < 0.020)
    memory = [(result.memory_kib, job, tool) for (job, tool), result in table.items()
              if tool.startswith('orvel')]
    if memory:
        peak, job, tool = max(memory)
        check('peak memory of the viewer and every export: %.1f MiB (%s, %s; under 10 MB)'
              % (peak / 1024, tool, job), peak * 1024 < 10_000_000)
    print()
    print('targets:')
    for text, met in checks:
        print('  %-7s %s' % ('met' if met else 'NOT MET', text))


if __name__ == '__main__':
    main()
