"""Values as the writers of real tables store them, in small tables whose bytes this test
writes: date-times a millisecond short of a whole second (Visual FoxPro T, dBase 7 @),
date-times after the year 3999 (4000 and 8000 are leap years, 9999-12-31 is a common "no
end"), numbers padded with NUL bytes (Lazarus), and field names that fill all eleven name
bytes without a NUL. Each value is checked on the viewer's screen (tmux), and each table in
the structure listing and in the MySQL script, CSV, PostgreSQL script, SQLite database and
JSON Lines. Beside them: a record length in the header that the fields do not fill, and a
table of UTF-8 texts that names no code page.
"""
import csv
import datetime
import decimal
import io
import json
import os
import re
import sqlite3
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dbase7_writer as d7  # noqa: E402
import export_fixtures as fx  # noqa: E402
from viewer_tmux import ViewerTest, require_programs  # noqa: E402

JULIAN_2024_03_15 = 2460385


def write_table(path, version, fields, record):
    """A one-record table of `version` (0x03 dBase III, 0x30 Visual FoxPro with its 263-byte
    backlink); `fields` are (name bytes, type, length, decimals), `record` their raw bytes."""
    backlink = b'\0' * 263 if version == 0x30 else b''
    header_length = 32 + 32 * len(fields) + 1 + len(backlink)
    record_length = 1 + sum(f[2] for f in fields)
    out = struct.pack('<BBBBIHH20x', version, 124, 1, 15, 1, header_length, record_length)
    position = 1
    for name, type_letter, length, decimals in fields:
        out += struct.pack('<11scIBB14x', name, type_letter.encode(), position, length, decimals)
        position += length
    out += b'\r' + backlink + b' ' + b''.join(record) + b'\x1a'
    with open(path, 'wb') as f:
        f.write(out)


def foxpro_time(julian_day, milliseconds):
    return struct.pack('<II', julian_day, milliseconds)


def make_fixtures(folder):
    """Each table's name and its fields as (name, the value every export holds: a text, or
    None for NULL)."""
    fixtures = {}

    # 58,199,999 ms is 16:09:59.999, a floating-point remainder for 16:10:00.
    write_table(os.path.join(folder, 'seconds.dbf'), 0x30, [
        (b'ROUNDED', 'T', 8, 0), (b'MIDNIGHT', 'T', 8, 0), (b'HALF', 'T', 8, 0),
        (b'BELOWHALF', 'T', 8, 0)], [
        foxpro_time(JULIAN_2024_03_15, 58199999), foxpro_time(JULIAN_2024_03_15, 86399999),
        foxpro_time(JULIAN_2024_03_15, 1500), foxpro_time(JULIAN_2024_03_15, 1499)])
    fixtures['seconds'] = [('ROUNDED', '2024-03-15 16:10:00'),
                           ('MIDNIGHT', '2024-03-16 00:00:00'),
                           ('HALF', '2024-03-15 00:00:02'), ('BELOWHALF', '2024-03-15 00:00:01')]

    # Julian days 3182089, 4643060, 5373484: 4000-02-29, 8000-03-01, 9999-12-31.
    write_table(os.path.join(folder, 'calendar.dbf'), 0x30, [
        (b'FIRST', 'T', 8, 0), (b'LEAP4000', 'T', 8, 0), (b'MARCH8000', 'T', 8, 0),
        (b'NOEND', 'T', 8, 0), (b'BEYOND', 'T', 8, 0)], [
        foxpro_time(1721426, 0), foxpro_time(3182089, 0), foxpro_time(4643060, 0),
        foxpro_time(5373484, 0), foxpro_time(5373485, 0)])
    fixtures['calendar'] = [('FIRST', '0001-01-01 00:00:00'), ('LEAP4000', '4000-02-29 00:00:00'),
                            ('MARCH8000', '8000-03-01 00:00:00'),
                            ('NOEND', '9999-12-31 00:00:00'), ('BEYOND', None)]

    d7.write_table(os.path.join(folder, 'stamps.dbf'), [
        d7.Field('ROUNDED', '@'), d7.Field('LEAP4000', '@'), d7.Field('LASTSECOND', '@')], [
        [datetime.datetime(2000, 8, 16, 16, 9, 59, 999000), datetime.datetime(4000, 2, 29),
         datetime.datetime(9999, 12, 31, 23, 59, 59, 499700)]])
    fixtures['stamps'] = [('ROUNDED', '2000-08-16 16:10:00'), ('LEAP4000', '4000-02-29 00:00:00'),
                          ('LASTSECOND', '9999-12-31 23:59:59')]

    write_table(os.path.join(folder, 'nulpad.dbf'), 0x03, [
        (b'COUNT', 'N', 6, 0), (b'PRICE', 'N', 8, 2), (b'RATE', 'F', 6, 1)],
        [b'12\0\0\0\0', b'1.50\0\0\0\0', b'\0\0-2.5'])
    fixtures['nulpad'] = [('COUNT', '12'), ('PRICE', '1.50'), ('RATE', '-2.5')]

    write_table(os.path.join(folder, 'names.dbf'), 0x03, [
        (b'DESCRIPTION', 'C', 5, 0), (b'QUANTITY_NO', 'N', 3, 0), (b'ID', 'N', 2, 0)],
        [b'hello', b'  7', b' 1'])
    fixtures['names'] = [('DESCRIPTION', 'hello'), ('QUANTITY_NO', '7'), ('ID', '1')]
    return fixtures


def sql_values(line):
    """The values of one INSERT line of the MySQL script, as texts (None for NULL)."""
    inside = line[line.index('Values (') + len('Values ('):line.rindex(')')]
    values = []
    for quoted, plain in re.findall(r"'((?:[^'\\]|\\.)*)'|([^,]+)", inside):
        values.append(quoted if plain == '' else None if plain == 'NULL' else plain)
    return values


def same(actual, expected):
    """Numbers compare as numbers (1.5 in SQLite is 1.50), everything else as text."""
    if expected is None or actual is None:
        return actual is None and expected is None
    if re.fullmatch(r'-?\d+(\.\d+)?', expected):
        try:
            return decimal.Decimal(str(actual)) == decimal.Decimal(expected)
        except decimal.InvalidOperation:
            return False
    return str(actual) == expected


class WriterValues(ViewerTest):
    folder_prefix = 'orvel-values-'

    def setUp(self):
        super().setUp()
        self.fixtures = make_fixtures(self.dir)

    def path(self, table):
        return os.path.join(self.dir, table + '.dbf')

    def columns(self, kind, table):
        """(names, values) of the one record as export `kind` writes them."""
        if kind == 'sqlite':
            out = os.path.join(self.dir, table + '.sqlite')
            done = fx.run_export('sqlite', self.path(table), out)
            self.assertEqual(done.returncode, 0, done.stderr)
            with sqlite3.connect(out) as db:
                cursor = db.execute('SELECT * FROM "%s"' % table)
                row = cursor.fetchone()
                return [c[0] for c in cursor.description], list(row)
        text = fx.export_bytes(kind, self.path(table)).decode('utf-8')
        if kind == 'json':
            record = json.loads(text, parse_float=decimal.Decimal)
            return list(record), list(record.values())
        if kind == 'csv':
            names, row = list(csv.reader(io.StringIO(text, newline='')))
            return names, [value if value != '' else None for value in row]
        if kind == 'sql':
            names = re.findall(r'^ {7}(\S+) ', text, re.M)
            return names, sql_values(re.search(r'^INSERT into .*$', text, re.M).group(0))
        if kind == 'pgsql':
            names = re.findall(r'^ {4}(\S+) ', text, re.M)
            row = text.split('FROM stdin;\n')[1].split('\n')[0].split('\t')
            return names, [None if value == '\\N' else value for value in row]
        raise ValueError(kind)

    def test_every_export_holds_the_values_their_writers_meant(self):
        for table, fields in self.fixtures.items():
            for kind in ('sql', 'csv', 'pgsql', 'sqlite', 'json'):
                with self.subTest(table=table, kind=kind):
                    names, values = self.columns(kind, table)
                    wanted = [name.lower() if kind == 'pgsql' else name for name, _ in fields]
                    self.assertEqual(names, wanted)
                    for (name, expected), value in zip(fields, values):
                        self.assertTrue(same(value, expected),
                                        '%s: %r, expected %r' % (name, value, expected))

    def test_the_listing_names_every_field_whole(self):
        for table, fields in self.fixtures.items():
            with self.subTest(table=table):
                listing = fx.export_bytes('info', self.path(table)).decode('cp437')
                listed = re.findall(r'^ +\d+ +(\S+) +\S +\d+,\d+\r?$', listing, re.M)
                self.assertEqual(listed, [name for name, _ in fields])

    def test_the_screen_shows_the_values_their_writers_meant(self):
        for table, fields in self.fixtures.items():
            with self.subTest(table=table):
                pane = self.start([table + '.dbf'])
                rows = pane.wait_row(1, ' 1/1 page 1/1')
                for number, (name, expected) in enumerate(fields):
                    row = rows[3 + number]
                    # The name, cut to the name column's width, then the value.
                    self.assertTrue(row.startswith(' ' + name[:10]), row)
                    shown = row.split(None, 1)[1:]
                    self.assertEqual(shown[0].strip() if shown else '', expected or '', row)
                pane.press('Escape')
                status, _, _ = pane.ended()
                self.assertEqual(status, 0)


class RecordLength(ViewerTest):
    """A header whose record length is shorter than its fields need is refused with a message
    that says so; a longer one is a writer's padding, ignored."""
    folder_prefix = 'orvel-record-length-'

    def write(self, name, record_length):
        """Two records of C(5) and N(3,0) (9 bytes with the deletion flag) in records of
        `record_length` bytes, filled up with "#"."""
        path = os.path.join(self.dir, name)
        fields = [(b'WORD', 'C', 5, 0), (b'COUNT', 'N', 3, 0)]
        write_table(path, 0x03, fields, [b'hello', b' 12'])
        with open(path, 'rb') as f:
            data = bytearray(f.read())
        header_length = 32 + 32 * len(fields) + 1
        records = [b' hello 12', b' world  3']
        data[4:8] = struct.pack('<I', len(records))
        data[10:12] = struct.pack('<H', record_length)
        body = b''.join(r.ljust(record_length, b'#')[:record_length] for r in records)
        with open(path, 'wb') as f:
            f.write(bytes(data[:header_length]) + body + b'\x1a')
        return path

    def test_a_shorter_record_length_is_refused_and_a_longer_one_opens(self):
        for record_length in (8, 1, 12, 40):
            with self.subTest(record_length=record_length):
                name = 'r%d.dbf' % record_length
                path = self.write(name, record_length)
                done = fx.run_export('json', path)
                pane = self.start([name])
                if record_length < 9:
                    message = ('run-time error 1001: not a dBase table: %s: record length %d in '
                               'the header, the fields need 9' % (path, record_length))
                    self.assertEqual((done.returncode, done.stdout, done.stderr.decode()),
                                     (1, b'', 'orvel-export: ' + message + '\n'))
                    status, _, screen = pane.ended()
                    self.assertEqual(status, 1001 & 0xFF)
                    # The line as the terminal wrapped it at 80 columns.
                    self.assertIn('orvel: ' + message.replace(path, name), ''.join(screen))
                else:
                    self.assertEqual((done.returncode, done.stderr), (0, b''))
                    self.assertEqual([json.loads(line) for line in done.stdout.splitlines()],
                                     [{'WORD': 'hello', 'COUNT': 12}, {'WORD': 'world', 'COUNT': 3}])
                    rows = pane.wait_row(1, ' 1/2 page 1/1')
                    self.assertEqual([row.rstrip() for row in rows[3:5]],
                                     [' WORD       hello', ' COUNT       12'])
                    pane.press('PgDn')
                    rows = pane.wait_row(1, ' 2/2 page 1/1')
                    self.assertEqual(rows[3].rstrip(), ' WORD       world')
                    pane.press('Escape')
                    self.assertEqual(pane.ended()[0], 0)

class DetectedUtf8(ViewerTest):
    """biblio.dbf (testdata/realworld) names no code page, and its memos hold "Günther" in
    UTF-8: it is read as UTF-8, and the info screen and orvel-export -v say so."""
    folder_prefix = 'orvel-detected-'

    def test_a_table_of_utf8_texts_that_names_no_code_page_is_read_as_utf8(self):
        path = fx.copy_table(os.path.join(fx.REALWORLD, 'biblio.dbf'), self.dir)
        done = fx.run_export('-v', 'json', path)
        self.assertEqual((done.returncode, done.stderr.decode()),
                         (0, 'orvel-export: code page UTF-8 (detected)\n'))
        self.assertIn('G\u00fcnther', done.stdout.decode('utf-8'))
        self.assertNotIn('G\u251c\u255dnther', done.stdout.decode('utf-8'))
        rows, status = self.start(['biblio.dbf']).info_screen_and_quit('  1/20')
        self.assertTrue(any('UTF-8 (detected)' in row for row in rows), rows)
        self.assertEqual(status, 0)

if __name__ == '__main__':
    require_programs()
    unittest.main(verbosity=2)
