"""The SQLite export is a database that Python's sqlite3 reads back with every value as
python3-dbfread reads the table (numbers with decimals to SQLite's 15 significant digits,
integers exactly), in typed columns, for the tables made for the export tests, the tables of
testdata/ and the sample table, with and without --skip-deleted; and it replaces an existing
file only once the new database is complete."""
import decimal
import os
import shutil
import sqlite3
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402

SQLITE_DIGITS = decimal.Context(prec=15)


def same_value(loaded, expected):
    """Whether SQLite's value holds the expected one: a REAL to 15 significant digits, an
    INTEGER exactly, a logical as 0 or 1."""
    if isinstance(expected, bool):
        return loaded is not None and not isinstance(loaded, bool) and loaded == int(expected)
    if isinstance(expected, decimal.Decimal):
        if isinstance(loaded, float):
            return SQLITE_DIGITS.plus(decimal.Decimal(repr(loaded))) == SQLITE_DIGITS.plus(expected)
        return isinstance(loaded, int) and decimal.Decimal(loaded) == expected
    return type(loaded) is type(expected) and loaded == expected


class SqliteDatabase(fx.TypedExportTest):

    holds_a_table_without_fields = False  # see the replacing test

    def path(self, name):
        return os.path.join(self.folder, name)

    def export(self, table, out, *options):
        done = fx.run_export(*options, 'sqlite', table, out)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors='replace'))

    @staticmethod
    def read(out, table_name):
        """The declared column types and the rows in the order they were stored."""
        with sqlite3.connect(out) as db:
            db.text_factory = lambda data: data.decode('utf-8')
            quoted = '"%s"' % table_name.replace('"', '""')
            columns = [(name, kind) for _, name, kind, *_ in
                       db.execute('PRAGMA table_info(%s)' % quoted)]
            rows = [list(r) for r in db.execute('SELECT * FROM %s ORDER BY rowid' % quoted)]
        return columns, rows

    def check_round_trip(self, path, skip_deleted=False):
        table = fx.TypedTable(path)
        out = self.path('out.sqlite')
        self.export(path, out, *(['--skip-deleted'] if skip_deleted else []))
        columns, rows = self.read(out, table.name)
        self.assertEqual([name for name, _ in columns], table.names)
        expected = table.rows(skip_deleted)
        self.assertEqual(len(rows), len(expected), 'number of records')
        for number, (got, wanted) in enumerate(zip(rows, expected), start=1):
            for name, a, e in zip(table.names, got, wanted):
                if not same_value(a, e):
                    self.fail('record %d, field %s: %r, expected %r'
                              % (number, name, str(a)[:100], str(e)[:100]))

    def test_columns_are_typed(self):
        self.export(self.made[0], self.path('typed.sqlite'))
        columns, _ = self.read(self.path('typed.sqlite'), 'my-table')
        self.assertEqual(dict(columns), {
            'ID': 'INTEGER', 'NAME': 'TEXT', 'ORDER': 'TEXT', 'SELECT': 'BOOLEAN',
            'SINCE': 'DATE', 'AMOUNT': 'NUMERIC', 'BIG': 'INTEGER', 'HUGE': 'INTEGER',
            'RATE': 'NUMERIC', 'RAW': 'TEXT', 'HIGH1': 'TEXT', 'HIGH2': 'TEXT',
            'NOTES': 'TEXT'})

    def test_an_existing_file_is_replaced_only_by_a_complete_database(self):
        folder = tempfile.mkdtemp(dir=self.folder)
        out = os.path.join(folder, 'out.sqlite')
        link = os.path.join(folder, 'link.sqlite')
        with open(out, 'wb') as f:
            f.write(b'the previous file')
        os.symlink('out.sqlite', link)
        # A memo block that does not start as a dBase IV memo block must: error 1005.
        broken = fx.write_table(os.path.join(folder, 'broken.dbf'), [
            fx.Field('N', 'C', 3), fx.Field('NOTES', 'M', 10)], [['a', b'x'] for _ in range(50)],
            memo='dbase4')
        with open(os.path.join(folder, 'broken.dbt'), 'r+b') as f:
            f.seek(512 * 40)
            f.write(b'\0\0')
        no_fields = shutil.copy(os.path.join(fx.REALWORLD, 'storms_xyz.dbf'), folder)
        for table, status, message in ((broken, 1, 'run-time error 1005'),
                                       (no_fields, 1, 'without fields')):
            with self.subTest(table=os.path.basename(table)):
                done = fx.run_export('sqlite', table, link)
                self.assertEqual(done.returncode, status)
                self.assertIn(message, done.stderr.decode())
                with open(out, 'rb') as f:
                    self.assertEqual(f.read(), b'the previous file')
                self.assertEqual(sorted(os.listdir(folder)),
                                 sorted(['out.sqlite', 'link.sqlite', 'broken.dbf',
                                         'broken.dbt', 'storms_xyz.dbf']))
        self.export(self.made[1], link)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(len(self.read(out, 'select')[1]), 3)


if __name__ == '__main__':
    unittest.main(verbosity=2)
