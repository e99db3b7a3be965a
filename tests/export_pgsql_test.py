"""The PostgreSQL script loads with psql -v ON_ERROR_STOP=1 into a private PostgreSQL server
without errors or warnings, and the server then holds every value of the table as
python3-dbfread reads it: the tables made for the export tests (quotes, backslashes, controls,
every byte above 0x7F, blank and invalid dates, big numbers, Y/N logicals, reserved words as
names, memos over 64 KiB in dBase III and IV files), the tables of testdata/ and the sample
table; values outside their column's range load as NULL with a warning, and --skip-deleted
leaves out the records marked deleted."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402



def column_name(name):
    """The name PostgreSQL keeps for a field or table name: ASCII letters in lower case."""
    return ''.join(c.lower() if 'A' <= c <= 'Z' else c for c in name)


class PostgreSqlRoundTrip(fx.TypedExportTest):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.db = fx.PostgreSql().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.db.__exit__(None, None, None)
        super().tearDownClass()

    def load(self, script):
        self.assertEqual(self.db.load_cleanly(script), (0, []), 'the script did not load cleanly')

    def check_round_trip(self, path, skip_deleted=False, memo_available=None):
        table = fx.TypedTable(path, memo_available)
        options = ['--skip-deleted'] if skip_deleted else []
        done = fx.run_export(*options, 'pgsql', path)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors='replace'))
        self.load(done.stdout)
        name = column_name(table.name)
        self.assertEqual([n for n, _ in self.db.column_types(name)],
                         [column_name(n) for n in table.names])
        # PostgreSQL keeps no NUL character in a text: the script leaves them out.
        expected = [[v.replace('\0', '') if isinstance(v, str) else v for v in row]
                    for row in table.rows(skip_deleted)]
        fx.assert_same_values(self, self.db.json_rows(name), expected, table.names)

    def test_column_types_hold_every_value_and_names_are_quoted_only_where_needed(self):
        script = fx.export_bytes('pgsql', self.made[0])
        self.assertIn(b'CREATE TABLE "my-table" (\n', script)
        self.assertIn(b'\n    "order" varchar(12),\n', script)
        self.assertIn(b'\n    name varchar(30),\n', script)
        self.load(script)
        self.assertEqual(dict(self.db.column_types('my-table')), {
            'id': 'integer', 'name': 'character varying(30)', 'order': 'character varying(12)',
            'select': 'boolean', 'since': 'date', 'amount': 'numeric(12,2)', 'big': 'bigint',
            'huge': 'numeric(25,0)', 'rate': 'numeric(16,4)', 'raw': 'text',
            'high1': 'character varying(64)', 'high2': 'character varying(64)',
            'notes': 'text'})
        [(length,)] = self.db.sql('SELECT max(octet_length(notes)) FROM "my-table"')
        self.assertGreater(int(length), 65535)

    def test_values_outside_their_column_load_as_null_with_a_warning(self):
        path = fx.write_table(os.path.join(self.folder, 'ranges.dbf'), [
            fx.Field('SMALL', 'N', 4), fx.Field('NINE', 'N', 9), fx.Field('WIDE', 'N', 20),
            fx.Field('RATE', 'N', 3, 1), fx.Field('FEW', 'N', 8, 2),
        ], [
            ['9e9', '9.99999e9', '1e25', '9e5', '1234.5'],
            ['-999', '-99999999', '-1e19', '-99', '12345678'],
            ['9999', '999999999', '99999999999999999999', '9.9', '-1234567'],
        ])
        done = fx.run_export('pgsql', path)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(done.stderr.decode(),
                         'orvel-export: warning: 4 numbers do not fit their column and became '
                         'NULL\n')
        self.load(done.stdout)
        rows = self.db.sql('SELECT small, nine, wide, rate, few FROM ranges ORDER BY wide')
        self.assertEqual(rows, [
            ['-999', '-99999999', '-10000000000000000000', '-99.0', '12345678.00'],
            ['9999', '999999999', '99999999999999999999', '9.9', '-1234567.00'],
            [None, None, None, None, '1234.50'],
        ])

    def test_a_missing_memo_file_loads_empty_memos(self):
        path, _ = fx.export_without_memo_file(self, 'pgsql', self.made[0])
        self.check_round_trip(path, memo_available=False)


if __name__ == '__main__':
    unittest.main(verbosity=2)
