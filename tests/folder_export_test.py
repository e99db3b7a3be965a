"""orvel-export over many tables: a folder or a Visual FoxPro database container into one
PostgreSQL or MySQL script (one transaction), one SQLite database, or a folder of CSV, JSON
Lines or listing files. The two real Visual FoxPro databases of testdata/vfp_database/ are
compared with python3-dbfread reading the tables and the container; a folder of 200
generated tables with one damaged loads into a private PostgreSQL with 199 tables.
"""
import datetime
import decimal
import json
import os
import shutil
import signal
import sqlite3
import struct
import subprocess
import tempfile
import time
import unittest

import dbfread

import export_fixtures as fx
import vfp_database as vfp

VFP_DATABASES = os.path.join(fx.TESTDATA, 'vfp_database')
DATABASES = [('godbase_expenses', 'EXPENSES.DBC'), ('infused_foxprodb', 'FOXPRO-DB-TEST.DBC')]


def container_names(container):
    """The long names of a container's tables, as python3-dbfread reads the container (a
    copy named .dbf with its memo as .fpt): {table's long name: [field names]}, in the
    container's order, and {file name in lower case: long name}."""
    folder = tempfile.mkdtemp(prefix='orvel-dbc-read-')
    try:
        shutil.copyfile(container, os.path.join(folder, 'c.dbf'))
        shutil.copyfile(container[:-4] + '.DCT', os.path.join(folder, 'c.fpt'))
        rows = list(dbfread.DBF(os.path.join(folder, 'c.dbf'), encoding='latin-1'))
    finally:
        shutil.rmtree(folder)
    tables, files = {}, {}
    ids = {}
    for row in rows:
        kind = row['OBJECTTYPE'].strip()
        if kind == 'Table':
            ids[row['OBJECTID']] = row['OBJECTNAME'].strip()
            tables[ids[row['OBJECTID']]] = []
            # The property with id 1 names the table's file.
            properties = row['PROPERTY'].encode('latin-1')
            while len(properties) >= 7:
                length = struct.unpack('<I', properties[:4])[0]
                if properties[6] == 1:
                    files[properties[7:length].split(b'\0')[0].decode().lower()] = \
                        ids[row['OBJECTID']]
                properties = properties[length:]
        elif kind == 'Field' and row['PARENTID'] in ids:
            tables[ids[row['PARENTID']]].append(row['OBJECTNAME'].strip())
    return tables, files


def canonical(field_type, value):
    """A value as text for comparing: what python3-dbfread gives and what a database holds
    come to the same text for the same value."""
    if value is None:
        return '' if field_type == 'M' else None
    if field_type == 'L':
        return 'true' if value in (True, 1, 't', 'true') else 'false'
    if field_type in 'NFIYB':
        return str(decimal.Decimal(str(value)).normalize())
    if isinstance(value, datetime.datetime):
        # The export keeps the nearest whole second.
        if value.microsecond >= 500000:
            value += datetime.timedelta(seconds=1)
        return value.replace(microsecond=0).isoformat(' ')
    if isinstance(value, datetime.date):
        return value.isoformat()
    if field_type == 'T':
        return value.replace('T', ' ')
    return value


def expected_rows(table_path):
    """The rows of a table as python3-dbfread reads them, values made canonical; memos
    joined as the exports join their lines; texts without the codes 0 to 32 at both ends."""
    reader = dbfread.DBF(table_path, encoding='cp1252')
    rows = []
    for record in reader:
        row = []
        for field in reader.fields:
            value = record[field.name]
            if field.type == 'M' and value is not None:
                value = fx.joined_memo(value.encode('cp1252')).decode('cp1252')
            elif field.type == 'C':
                value = value.strip(''.join(map(chr, range(33))))
            row.append(canonical(field.type, value))
        rows.append(row)
    return [f.type for f in reader.fields], sorted(rows, key=repr)


class RealDatabases(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='orvel-folders-')
        cls.server = fx.PostgreSql().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def expectations(self, database, container):
        """{long table name: (long field names, field types, rows)} for the tables of the
        database's folder."""
        tables, files = container_names(os.path.join(VFP_DATABASES, database, container))
        wanted = {}
        for name in sorted(os.listdir(os.path.join(VFP_DATABASES, database))):
            if not name.lower().endswith('.dbf'):
                continue
            long_name = files[name.lower()]
            types, rows = expected_rows(os.path.join(VFP_DATABASES, database, name))
            wanted[long_name] = (tables[long_name], types, rows)
        return wanted

    def test_both_databases_load_with_long_names_and_every_value(self):
        for database, container in DATABASES:
            wanted = self.expectations(database, container)
            source = os.path.join(VFP_DATABASES, database)
            with self.subTest(database=database, format='sqlite'):
                out = os.path.join(self.folder, database + '.sqlite')
                done = fx.run_export('-q', 'sqlite', source, out)
                self.assertEqual(done.returncode, 0, done.stderr)
                with sqlite3.connect(out) as connection:
                    for table, (names, types, rows) in wanted.items():
                        cursor = connection.execute('SELECT * FROM "%s"' % table)
                        self.assertEqual([c[0] for c in cursor.description], names)
                        got = sorted(([canonical(t, v) for t, v in zip(types, row)]
                                      for row in cursor.fetchall()), key=repr)
                        fx.assert_same_rows(self, got, rows, names)
            with self.subTest(database=database, format='pgsql'):
                done = fx.run_export('-q', 'pgsql', source)
                self.assertEqual(done.returncode, 0, done.stderr)
                script = done.stdout
                # One transaction around every table.
                self.assertEqual(script.count(b'\nBEGIN;\n'), 1)
                self.assertTrue(script.endswith(b'\\.\nCOMMIT;\n'))
                self.assertEqual(script.count(b'COMMIT;'), 1)
                self.assertEqual(self.server.load_cleanly(script), (0, []))
                for table, (names, types, rows) in wanted.items():
                    columns = [c[0] for c in self.server.column_types(table)]
                    self.assertEqual(columns, names)
                    got = sorted(([canonical(t, v) for t, v in zip(types, row)]
                                  for row in self.server.json_rows(table)), key=repr)
                    fx.assert_same_rows(self, got, rows, names)

    def test_a_container_gives_its_tables_in_its_own_order(self):
        for database, container in DATABASES:
            with self.subTest(database=database):
                tables, _ = container_names(os.path.join(VFP_DATABASES, database, container))
                done = fx.run_export('-q', '-j', '3', 'pgsql',
                                     os.path.join(VFP_DATABASES, database, container))
                self.assertEqual(done.returncode, 0, done.stderr)
                created = [line.split()[2] for line in done.stdout.decode().splitlines()
                           if line.startswith('CREATE TABLE')]
                self.assertEqual(created, list(tables))


def write_generated_folder(folder, count=200):
    """`count` tables of mixed versions: dBase III without and with memos, dBase IV with
    memos, Visual FoxPro; texts in code pages 437, 1252 and 866 (language driver byte);
    two whose names differ only in case; and one damaged (a header that is no table).
    Gives {file name: rows as (ID, NAME, NOTES or None)} of the good ones."""
    texts = {0x00: ('cp437', 'M\u00fcller'), 0x57: ('cp1252', 'Gr\u00fc\u00dfe \u20ac'),
             0x26: ('cp866', '\u041f\u0440\u0438\u0432\u0435\u0442')}
    made = {}
    for number in range(count - 1):
        name = 'dup.dbf' if number == 0 else 'DUP.DBF' if number == 1 else 't%03d.dbf' % number
        driver = list(texts)[number % 3]
        encoding, text = texts[driver]
        path = os.path.join(folder, name)
        rows = [(i, '%s %d' % (text, i), 'memo %d\r\nof %s' % (i, name) if number % 4 else None)
                for i in range(1, 1 + number % 5)]
        kind = number % 4
        if kind == 3:
            vfp.write_vfp_table(path, [('ID', 'I', 4), ('NAME', 'C', 20), ('NOTES', 'M', 4)],
                                [[i, n.encode(encoding), m or '']
                                 for i, n, m in rows])
        else:
            fields = [fx.Field('ID', 'N', 5), fx.Field('NAME', 'C', 20)]
            if kind:
                fields.append(fx.Field('NOTES', 'M', 10))
            fx.write_table(path, fields,
                           [[str(i), n.encode(encoding)] + ([m.encode() if m else None]
                                                           if kind else [])
                            for i, n, m in rows],
                           memo='dbase4' if kind == 2 else 'dbase3')
        with open(path, 'r+b') as f:
            f.seek(29)
            f.write(bytes([driver]))
        made[name] = [(i, n, (m.replace('\r\n', ' ') if m else '') if kind else None)
                      for i, n, m in rows]
    with open(os.path.join(folder, 'damaged.dbf'), 'wb') as f:
        f.write(b'\x03' + b'\xff' * 40)
    return made


class GeneratedFolder(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='orvel-folders-')
        cls.tables = os.path.join(cls.folder, 'tables')
        os.mkdir(cls.tables)
        cls.made = write_generated_folder(cls.tables)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def check_one_failure(self, done):
        self.assertEqual(done.returncode, 1, done.stderr)
        lines = done.stderr.decode().splitlines()
        failed = [line for line in lines if ': failed: ' in line]
        self.assertEqual(len(failed), 1, lines)
        self.assertIn('damaged.dbf', failed[0])
        self.assertIn('not a dBase table', failed[0])
        done_lines = [line for line in lines if line.endswith(' s') or ' s; warning' in line]
        self.assertEqual(len(done_lines), 199, lines)
        self.assertEqual(lines[-1], 'orvel-export: 1 of 200 tables failed')

    def test_199_tables_load_into_postgresql_and_the_damaged_one_is_named(self):
        done = fx.run_export('-q', 'pgsql', self.tables)
        self.check_one_failure(done)
        with fx.PostgreSql() as server:
            self.assertEqual(server.load_cleanly(done.stdout), (0, []))
            names = [row[0] for row in server.sql(
                "SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY 1")]
            self.assertEqual(len(names), 199)
            # The two names that differ only in case: the second is numbered by its place.
            self.assertIn('dup', names)
            self.assertIn('dup_3', names)
            for file_name, rows in self.made.items():
                table = {'DUP.DBF': 'dup', 'dup.dbf': 'dup_3'}.get(file_name, file_name[:-4])
                with self.subTest(table=file_name):
                    got = server.sql('SELECT row_to_json(t)::text FROM %s t ORDER BY 1' % table)
                    got = [json.loads(r[0]) for r in got]
                    wanted = [dict(id=i, name=n, **({} if m is None else {'notes': m}))
                              for i, n, m in rows]
                    self.assertEqual(got, wanted)

    def test_the_output_is_the_same_whatever_the_number_of_jobs(self):
        outputs = {}
        for jobs in ('1', '2', '5'):
            sqlite_out = os.path.join(self.folder, 'j%s.sqlite' % jobs)
            script = fx.run_export('-q', '-j', jobs, 'sql', self.tables)
            database = fx.run_export('-q', '-j', jobs, 'sqlite', self.tables, sqlite_out)
            self.check_one_failure(script)
            self.check_one_failure(database)
            with open(sqlite_out, 'rb') as f:
                outputs[jobs] = (script.stdout, f.read())
        self.assertEqual(outputs['1'], outputs['2'])
        self.assertEqual(outputs['1'], outputs['5'])
        # The MySQL script creates every table, in name order, then inserts every row in one
        # transaction (MySQL commits at each CREATE TABLE).
        lines = outputs['1'][0].decode('utf-8').split('\r\n')
        self.assertEqual(lines[:2], ['# MySQL table created by Orvel', 'SET NAMES utf8mb4;'])
        self.assertEqual(lines.count('START TRANSACTION;'), 1)
        self.assertEqual(lines.count('COMMIT;'), 1)
        self.assertEqual(lines[-2:], ['COMMIT;', ''])
        begin = lines.index('START TRANSACTION;')
        created = [line.split()[2] for line in lines if line.startswith('CREATE table')]
        self.assertEqual(created, ['DUP', 'dup_3'] + ['t%03d' % n for n in range(2, 199)])
        self.assertFalse([line for line in lines[:begin] if line.startswith('INSERT')])
        self.assertFalse([line for line in lines[begin:] if line.startswith(('CREATE', 'DROP'))])
        self.assertEqual(len([line for line in lines if line.startswith('INSERT')]),
                         sum(len(rows) for rows in self.made.values()))

    def test_file_formats_write_one_file_per_table_into_the_folder_out(self):
        out = os.path.join(self.folder, 'csv')
        done = fx.run_export('-q', 'csv', self.tables, out)
        self.check_one_failure(done)
        files = sorted(os.listdir(out))
        self.assertEqual(len(files), 199)
        self.assertIn('DUP.csv', files)
        self.assertIn('dup_3.csv', files)
        for file_name, rows in self.made.items():
            if file_name.startswith('t'):
                with open(os.path.join(out, file_name[:-4] + '.csv'), 'rb') as f:
                    self.assertEqual(f.read().count(b'\r\n'), 1 + len(rows), file_name)
        # A listing file names the table's structure.
        done = fx.run_export('-q', 'info', self.tables, os.path.join(self.folder, 'info'))
        self.assertEqual(done.returncode, 1)
        with open(os.path.join(self.folder, 'info', 't003.txt'), 'rb') as f:
            self.assertIn(b'    3       NOTES  M', f.read())

    def test_wrong_arguments_for_many_tables(self):
        for arguments in (('csv', self.tables), ('-j', '0', 'sql', self.tables),
                          ('-j', 'x', 'sql', self.tables)):
            with self.subTest(arguments=arguments):
                done = fx.run_export(*arguments)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(b'usage:', done.stderr)


def write_sparse_table(path, records):
    """A dBase III table of `records` records of one C(8) field whose file is sparse: its
    records read as NUL bytes, and exporting it takes long."""
    header_length = 32 + 32 + 1
    with open(path, 'wb') as f:
        f.write(struct.pack('<BBBBIHH20x', 3, 124, 1, 1, records, header_length, 9))
        f.write(struct.pack('<11sc4xBB14x', b'NAME', b'C', 8, 0))
        f.write(b'\r')
        f.seek(header_length + 9 * records)
        f.write(b'\x1a')


def children_of(pid):
    """The processes whose parent is `pid` and that have not ended (a zombie has ended)."""
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as f:
                fields = f.read().rsplit(')', 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid and fields[0] != 'Z':
            found.append(int(entry))
    return found


def running(pid):
    """True while `pid` runs (neither gone nor a zombie)."""
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


def wait_for(condition, what, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError('waited %d s for %s' % (seconds, what))


class SignalDuringFolderRun(unittest.TestCase):
    """A folder run whose orvel-export is ended by a signal: the processes of its tables end
    with it, and the folder of the script's parts goes; after SIGKILL, which cannot be
    handled, the tables' processes still end with their parent."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='orvel-folder-signal-')
        cls.tables = os.path.join(cls.folder, 'tables')
        os.mkdir(cls.tables)
        for number in range(3):
            write_sparse_table(os.path.join(cls.tables, 't%d.dbf' % number), 20_000_000)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_tables_processes_end_and_the_parts_go(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGKILL):
            with self.subTest(signal=sig.name):
                out_folder = os.path.join(self.folder, 'out-' + sig.name)
                os.mkdir(out_folder)
                out = os.path.join(out_folder, 'all.sql')
                run = subprocess.Popen(
                    [fx.ORVEL_EXPORT, '-q', '-j', '2', 'pgsql', self.tables, out],
                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                    preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
                try:
                    tables = wait_for(lambda: len(children_of(run.pid)) == 2 and
                                      children_of(run.pid), 'two processes of tables')
                    wait_for(lambda: [name for name in os.listdir(out_folder)
                                      if name.startswith('.orvel-export-')],
                             'the folder of the parts in %s' % out_folder)
                    run.send_signal(sig)
                    _, errors = run.communicate(timeout=60)
                finally:
                    if run.poll() is None:
                        run.kill()
                        run.wait()
                try:
                    self.assertEqual(run.returncode, -sig, errors)
                    for table in tables:
                        wait_for(lambda: not running(table),
                                 'process %d of a table to end' % table, 30)
                finally:
                    for table in tables:
                        if running(table):
                            os.kill(table, signal.SIGKILL)
                if sig != signal.SIGKILL:
                    self.assertEqual(os.listdir(out_folder), [])


if __name__ == '__main__':
    unittest.main()
