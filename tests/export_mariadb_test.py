"""The SQL export loads into a real MariaDB server in its default strict mode without errors
or warnings, and the server then holds the values of the table, read independently with
python3-dbfread: tables made for the test (dBase III and IV memos, a memo over 64 KiB, quotes,
backslashes, percent signs, every byte above 0x7F, blank and invalid dates, big integers, Y/N
logicals, reserved words as names), the real-world and peer-written tables of testdata/ and
the sample table."""
import decimal
import os
import shutil
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402

TEXT_TYPES = {'char', 'varchar', 'text', 'mediumtext'}


def quoted(name):
    return '`' + name.replace('`', '``') + '`'


class MariaDbRoundTrip(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='orvel-sql-')
        cls.made = fx.make_export_tables(cls.folder)
        cls.db = fx.MariaDb().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.db.__exit__(None, None, None)
        shutil.rmtree(cls.folder, ignore_errors=True)

    def load(self, script):
        self.assertEqual(self.db.load_cleanly(script), (0, []), 'the script did not load cleanly')

    def loaded_rows(self, table, fields):
        """The rows as the server holds them, each value as text (or None): text columns as
        their UTF-8 bytes in hex, the others as the server writes them."""
        columns = self.db.columns(table)
        self.assertEqual(len(columns), len(fields))
        selected = []
        for name, data_type, _ in columns:
            selected.append(('HEX(%s)' if data_type in TEXT_TYPES else 'CAST(%s AS CHAR)')
                            % quoted(name))
        return self.db.sql('SELECT %s FROM %s' % (', '.join(selected), quoted(table)))

    @staticmethod
    def text_hex(data, encoding):
        return fx.decode_text(data, encoding).encode('utf-8').hex().upper()

    def expected_rows(self, table, memo_available=True):
        rows = []
        for record in table.records:
            row = []
            for field, raw in zip(table.fields, record):
                if field.type in 'NF':
                    row.append(fx.fixed_point(raw, field.decimal_count))
                elif field.type == 'D':
                    date = fx.valid_date(raw)
                    row.append(date.isoformat() if date else None)
                elif field.type == 'L':
                    row.append(fx.logical(raw))
                elif field.type == 'M':
                    text = fx.memo_text(raw, table.dbase4) if memo_available else b''
                    row.append(self.text_hex(text, table.encoding))
                else:
                    row.append(self.text_hex(fx.trim_controls(raw), table.encoding))
            rows.append(row)
        return rows

    @staticmethod
    def comparable(rows, fields):
        """Numbers of Double columns as the server rounds them to the field's decimals."""
        result = []
        for row in rows:
            values = []
            for field, value in zip(fields, row):
                if value is not None and field.type in 'NF' and field.decimal_count > 0:
                    value = str(decimal.Decimal(value).quantize(
                        decimal.Decimal(1).scaleb(-field.decimal_count)))
                values.append(value)
            result.append(tuple(values))
        return sorted(result, key=repr)

    def check_round_trip(self, path, memo_available=True):
        table = fx.Table(path, memo_available)
        self.load(fx.export_bytes('sql', path))
        loaded = self.comparable(self.loaded_rows(table.name, table.fields), table.fields)
        expected = self.comparable(self.expected_rows(table, memo_available), table.fields)
        fx.assert_same_rows(self, loaded, expected, [f.name for f in table.fields])

    def test_tables_made_for_the_test_load_with_their_values(self):
        for path in self.made:
            with self.subTest(table=os.path.basename(path)):
                self.check_round_trip(path)

    def test_reference_tables_load_with_their_values(self):
        for path in fx.reference_tables():
            with self.subTest(table=os.path.basename(path)):
                self.check_round_trip(path)

    def test_tables_in_other_code_pages_load_with_their_letters(self):
        folder = tempfile.mkdtemp(prefix='orvel-sql-', dir=self.folder)
        cyrillic = '\u041f\u0440\u0438\u0432\u0435\u0442, \u0451\u0436'
        cases = [  # table, its code page for python3-dbf, a name it holds
            ('ru866', 'cp866', cyrillic), ('ru1251', 'cp1251', cyrillic),
            ('jp932', 'cp932', '\u65e5\u672c\u8a9e \uff71'), ('fr1252', 'cp1252', 'Aur\u00e9lie \u20ac'),
        ]
        for name, code_page, text in cases:
            fx.write_dbf_in_code_page(os.path.join(folder, name), code_page, text)
        utf8 = fx.write_table(os.path.join(folder, 'utf8.dbf'), [fx.Field('NAME', 'C', 30)],
                              [['Gr\u00fc\u00dfe \u65e5\u672c'.encode('utf-8')]], memo=None)
        with open(os.path.join(folder, 'utf8.cpg'), 'w') as f:
            f.write('UTF-8\n')
        tables = [os.path.join(folder, name + '.dbf') for name, _, _ in cases] + [utf8]
        tables.append(os.path.join(fx.TESTDATA, 'realworld', 'testdata.dbf'))
        for path in tables:
            with self.subTest(table=os.path.basename(path)):
                self.check_round_trip(path)
        for name, _, text in cases:
            self.assertEqual(self.db.sql('SELECT NAME FROM %s' % name), [[text]], name)
        self.assertEqual(self.db.sql('SELECT DISTINCT FIRSTNAME FROM testdata WHERE TRACKID < 4'),
                         [['Aur\u00e9lie']])

    def test_column_types_hold_every_value(self):
        self.load(fx.export_bytes('sql', self.made[0]))
        types = {name: column_type for name, _, column_type in self.db.columns('my-table')}
        self.assertEqual(types, {
            'ID': 'int(4)', 'NAME': 'char(30)', 'ORDER': 'char(12)',
            'SELECT': "enum('T','F')", 'SINCE': 'date', 'AMOUNT': 'double(12,2)',
            'BIG': 'bigint(18)', 'HUGE': 'decimal(25,0)', 'RATE': 'double(16,4)',
            'RAW': 'text', 'HIGH1': 'char(64)', 'HIGH2': 'char(64)', 'NOTES': 'mediumtext'})
        [(length,)] = self.db.sql('SELECT MAX(LENGTH(NOTES)) FROM `my-table`')
        self.assertGreater(int(length), 65535)

    def test_a_missing_memo_file_loads_empty_memos(self):
        path, done = fx.export_without_memo_file(self, 'sql', self.made[0])
        self.load(done.stdout)
        self.assertEqual(self.db.sql("SELECT COUNT(*) FROM lost WHERE NOTES = ''"), [['6']])
        self.check_round_trip(path, memo_available=False)

    def test_tables_that_strain_the_server_load_with_every_value(self):
        """One table per case, exported and loaded: numbers stored with more integer digits
        than declared, decimals above the length, integers beyond their column (NULL, with a
        warning), rows wider than the server's limits, more columns than InnoDB takes, empty
        and repeated column names, and table names from odd file names."""
        n, c = fx.Field, lambda i, length: fx.Field('C%d' % i, 'C', length)
        wide = [c(i, 254) for i in range(70)]
        narrow = [c(i, 60) for i in range(40)]
        many = [c(i, 1) for i in range(1022)]
        cases = [
            # file name, fields, records, table name, column names or None, rows, NULLs
            ('gdal.dbf', [n('X', 'N', 24, 15), n('Y', 'F', 5, 9)],
             [['1234567890.123456789', '1.5'], ['-0.000000000000001', '-12']], 'gdal',
             None, [('1234567890.123456700000000', '1.500000000'),  # the precision of a double
                    ('-0.000000000000001', '-12.000000000')], 0),
            ('range.dbf', [n('I', 'N', 4, 0), n('B', 'N', 18, 0), n('D', 'N', 20, 0),
                           n('R', 'N', 8, 2)],
             [['9e9', '9e18', '1e25', '1e20'], ['-214', '-9e17', '-12', '-9999.99'],
              ['1e3', '1e19', '1e19', '5e4']], 'range',
             None, [(None, '9000000000000000000', None, None),
                    ('-214', '-900000000000000000', '-12', '-9999.99'),
                    ('1000', None, '10000000000000000000', '50000.00')], 4),
            ('wide.dbf', wide, [[('%d' % i * 254)[:254] for i in range(70)]], 'wide', None,
             [tuple(('%d' % i * 254)[:254] for i in range(70))], 0),
            ('narrow.dbf', narrow, [['x' * 60] * 40], 'narrow', None,
             [tuple(['x' * 60] * 40)], 0),
            ('many.dbf', many, [['y'] * 1022], 'many', None, [tuple(['y'] * 1022)], 0),
            ('names.dbf', [n(b'', 'C', 2), n('NAME', 'C', 2), n('name', 'C', 2),
                           n('A B  ', 'C', 2), n('NAME_3', 'C', 2), n(b'', 'C', 2)],
             [['a', 'b', 'c', 'd', 'e', 'f']], 'names',
             ['FIELD1', 'NAME', 'name_3', 'A B', 'NAME_3_5', 'FIELD6'],
             [('a', 'b', 'c', 'd', 'e', 'f')], 0),
            (b'M\x81ller  .dbf', [n('A', 'C', 2)], [['z']], 'M\u00fcller', None, [('z',)], 0),
            ('t' * 80 + '.dbf', [n('A', 'C', 2)], [['z']], 't' * 64, None, [('z',)], 0),
        ]
        folder = tempfile.mkdtemp(prefix='orvel-sql-', dir=self.folder).encode()
        for file_name, fields, records, table, names, rows, nulls in cases:
            with self.subTest(table=table[:20]):
                if isinstance(file_name, str):
                    file_name = file_name.encode()
                path = os.path.join(folder, file_name)
                fx.write_table(path, fields, records)
                done = fx.run_export('sql', path)
                self.assertEqual(done.returncode, 0, done.stderr)
                warning = (b'orvel-export: warning: %d numbers do not fit their column and '
                           b'became NULL\n' % nulls) if nulls else b''
                self.assertEqual(done.stderr, warning)
                self.load(done.stdout)
                columns = self.db.columns(table)
                if names is not None:
                    self.assertEqual([name for name, _, _ in columns], names)
                selected = ', '.join('CAST(%s AS CHAR)' % quoted(name) for name, _, _ in columns)
                loaded = self.db.sql('SELECT %s FROM %s' % (selected, quoted(table)))
                self.assertEqual(sorted((tuple(row) for row in loaded), key=repr),
                                 sorted(rows, key=repr))

    def test_the_rows_load_in_one_transaction_and_a_failing_script_leaves_none(self):
        path = fx.write_table(os.path.join(self.folder, 'batch.dbf'), [fx.Field('ID', 'N', 3)],
                              [[str(i)] for i in range(1, 6)])
        script = fx.export_bytes('sql', path)
        lines = script.split(b'\r\n')
        inserts = [i for i, line in enumerate(lines) if line.startswith(b'INSERT')]
        # After CREATE TABLE (which commits on its own), around the INSERTs, nothing else.
        self.assertEqual(lines[inserts[0] - 2:inserts[0]], [b'', b'START TRANSACTION;'])
        self.assertTrue(lines[inserts[0] - 3].endswith(b'DEFAULT CHARSET=utf8mb4;'))
        self.assertEqual(lines[inserts[-1] + 1:], [b'COMMIT;', b''])
        self.assertEqual(inserts, list(range(inserts[0], inserts[0] + 5)))
        self.load(script)
        self.assertEqual(self.db.sql('SELECT COUNT(*) FROM batch'), [['5']])
        # The third INSERT fails: the client stops, the server rolls the first two back.
        lines[inserts[2]] = b'INSERT into batch Values (1,2);'
        code, messages = self.db.load(b'\r\n'.join(lines))
        self.assertNotEqual(code, 0)
        self.assertIn('Column count', messages)
        self.assertEqual(self.db.sql('SELECT COUNT(*) FROM batch'), [['0']])

    def test_a_table_without_fields_has_no_script(self):
        folder = tempfile.mkdtemp(prefix='orvel-sql-', dir=self.folder)
        bare = fx.write_table(os.path.join(folder, 'bare.dbf'), [], [])
        # Visual FoxPro tables whose only fields are system fields: the null flags.
        system = []
        for name, count in (('flags', 1), ('two', 2)):
            descriptors = b''.join(struct.pack('<11sc4xBBB13x', b'_NullFlag%d' % i, b'0', 1,
                                               0, 0x05) for i in range(count))
            header = struct.pack('<BBBBIHH20x', 0x30, 124, 1, 15, 1,
                                 32 + len(descriptors) + 1 + 263, 1 + count)
            system.append(os.path.join(folder, name + '.dbf'))
            with open(system[-1], 'wb') as f:
                f.write(header + descriptors + b'\r' + b'\0' * 263 + b' ' + b'\0' * count +
                        b'\x1a')
        for path in [bare] + system:
            with self.subTest(path=path):
                out = os.path.splitext(path)[0] + '.sql'
                done = fx.run_export('sql', path, out)
                self.assertEqual(done.returncode, 1)
                self.assertIn(b'no fields', done.stderr)
                self.assertFalse(os.path.exists(out))


if __name__ == '__main__':
    unittest.main(verbosity=2)
