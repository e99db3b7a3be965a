"""The rest of the xBase family: FoxPro 2 and Visual FoxPro tables written by python3-dbf (with
.FPT memo files, the types I B Y T G P and nullable fields), a Clipper table with a C(300)
field, and dBase 7 tables made by tests/dbase7_writer.py from the published layout. Checked:
the CSV and SQL exports hold the values python3-dbfread reads (the dBase 7 tables: the values
they were written with, as dbfread does not read dBase 7's binary forms); the SQL loads into
MariaDB in strict mode without errors or warnings and the server holds those values; so do
the PostgreSQL script loaded by a private PostgreSQL server, the SQLite database read back with
Python's sqlite3 and the JSON Lines, each in its own types; the viewer shows every field in a real terminal, refuses F8 on the read-only versions and leaves
their files untouched; the info screen lists the types and lengths as stored."""
import base64
import datetime
import decimal
import os
import shutil
import sqlite3
import struct
import sys
import tempfile
import unittest

import dbf
import dbfread

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbase7_writer as d7  # noqa: E402
import export_fixtures as fx  # noqa: E402
from export_json_test import read_json_lines  # noqa: E402
from realworld_test import read_csv  # noqa: E402
from viewer_tmux import ViewerPane, require_programs  # noqa: E402

PICTURE = bytes(range(256)) + b"'\\\"end"
STAMP = datetime.datetime(2024, 3, 15, 13, 45, 30)


def make_pydbf_tables(folder):
    """FoxPro 2, Visual FoxPro (with NULL values) and Clipper tables from python3-dbf."""
    fp = dbf.Table(os.path.join(folder, 'fox2'), 'NAME C(10); NOTES M; PIC P; GEN G; NUM N(8,2)',
                   dbf_type='fp', codepage='cp437')
    fp.open(dbf.READ_WRITE)
    fp.append(('alpha', 'first line\r\nsecond "line"', PICTURE, b'GEN', 3.25))
    fp.append(('beta', '', b'', b'', -1))
    fp.close()

    vfp = dbf.Table(os.path.join(folder, 'visual'),
                    'NAME C(10); CNT I; AMT B; MONEY Y; STAMP T; NOTES M; PIC P; GEN G; '
                    'NN N(5,0) null; NC C(8) null; NT T null',
                    dbf_type='vfp', codepage='cp437')
    vfp.open(dbf.READ_WRITE)
    vfp.append(('alpha', 42, 1.5, decimal.Decimal('12.34'), STAMP, 'memo\r\ntext', PICTURE,
                b'G', 7, 'x', STAMP))
    vfp.append(('beta', -2147483647, 0.1, decimal.Decimal('-0.5'), None, '', b'', b'',
                dbf.Null, dbf.Null, dbf.Null))
    vfp.append(('gamma', 0, -1e100, decimal.Decimal('922337203685477.5807'),
                datetime.datetime(1, 1, 1, 0, 0, 1), 'x' * 3000, b'', b'\0', 0, '', None))
    vfp.close()

    vnull = os.path.join(folder, 'vnull')
    shutil.copyfile(vfp.filename, vnull + '.dbf')
    shutil.copyfile(os.path.splitext(vfp.filename)[0] + '.fpt', vnull + '.fpt')
    null_flags_as_visual_foxpro_9(vnull + '.dbf')

    clipper = dbf.Table(os.path.join(folder, 'clip'), 'NAME C(300); N N(5,0)', dbf_type='clp',
                        codepage='cp437')
    clipper.open(dbf.READ_WRITE)
    clipper.append(('y' * 299 + 'z', 42))
    clipper.append(('short', -3))
    clipper.close()


def null_flags_as_visual_foxpro_9(path):
    """Rewrites the null flags of a Visual FoxPro table from python3-dbf's layout (the bit of a
    field's number) into the one Visual FoxPro 9 writes (one bit per nullable field in field
    order; python3-dbf writes no V or Q fields, which would take a length bit too)."""
    with open(path, 'r+b') as f:
        data = bytearray(f.read())
        count, header_length, record_length = struct.unpack_from('<IHH', data, 4)
        fields, at, position = [], 32, 1
        while data[at] != 0x0D:
            fields.append((chr(data[at + 11]), position, data[at + 16], data[at + 18] & 0x02))
            position += data[at + 16]
            at += 32
        [(_, flags_at, flags_length, _)] = [f for f in fields if f[0] == '0']
        nullable = [number for number, f in enumerate(fields) if f[3]]
        for record in range(count):
            start = header_length + record * record_length + flags_at
            old = int.from_bytes(data[start:start + flags_length], 'little')
            new = sum(1 << bit for bit, number in enumerate(nullable) if old >> number & 1)
            data[start:start + flags_length] = new.to_bytes(flags_length, 'little')
        f.seek(0)
        f.write(data)


DBASE7_FIELDS = [d7.Field('CUSTOMER_NUMBER', 'I'), d7.Field('SERIAL', '+'),
                 d7.Field('PRICE', 'O'), d7.Field('STAMP', '@'), d7.Field('NAME', 'C', 12),
                 d7.Field('NOTES', 'M'), d7.Field('PIC', 'B'), d7.Field('AMOUNT', 'N', 8, 2)]
DBASE7_RECORDS = [
    [42, 1, -2.25, datetime.datetime(2000, 8, 16, 17, 21, 41), 'Ada', 'hello\r\nworld',
     PICTURE, 12.5],
    [-7, 2, 1e-300, datetime.datetime(1999, 12, 31, 23, 59, 59), 'Bob', None, None, -1],
    [None, 3, None, None, 'Cy', 'x', b'\x1a', None],
]


def stamp_text(value):
    return ('%04d-%02d-%02d %02d:%02d:%02d' % (value.year, value.month, value.day, value.hour,
                                               value.minute, value.second)).encode()


def make_family_tables(prefix):
    """A new temporary folder holding every table of these tests."""
    folder = tempfile.mkdtemp(prefix=prefix)
    make_pydbf_tables(folder)
    d7.write_table(os.path.join(folder, 'dbase7.dbf'), DBASE7_FIELDS, DBASE7_RECORDS,
                   memo_path=os.path.join(folder, 'dbase7.dbt'))
    return folder


def dbase7_expected(value, field, kind):
    """The export value of a dBase 7 field as written by the generator (None for NULL)."""
    if field.type in 'I+':
        return None if value is None else str(value).encode()
    if field.type == 'O':
        return None if value is None else value
    if field.type == '@':
        return None if value is None else stamp_text(value)
    if field.type == 'M':
        return (value or '').replace('\r\n', ' ').encode()
    if field.type == 'B':
        return b'' if kind == 'csv' else (value or None)
    if field.type == 'N':
        return 0.0 if value is None else float(value)
    return value.encode()


def null_bits(fields, flags):
    """The fields (by name) that the _NullFlags bytes mark NULL: one bit per nullable field in
    field order (and a length bit first for V and Q fields)."""
    nulls, bit = set(), 0
    for field in fields:
        if field.type == '0':
            continue
        if field.type in 'VQ':
            bit += 1
        if field.nullable:
            if flags[bit // 8] >> (bit % 8) & 1:
                nulls.add(field.name)
            bit += 1
    return nulls


class Reference:
    """A FoxPro table as dbfread reads it, with the values each export should hold."""

    def __init__(self, path):
        self.table = dbfread.DBF(path, encoding='cp437', char_decode_errors='strict')
        with open(path, 'rb') as f:
            head = f.read(32)
            header_length = int.from_bytes(head[8:10], 'little')
            f.seek(32)
            descriptors = f.read(header_length - 32)
        for k, field in enumerate(self.table.fields):
            field.nullable = bool(descriptors[32 * k + 18] & 0x02)
        self.fields = self.table.fields

    def records(self):
        for record in self.table:
            flags = record.get('_NULLFLAGS', b'\0' * 8)
            nulls = null_bits(self.fields, flags)
            yield [(f, None if f.name in nulls else record[f.name], f.name in nulls)
                   for f in self.fields]

    @staticmethod
    def value(field, value, kind, null=False):
        if field.type == 'N' and not null:
            # A blank number (dbfread: None) is 0 in both exports.
            return float(value or 0)
        if value is None or field.type == '0':
            return b'' if kind == 'csv' else None
        if field.type in 'GP':
            return b'' if kind == 'csv' else (value or None)
        if field.type == 'M':
            return value.replace('\r\n', ' ').replace('"', '`' if kind == 'csv' else '"') \
                .encode('cp437')
        if field.type == 'I':
            return str(value).encode()
        if field.type == 'B':
            return value
        if field.type == 'Y':
            return str(decimal.Decimal(value).quantize(decimal.Decimal('0.0001'))).encode()
        if field.type == 'T':
            return stamp_text(value)
        if field.type == 'N':
            return ('%.*f' % (field.decimal_count, value)).encode()
        return value.rstrip().encode('cp437')

    def rows(self, kind):
        rows = []
        for record in self.records():
            # The null flags are no column of any export.
            rows.append([self.value(f, v, kind, null) for f, v, null in record
                         if f.type != '0'])
        return rows


CONTROLS = ''.join(chr(c) for c in range(33))


def typed_value(type_letter, value):
    """The value the typed exports hold for a value as dbfread reads it, or as the dBase 7
    generator wrote it: numbers as Decimal (doubles as float), date-times as datetime, binary
    data as bytes, texts without the codes 0 to 32 at both ends, memos joined; None for a
    blank number or date-time and an empty binary memo. B is the double of Visual FoxPro
    (dBase 7's binary memo B comes as G)."""
    if value is None:
        return '' if type_letter == 'M' else None
    if type_letter in 'NFIY+':
        return decimal.Decimal(str(value))
    if type_letter in 'BO':
        return float(value)
    if type_letter in 'T@':
        return value
    if type_letter in 'GP':
        return bytes(value) or None
    if type_letter == 'M':
        return value.replace('\r\n', ' ')
    return value.strip(CONTROLS)


def typed_rows(name, folder):
    """The names of the columns and the rows the typed exports should hold for table `name`."""
    if name == 'dbase7.dbf':
        types = [{'B': 'G'}.get(f.type, f.type) for f in DBASE7_FIELDS]
        return ([f.name for f in DBASE7_FIELDS],
                [[typed_value(t, v) for t, v in zip(types, r)] for r in DBASE7_RECORDS])
    reference = Reference(os.path.join(folder, name))
    # dbfread reads the null flags as a field and ignores them: the values they mark are
    # None here, whatever dbfread read for them.
    return ([f.name for f in reference.fields if f.type != '0'],
            [[None if null else typed_value(f.type, v) for f, v, null in record if f.type != '0']
             for record in reference.records()])


def same_typed_value(loaded, expected, form):
    """Whether a loaded value holds the expected one. `form` says how the format gives it back:
    'pgsql' (row_to_json: numbers as Decimal, timestamps in ISO form, bytea as \\x and hex),
    'sqlite' (by storage class: a NUMERIC to 15 significant digits, bytes as BLOB) or 'json'
    (numbers as Decimal with the digits written, bytes in base64)."""
    if expected is None or loaded is None:
        return loaded is expected
    if isinstance(expected, float):
        if form == 'sqlite' and not isinstance(loaded, float):
            return False
        return float(loaded) == expected
    if isinstance(expected, decimal.Decimal):
        if form == 'sqlite':
            digits = decimal.Context(prec=15)
            return (isinstance(loaded, int) and decimal.Decimal(loaded) == expected) or \
                (isinstance(loaded, float) and
                 digits.plus(decimal.Decimal(repr(loaded))) == digits.plus(expected))
        return isinstance(loaded, decimal.Decimal) and loaded == expected
    if isinstance(expected, datetime.datetime):
        if form == 'pgsql':
            return datetime.datetime.fromisoformat(loaded) == expected
        return loaded == stamp_text(expected).decode()
    if isinstance(expected, bytes):
        if form == 'pgsql':
            return loaded.startswith('\\x') and bytes.fromhex(loaded[2:]) == expected
        if form == 'json':
            return base64.b64decode(loaded, validate=True) == expected
        return isinstance(loaded, bytes) and loaded == expected
    return loaded == expected


def comparable(row):
    """Doubles compared as numbers, everything else as bytes."""
    return [float(v) if isinstance(v, bytes) and isinstance(e, float) else v
            for v, e in row]


class FamilyTables(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = make_family_tables('orvel-family-')

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def export(self, kind, name):
        done = fx.run_export(kind, self.path(name))
        self.assertEqual((done.returncode, done.stderr.decode()), (0, ''))
        return done.stdout

    def assert_rows(self, actual, expected):
        self.assertEqual(len(actual), len(expected))
        for got, want in zip(actual, expected):
            self.assertEqual(len(got), len(want))
            for g, w in zip(got, want):
                if isinstance(w, float):
                    self.assertEqual(float(g), w)
                else:
                    self.assertEqual(g, w)

    def test_csv_holds_the_values_dbfread_reads(self):
        for name in ('fox2.dbf', 'visual.dbf', 'vnull.dbf', 'clip.dbf'):
            with self.subTest(table=name):
                reference = Reference(self.path(name))
                header, rows = read_csv(self.export('csv', name))
                self.assertEqual(header, [f.name.encode() for f in reference.fields
                                          if f.type != '0'])
                self.assert_rows(rows, reference.rows('csv'))

    def test_csv_of_dbase7_holds_the_written_values(self):
        header, rows = read_csv(self.export('csv', 'dbase7.dbf'))
        self.assertEqual(header, [f.name.encode() for f in DBASE7_FIELDS])
        expected = [[b'' if e is None else e for e in
                     (dbase7_expected(v, f, 'csv') for f, v in zip(DBASE7_FIELDS, r))]
                    for r in DBASE7_RECORDS]
        self.assert_rows(rows, expected)

    def test_sql_types_and_values(self):
        script = self.export('sql', 'visual.dbf').decode('utf-8')
        for column_type in ('`CNT` Int', 'AMT Double', 'MONEY Decimal(19,4)', 'STAMP DateTime',
                            'PIC MediumBlob', 'NN Int(5)', 'NC Char(8)'):
            self.assertIn(column_type.replace('`', ''), script)
        self.assertNotIn('_NULLFLAGS', script)
        self.assertIn('VarChar(300)', self.export('sql', 'clip.dbf').decode())
        self.assertIn("'alpha',42,1.5,12.3400,'2024-03-15 13:45:30','memo text',X'000102", script)
        self.assertIn("'beta',-2147483647,0.1,-0.5000,NULL,'',NULL,NULL,0,'',NULL);", script)

    def test_sql_loads_into_mariadb_with_the_values(self):
        with fx.MariaDb() as db:
            for name in ('fox2.dbf', 'visual.dbf', 'vnull.dbf', 'clip.dbf', 'dbase7.dbf'):
                with self.subTest(table=name):
                    script = self.export('sql', name)
                    self.assertEqual(db.load_cleanly(script), (0, []))
                    table = os.path.splitext(name)[0]
                    columns = [(c, t) for c, t, _ in db.columns(table)]
                    selected = ['HEX(`%s`)' % c if t.endswith('blob') else
                                'CAST(`%s` AS CHAR)' % c for c, t in columns]
                    loaded = db.sql('SELECT %s FROM `%s`' % (', '.join(selected), table))
                    if name == 'dbase7.dbf':
                        expected = [[dbase7_expected(v, f, 'sql') for f, v in
                                     zip(DBASE7_FIELDS, r)] for r in DBASE7_RECORDS]
                    else:
                        expected = Reference(self.path(name)).rows('sql')
                    self.assertEqual(len(loaded), len(expected))
                    for got, want in zip(loaded, expected):
                        for (column, data_type), g, w in zip(columns, got, want):
                            if w is None:
                                self.assertIsNone(g, column)
                            elif isinstance(w, float):
                                self.assertEqual(float(g), w, column)
                            elif data_type.endswith('blob'):
                                self.assertEqual(g, w.hex().upper(), column)
                            elif data_type == 'decimal':
                                self.assertEqual(decimal.Decimal(g), decimal.Decimal(w.decode()),
                                                 column)
                            else:
                                self.assertEqual(g.encode('cp437', errors='replace')
                                                 if data_type not in ('int', 'datetime')
                                                 else g.encode(), w, column)


class FamilyTablesTyped(unittest.TestCase):
    """The PostgreSQL, SQLite and JSON Lines exports of the family tables."""

    tables = ('fox2.dbf', 'visual.dbf', 'vnull.dbf', 'clip.dbf', 'dbase7.dbf')

    @classmethod
    def setUpClass(cls):
        cls.folder = make_family_tables('orvel-family-typed-')
        cls.db = fx.PostgreSql().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.db.__exit__(None, None, None)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def export(self, kind, name, *out):
        done = fx.run_export(kind, os.path.join(self.folder, name), *out)
        self.assertEqual((done.returncode, done.stderr.decode()), (0, ''))
        return done.stdout

    def assert_typed_rows(self, name, columns, rows, form):
        names, expected = typed_rows(name, self.folder)
        self.assertEqual(columns, names)
        self.assertEqual(len(rows), len(expected), 'number of records')
        for number, (got, wanted) in enumerate(zip(rows, expected), start=1):
            self.assertEqual(len(got), len(wanted))
            for column, g, w in zip(names, got, wanted):
                self.assertTrue(same_typed_value(g, w, form), 'record %d, %s: %s, expected %s'
                                % (number, column, repr(g)[:80], repr(w)[:80]))

    def test_pgsql_loads_with_the_values(self):
        for name in self.tables:
            with self.subTest(table=name):
                self.assertEqual(self.db.load_cleanly(self.export('pgsql', name)), (0, []))
                table = os.path.splitext(name)[0]
                columns = [c for c, _ in self.db.column_types(table)]
                rows = self.db.json_rows(table)
                self.assert_typed_rows(name, [c.upper() for c in columns], rows, 'pgsql')
        self.assertEqual(dict(self.db.column_types('visual')), {
            'name': 'character varying(10)', 'cnt': 'integer', 'amt': 'double precision',
            'money': 'numeric(19,4)', 'stamp': 'timestamp without time zone', 'notes': 'text',
            'pic': 'bytea', 'gen': 'bytea', 'nn': 'integer', 'nc': 'character varying(8)',
            'nt': 'timestamp without time zone'})
        self.assertEqual(dict(self.db.column_types('clip'))['name'], 'character varying(300)')

    def test_sqlite_reads_back_the_values(self):
        for name in self.tables:
            with self.subTest(table=name):
                out = os.path.join(self.folder, name + '.sqlite')
                self.export('sqlite', name, out)
                with sqlite3.connect(out) as db:
                    table = os.path.splitext(name)[0]
                    columns = db.execute('PRAGMA table_info("%s")' % table).fetchall()
                    rows = [list(r) for r in
                            db.execute('SELECT * FROM "%s" ORDER BY rowid' % table)]
                self.assert_typed_rows(name, [c[1] for c in columns], rows, 'sqlite')
                if name == 'visual.dbf':
                    self.assertEqual([c[2] for c in columns], [
                        'TEXT', 'INTEGER', 'REAL', 'NUMERIC', 'DATETIME', 'TEXT', 'BLOB', 'BLOB',
                        'INTEGER', 'TEXT', 'DATETIME'])

    def test_json_lines_hold_the_values(self):
        for name in self.tables:
            with self.subTest(table=name):
                objects = read_json_lines(self.export('json', name))
                self.assertTrue(objects)
                self.assert_typed_rows(name, [k for k, _ in objects[0]],
                                       [[v for _, v in pairs] for pairs in objects], 'json')
        # Numbers as the engine's text: doubles the shortest that read back, currency fixed.
        self.assertIn(b'"AMT":-1e+100,"MONEY":922337203685477.5807,'
                      b'"STAMP":"0001-01-01 00:00:01"', self.export('json', 'visual.dbf'))


class FamilyTablesOnScreen(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        require_programs()
        cls.folder = make_family_tables('orvel-family-screen-')

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def start(self, args):
        pane = ViewerPane(self.folder, args)
        self.addCleanup(pane.close)
        return pane

    def test_visual_foxpro_fields_show_and_f8_writes_nothing(self):
        table = os.path.join(self.folder, 'visual.dbf')
        with open(table, 'rb') as f:
            before = f.read()
        pane = self.start(['visual.dbf'])
        rows = pane.wait_row(1, ' 1/3')
        shown = '\n'.join(rows)
        for text in (' NAME       alpha', ' CNT        42', ' AMT        1.5',
                     ' MONEY      12.3400', ' STAMP      2024-03-15 13:45:30', ' NOTES      memo',
                     ' PIC        <binary, 262 bytes>', ' GEN        <binary, 1 bytes>',
                     ' NN             7', ' NT         2024-03-15 13:45:30'):
            self.assertIn(text, shown)
        self.assertNotIn('_NULLFLAGS', shown)
        pane.press('PgDn')
        rows = pane.wait_row(1, ' 2/3')
        # The datetime that the first record showed leaves nothing behind.
        self.assertIn(' NT' + ' ' * 77, rows)
        pane.press('F8')
        # The refusal says why on the status bar for a moment; keys typed meanwhile are dropped.
        pane.wait_row(25, ' The table is open for reading only')
        pane.wait_row(25, ' F1 Help')
        pane.wait_row(3, ' Deleted    FALSE')
        pane.press('F10')
        status, _, _ = pane.ended()
        self.assertEqual(status, 0)
        with open(table, 'rb') as f:
            self.assertEqual(f.read(), before)

    def test_the_field_count_names_the_null_flags_apart_and_the_listing_keeps_them(self):
        rows, status = self.start(['visual.dbf']).info_screen_and_quit(' 1/3')
        self.assertTrue(any('Number of fields: 11 (1 system)' in row for row in rows), rows)
        self.assertEqual(status, 0)
        done = fx.run_export('info', os.path.join(self.folder, 'visual.dbf'))
        listing = done.stdout.decode('cp437')
        self.assertIn('Number of fields: 11 (1 system)\r\n', listing)
        self.assertIn('   12  _NULLFLAGS  0   2,0\r\n', listing)

    def test_dbase7_fields_and_the_info_listing(self):
        pane = self.start(['dbase7.dbf'])
        rows = pane.wait_row(1, ' 1/3')
        shown = '\n'.join(rows)
        # CUSTOMER_NUMBER makes the name column 15 characters wide.
        for text in (' CUSTOMER_NUMBER 42', ' SERIAL          1', ' PRICE           -2.25',
                     ' STAMP           2000-08-16 17:21:41', ' NOTES           hello',
                     ' PIC             <binary, 262 bytes>'):
            self.assertIn(text, shown)
        pane.press('F2')
        rows = pane.wait_text('Structure info')
        listing = '\n'.join(rows)
        for text in ('1  CUSTOMER_NUMBER  I   4,0', '2           SERIAL  +   4,0',
                     '3            PRICE  O   8,0', '4            STAMP  @   8,0'):
            self.assertIn(text, listing)
        pane.press('Escape')
        pane.wait_for(lambda rows: 'Structure info' not in ''.join(rows), 'the info screen to close')
        pane.press('F10')
        self.assertEqual(pane.ended()[0], 0)


if __name__ == '__main__':
    unittest.main(verbosity=2)
