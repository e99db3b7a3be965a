"""The rest of the xBase family: FoxPro 2 and Visual FoxPro tables written by python3-dbf (with
.FPT memo files, the types I B Y T G P and nullable fields), a Clipper table with a C(300)
field, and dBase 7 tables made by tests/dbase7_writer.py from the published layout. Checked:
the CSV and SQL exports hold the values python3-dbfread reads (the dBase 7 tables: the values
they were written with, as dbfread does not read dBase 7's binary forms); the SQL loads into
MariaDB in strict mode without errors or warnings and the server holds those values; the
viewer shows every field in a real terminal, refuses F8 on the read-only versions and leaves
their files untouched; the info screen lists the types and lengths as stored."""
import datetime
import decimal
import os
import shutil
import sys
import tempfile
import time
import unittest

import dbf
import dbfread

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbase7_writer as d7  # noqa: E402
import export_fixtures as fx  # noqa: E402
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

    clipper = dbf.Table(os.path.join(folder, 'clip'), 'NAME C(300); N N(5,0)', dbf_type='clp',
                        codepage='cp437')
    clipper.open(dbf.READ_WRITE)
    clipper.append(('y' * 299 + 'z', 42))
    clipper.append(('short', -3))
    clipper.close()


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
            rows.append([self.value(f, v, kind, null) for f, v, null in record
                         if kind == 'csv' or f.type != '0'])
        return rows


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
        for name in ('fox2.dbf', 'visual.dbf', 'clip.dbf'):
            with self.subTest(table=name):
                reference = Reference(self.path(name))
                header, rows = read_csv(self.export('csv', name))
                self.assertEqual(header, [f.name.encode() for f in reference.fields])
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
            for name in ('fox2.dbf', 'visual.dbf', 'clip.dbf', 'dbase7.dbf'):
                with self.subTest(table=name):
                    script = self.export('sql', name)
                    code, messages = db.load(script)
                    problems = [m for m in messages.splitlines() if not m.startswith('Note')]
                    self.assertEqual((code, problems), (0, []))
                    table = os.path.splitext(name)[0]
                    columns = db.sql("SELECT COLUMN_NAME, DATA_TYPE FROM information_schema."
                                     "COLUMNS WHERE TABLE_SCHEMA = 'orvel' AND TABLE_NAME = "
                                     "'%s' ORDER BY ORDINAL_POSITION" % table)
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
        time.sleep(0.5)  # keys typed while F8 is refused are dropped
        pane.wait_row(3, ' Deleted    FALSE')
        pane.press('F10')
        status, _, _ = pane.ended()
        self.assertEqual(status, 0)
        with open(table, 'rb') as f:
            self.assertEqual(f.read(), before)

    def test_dbase7_fields_and_the_info_listing(self):
        pane = self.start(['dbase7.dbf'])
        rows = pane.wait_row(1, ' 1/3')
        shown = '\n'.join(rows)
        for text in (' SERIAL     1', ' PRICE      -2.25', ' STAMP      2000-08-16 17:21:41',
                     ' NOTES      hello', ' PIC        <binary, 262 bytes>'):
            self.assertIn(text, shown)
        pane.press('F2')
        rows = pane.wait_text('Structure info')
        listing = '\n'.join(rows)
        for text in ('2      SERIAL  +   4,0', '3       PRICE  O   8,0', '4       STAMP  @   8,0'):
            self.assertIn(text, listing)
        pane.press('Escape')
        pane.press('F10')
        self.assertEqual(pane.ended()[0], 0)


if __name__ == '__main__':
    unittest.main(verbosity=2)
