"""orvel-export on tables that other programs wrote: tables shipped by Debian packages (copied
into testdata/realworld/, see testdata/README.md), and tables the test makes with python3-dbf
(dBase III and Clipper tables with memo files, a FoxPro table, a Visual FoxPro table) and with
GDAL's ogr2ogr (shapefile attribute tables from CSV: nulls written as asterisks, laundered
names, 300 fields). Each table is exported as CSV and as SQL, and every value is compared,
field by field, with python3-dbfread's reading of the same table, through the documented
conversions of the exports: numbers in fixed point with the field's decimals, dates, logicals,
memo lines joined, and texts in UTF-8 (the script, and the CSV file with --utf8) from the code
page that python3-dbfread reads in the table's language driver byte.

Documented deviations that the comparison allows for:
- the reader keeps the line structure of a memo: a CR (0x0D) ends a line, LF (0x0A) is ignored
  and a soft line end (0x8D) stands for one blank unless the text before it already ends in a
  blank or "-"; lines are joined with one blank, wrapped lines without one.
"""
import csv
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402

PYTHON = '/usr/bin/python3'

# ---------------------------------------------------------------------------------------------
# What the exports should write, from dbfread's reading


class Expected:
    """A table as dbfread reads it, with the values each export should write."""

    def __init__(self, path):
        self.memo_available = fx.memo_file_of(path) is not None
        self.table = fx.Table(path, memo_available=self.memo_available)
        self.fields = self.table.fields
        self.names = [f.name.encode('latin-1') for f in self.fields]

    def memo(self, raw):
        if not self.memo_available:
            return b''
        if self.table.dbase4:
            raw = raw[:-8]  # dbfread reads the length of a dBase IV memo as that of its text
        return fx.joined_memo(raw)

    def csv_value(self, field, raw):
        if field.type == 'N':
            return fx.fixed_point(raw, field.decimal_count).encode()
        if field.type == 'D':
            return raw[:4] + b'/' + raw[4:6] + b'/' + raw[6:]
        if field.type == 'M':
            return self.memo(raw).replace(b'"', b'`')
        return fx.trim_controls(raw).replace(b'"', b'`')

    def sql_value(self, field, raw):
        """The value as the server reads it from the script: None for NULL."""
        if field.type in 'NF':
            return fx.fixed_point(raw, field.decimal_count).encode()
        if field.type == 'D':
            date = fx.valid_date(raw)
            return date.isoformat().encode() if date else None
        if field.type == 'L':
            value = fx.logical(raw)
            return value.encode() if value else None
        if field.type == 'M':
            return self.memo(raw)
        return fx.trim_controls(raw)

    def rows(self, value):
        """Every record (deleted ones included) as the list of its values, sorted."""
        return sorted(([value(field, raw) for field, raw in zip(self.fields, record)]
                       for record in self.table.records), key=repr)


# ---------------------------------------------------------------------------------------------
# Reading the exports back


def read_csv(data, encoding=None):
    """The header names and the records of a CSV export, as the table's bytes: `encoding` is
    the table's codec when the export is in UTF-8, None when it keeps the stored bytes."""
    if encoding is not None:
        data = fx.encode_text(data.decode('utf-8'), encoding)
    lines = data.split(b'\r\n')
    header = lines[0].split(b',')
    text = b'\r\n'.join(lines[1:]).decode('latin-1')
    rows = [[v.encode('latin-1') for v in row]
            for row in csv.reader(io.StringIO(text, newline=''))]
    return header, rows


SQL_ESCAPES = {'0': '\0', "'": "'", '"': '"', 'b': '\b', 'n': '\n', 'r': '\r', 't': '\t',
               'Z': '\x1a', '\\': '\\', '%': '\\%', '_': '\\_'}
SQL_NUMBER = re.compile(r'-?\d+(\.\d+)?')
IDENTIFIER = r'(`(?:[^`]|``)*`|[A-Za-z0-9_$]+)'
COLUMN_LINE = re.compile(r' {7}' + IDENTIFIER + r' (.+?),?')


def unquote_identifier(text):
    return text[1:-1].replace('``', '`') if text.startswith('`') else text


def sql_values(line, at, encoding):
    """The values of an INSERT line from position `at` up to its closing ");", read as MySQL
    reads them: NULL as None, numbers as their text, strings with their escapes undone; every
    value as bytes in the table's codec `encoding`."""
    values = []
    while True:
        if line.startswith('NULL', at):
            values.append(None)
            at += 4
        elif line.startswith("'", at):
            at += 1
            text = []
            while True:
                c = line[at]
                if c == '\\':
                    text.append(SQL_ESCAPES.get(line[at + 1], line[at + 1]))
                    at += 2
                elif c == "'" and line.startswith("''", at):
                    text.append("'")
                    at += 2
                elif c == "'":
                    at += 1
                    break
                else:
                    text.append(c)
                    at += 1
            values.append(fx.encode_text(''.join(text), encoding))
        else:
            number = SQL_NUMBER.match(line, at)
            if not number:
                raise AssertionError('no value at %d of %r' % (at, line[:at + 20]))
            values.append(number.group().encode())
            at = number.end()
        if line.startswith(',', at):
            at += 1
        elif line[at:] == ');':
            return values
        else:
            raise AssertionError('unexpected text at %d of %r' % (at, line[at:at + 20]))


def read_sql(data, encoding):
    """The column names and the rows of the INSERT lines of an SQL export, texts as bytes in
    the table's codec `encoding`."""
    lines = data.decode('utf-8').split('\r\n')
    create = next(i for i, line in enumerate(lines) if line.startswith('CREATE table '))
    end = lines.index(') DEFAULT CHARSET=utf8mb4;', create)
    columns = []
    for line in lines[create + 1:end]:
        match = COLUMN_LINE.fullmatch(line)
        if not match:
            raise AssertionError('not a column line: %r' % line)
        columns.append(fx.encode_text(unquote_identifier(match.group(1)), encoding))
    rows = []
    for line in lines[end + 1:]:
        if line.startswith('INSERT into '):
            rows.append(sql_values(line, line.index(' Values (') + len(' Values ('), encoding))
    return columns, sorted(rows, key=repr)


# ---------------------------------------------------------------------------------------------
# Tables made by other writers


def make_python_dbf_tables(folder):
    """dBase III, Clipper, FoxPro and Visual FoxPro tables written by python3-dbf."""
    script = r'''
import datetime, sys
import dbf

folder = sys.argv[1]
words = ' '.join('word%d' % i for i in range(60))
memos = [
    'First line\r\nSecond line\r\n',
    words,                                    # wrapped by the reader, joined back whole
    'x' * 200,                                # a word longer than a memo line
    'soft\xec\nline ends \xec\nafter a blank, and-\xec\nafter a hyphen',
    'a' * 509,                                # with its two 0x1A bytes, exactly one block
    'b' * 510,                                # one 0x1A in the first block, one in the next
    'c' * 511,
    'd' * 1024 + '\r\n\r\nafter two line ends',
    '\r\n\r\nstarts with empty lines',
    'only\nline feeds\n',
    '',
    'quotes "double" and \'single\', 50% off_sale, C:\\DOS\\PATH, Gr\xfc\xdfe',
]
people = dbf.Table(folder + '/pydbf_memos',
                   'NAME C(20); CODE C(6); AMOUNT N(12,3); BIG N(19,0); SINCE D; OK L; '
                   'NOTES M; MORE M', dbf_type='db3', codepage='cp437')
people.open(mode=dbf.READ_WRITE)
for i, memo in enumerate(memos):
    people.append(('Name %d \xe9' % i, '  %d' % i, (-1) ** i * i * 1.125,
                   10 ** 18 + i if i % 3 else None,
                   datetime.date(1900 + 9 * i, 1 + i, 1 + 2 * i) if i % 4 else None,
                   (True, False, None)[i % 3], memo, memos[-1 - i]))
dbf.delete(people[3])
people.close()

clipper = dbf.Table(folder + '/pydbf_clipper',
                    'TITLE C(250); PRICE N(9,2); ISSUED D; NOTE M', dbf_type='clp',
                    codepage='cp437')
clipper.open(mode=dbf.READ_WRITE)
clipper.append(('The first title', 12.5, datetime.date(1987, 6, 30), 'Clipper memo\r\nline 2'))
clipper.append(('', -0.01, None, ''))
clipper.append(('Z' * 250, 9999.99, datetime.date(2038, 1, 19), 'y' * 3000))
clipper.close()

for kind in ('fp', 'vfp'):
    table = dbf.Table(folder + '/pydbf_' + kind, 'NAME C(10); RATE F(10,4); NOTE M',
                      dbf_type=kind, codepage='cp437')
    table.open(mode=dbf.READ_WRITE)
    table.append(('fox', 1.25, 'a memo in the .fpt file'))
    table.append(('pro', -3.5, ''))
    table.close()
'''
    subprocess.run([PYTHON, '-c', script, folder], check=True, timeout=120)


PLACES_CSV = '''id,name,population_total,area_km2,founded,is_capital,big,note
1,Z\u00fcrich,421878,87.88,1336-01-01,0,9007199254740993,"quote "" and , comma"
2,S\u00e3o Paulo,,1521.11,1554-01-25,1,-123456789012345,
3,\u00c6r\u00f8sk\u00f8bing,978,-0.5,,,,ends with a blank 
4,"Line
break",0,0.00005,2000-02-29,1,0,100% \\ back
'''
PLACES_TYPES = ('"Integer","String(30)","Integer","Real(12.4)","Date","Integer(Boolean)",'
                '"Integer64","String(40)"\n')


def make_ogr_tables(folder):
    """Shapefile attribute tables written by ogr2ogr from CSV files: one with nulls (written
    as asterisks), laundered names and code page 437 letters; one with 300 fields."""
    source = os.path.join(folder, 'csv')
    os.mkdir(source)
    with open(os.path.join(source, 'ogr_places.csv'), 'w', encoding='utf-8') as f:
        f.write(PLACES_CSV)
    with open(os.path.join(source, 'ogr_places.csvt'), 'w') as f:
        f.write(PLACES_TYPES)
    with open(os.path.join(source, 'ogr_wide.csv'), 'w') as f:
        f.write(','.join('f%03d' % i for i in range(1, 301)) + '\n')
        for row in range(3):
            f.write(','.join(str(row * 1000 + i) for i in range(1, 301)) + '\n')
    for name in ('ogr_places', 'ogr_wide'):
        target = os.path.join(folder, 'shp_' + name)
        subprocess.run(['ogr2ogr', '-f', 'ESRI Shapefile', '-lco', 'ENCODING=CP437', target,
                        os.path.join(source, name + '.csv')],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120)
        shutil.copyfile(os.path.join(target, name + '.dbf'), os.path.join(folder, name + '.dbf'))


# ---------------------------------------------------------------------------------------------


class RealWorldTables(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='orvel-realworld-')
        make_python_dbf_tables(cls.folder)
        make_ogr_tables(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def made(self, name):
        return os.path.join(self.folder, name)

    def export(self, kind, path, expect_warning=False, options=()):
        done = fx.run_export(*options, kind, path)
        message = done.stderr.decode(errors='replace')
        self.assertEqual(done.returncode, 0, message)
        if expect_warning:
            self.assertRegex(message, r'^orvel-export: warning: memo file not found: .*\n$')
        else:
            self.assertEqual(message, '')
        return done.stdout

    def check_exports(self, path):
        expected = Expected(path)
        names = [n.decode('latin-1') for n in expected.names]
        warning = not expected.memo_available and any(f.type == 'M' for f in expected.fields)

        encoding = expected.table.encoding
        for options, read_as in (((), None), (('--utf8',), encoding)):
            header, rows = read_csv(self.export('csv', path, warning, options), read_as)
            self.assertEqual(header if expected.fields else [], expected.names, 'CSV header line')
            fx.assert_same_rows(self, sorted(rows, key=repr), expected.rows(expected.csv_value),
                                names)

        if not expected.fields:
            return  # no CREATE statement can hold a table without columns
        columns, rows = read_sql(self.export('sql', path, warning), encoding)
        self.assertEqual(columns, expected.names, 'SQL column names')
        fx.assert_same_rows(self, rows, expected.rows(expected.sql_value), names)

    def test_tables_from_debian_packages_export_the_values_dbfread_reads(self):
        tables = fx.realworld_tables()
        self.assertTrue(tables, 'no tables in ' + fx.REALWORLD)
        for path in tables:
            with self.subTest(table=os.path.basename(path)):
                self.check_exports(path)
        with self.subTest(table='biblio.dbf without its memo file'):
            self.check_exports(shutil.copy(os.path.join(fx.REALWORLD, 'biblio.dbf'), self.folder))

    def test_tables_of_python_dbf_and_ogr2ogr_export_the_values_dbfread_reads(self):
        for name in ('pydbf_memos.dbf', 'pydbf_clipper.dbf', 'pydbf_fp.dbf', 'pydbf_vfp.dbf',
                     'ogr_places.dbf', 'ogr_wide.dbf'):
            with self.subTest(table=name):
                self.check_exports(self.made(name))

    def test_tables_in_other_code_pages_export_the_values_dbfread_reads(self):
        cases = [('cp866', '\u041f\u0440\u0438\u0432\u0435\u0442'), ('cp1251', '\u0401\u043b\u043a\u0430'),
                 ('cp850', '\u00e9t\u00e9 \u00c6'), ('cp1252', 'Aur\u00e9lie \u20ac'),
                 ('cp932', '\u65e5\u672c\u8a9e'), ('cp949', '\ud55c\uae00'), ('cp950', '\u4e2d\u6587')]
        for code_page, text in cases:
            with self.subTest(code_page=code_page):
                path = fx.write_dbf_in_code_page(self.made('cp_' + code_page), code_page, text)
                self.check_exports(path)
                done = fx.run_export('-v', '--utf8', 'csv', path)
                self.assertIn(text.encode('utf-8'), done.stdout)
                self.assertRegex(done.stderr.decode(), r'^orvel-export: code page \d+ '
                                 r'\(language driver 0x[0-9A-F]{2}\)\n$')

    def test_every_field_of_a_table_of_300_fields_is_exported(self):
        header, rows = read_csv(self.export('csv', self.made('ogr_wide.dbf')))
        self.assertEqual(len(header), 300)
        self.assertEqual(header[-1], b'f300')
        self.assertEqual(rows[-1][-1], b'2300')

    def test_memo_fields_are_exported_whatever_the_case_and_length_of_their_names(self):
        # Real tables name memo fields in lower or mixed case (biblio.dbf), or with all 11
        # bytes of the name and no NUL byte.
        for name in ('notes', 'Notes', 'DESCRIPTION'):
            with self.subTest(name=name):
                path = fx.write_table(self.made('names_%s.dbf' % name), [
                    fx.Field('ID', 'N', 3), fx.Field(name, 'M', 10)], [['1', b'one\r\ntwo']])
                header, rows = read_csv(self.export('csv', path))
                self.assertEqual((header, rows), ([b'ID', name.encode()],
                                                  [[b'1', b'one two']]))

    def test_the_memo_file_is_found_whatever_the_case_of_its_name(self):
        source = self.made('pydbf_memos.dbf')
        expected = fx.export_bytes('csv', source)
        cases = [('PEOPLE.DBF', 'PEOPLE.DBT'), ('people.dbf', 'PEOPLE.DBT'),
                 ('PEOPLE.DBF', 'people.dbt'), ('People.Dbf', 'pEOPLE.dBT')]
        for table_name, memo_name in cases:
            with self.subTest(table=table_name, memo=memo_name):
                folder = tempfile.mkdtemp(dir=self.folder)
                shutil.copyfile(source, os.path.join(folder, table_name))
                shutil.copyfile(self.made('pydbf_memos.dbt'), os.path.join(folder, memo_name))
                self.assertEqual(self.export('csv', os.path.join(folder, table_name)), expected)


if __name__ == '__main__':
    unittest.main(verbosity=2)
