"""Visual FoxPro tables take their long table and field names from the database container
their header names: orvel-export writes them as column and table names, the structure
listing shows them beside the stored ones; a container that cannot give them leaves the
stored names and one warning. Tables and containers are written by tests/vfp_database.py.
"""
import os
import shutil
import sqlite3
import tempfile
import unittest

import export_fixtures as fx
import vfp_database as vfp

FIELDS = [('CUSTOMERNU', 'I', 4), ('SOCIALSECU', 'C', 11), ('NOTES', 'M', 4)]
LONG_FIELDS = ['customernumber', 'socialsecuritynumber', 'notes_of_the_customer']
RECORDS = [[7, '123-45-6789', 'first line'], [8, '', '']]


class LongNames(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='orvel-dbc-')

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def place(self, table_folder, backlink, container=None, listed_file='cust.dbf',
              long_fields=LONG_FIELDS):
        """The table cust.dbf in `table_folder` naming `backlink`; the container at
        `container` (a path under the test's folder) when given."""
        folder = os.path.join(self.folder, table_folder)
        os.makedirs(folder, exist_ok=True)
        table = vfp.write_vfp_table(os.path.join(folder, 'cust.dbf'), FIELDS, RECORDS, backlink)
        if container:
            path = os.path.join(self.folder, container)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            vfp.write_container(path, [('other', 'other.dbf', ['a']),
                                       ('customer_accounts', listed_file, long_fields)])
        return table

    def test_a_found_container_gives_the_names_else_the_stored_ones_stay_with_a_warning(self):
        stored = ['CUSTOMERNU', 'SOCIALSECU', 'NOTES']
        cases = [
            # (case, table folder, backlink, container, listed file, names, warning)
            ('exact name', 'a', 'sales.dbc', 'a/sales.dbc', 'cust.dbf', LONG_FIELDS, None),
            ('name in another case', 'b', 'SALES.DBC', 'b/sales.dbc', 'CUST.DBF', LONG_FIELDS,
             None),
            ('Windows path from the table folder', 'c/tables', '..\\db\\sales.dbc',
             'c/db/sales.dbc', 'tables\\cust.dbf', LONG_FIELDS, None),
            ('container missing', 'd', 'sales.dbc', None, None, stored,
             b'database container not found: sales.dbc'),
            ('table not listed', 'e', 'sales.dbc', 'e/sales.dbc', 'else.dbf', stored,
             b'does not list this table'),
        ]
        for case, folder, backlink, container, listed, names, warning in cases:
            with self.subTest(case=case):
                table = self.place(folder, backlink, container, listed)
                done = fx.run_export('-q', 'csv', table)
                self.assertEqual(done.returncode, 0, done.stderr)
                header = done.stdout.split(b'\r\n')[0].decode()
                self.assertEqual(header.split(','), names)
                if warning:
                    self.assertIn(warning, done.stderr)
                    self.assertEqual(done.stderr.count(b'warning'), 1, done.stderr)
                else:
                    self.assertEqual(done.stderr, b'')

    def test_an_unreadable_container_or_one_short_of_fields_leaves_the_stored_names(self):
        cases = [('not a table', b'this is no table at all', None),
                 ('fields missing', None, LONG_FIELDS[:2])]
        for case, garbage, long_fields in cases:
            with self.subTest(case=case):
                table = self.place(case.replace(' ', '_'), 'sales.dbc',
                                   case.replace(' ', '_') + '/sales.dbc',
                                   long_fields=long_fields or LONG_FIELDS)
                if garbage:
                    with open(os.path.join(os.path.dirname(table), 'sales.dbc'), 'wb') as f:
                        f.write(garbage)
                done = fx.run_export('-q', 'json', table)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(b'"CUSTOMERNU":7', done.stdout)
                self.assertEqual(done.stderr.count(b'warning'), 1, done.stderr)

    def test_scripts_databases_and_the_listing_carry_the_long_names(self):
        table = self.place('s', 'sales.dbc', 's/sales.dbc')
        script = fx.export_bytes('pgsql', table).decode()
        self.assertIn('CREATE TABLE customer_accounts (\n    customernumber integer,\n'
                      '    socialsecuritynumber varchar(11),\n    notes_of_the_customer text',
                      script)
        database = os.path.join(self.folder, 'out.sqlite')
        self.assertEqual(fx.run_export('-q', 'sqlite', table, database).returncode, 0)
        with sqlite3.connect(database) as connection:
            rows = connection.execute(
                'SELECT customernumber, socialsecuritynumber, notes_of_the_customer '
                'FROM customer_accounts ORDER BY 1').fetchall()
        self.assertEqual(rows, [(7, '123-45-6789', 'first line'), (8, '', '')])
        listing = fx.export_bytes('info', table).decode('cp437').split('\r\n')
        self.assertEqual(listing[1], 'Table name      : customer_accounts')
        self.assertIn('    2  SOCIALSECU  C  11,0  socialsecuritynumber', listing)


    def test_long_names_past_a_servers_limit_load_cut_and_numbered(self):
        # A container's names run to 128 characters: MySQL refuses a column name over 64
        # characters, PostgreSQL cuts one over 63 bytes, which would make these two one.
        long_fields = ['customer_number_as_the_old_accounting_system_kept_it_before_1999_a',
                       'customer_number_as_the_old_accounting_system_kept_it_before_1999_b',
                       'notes']
        table = self.place('l', 'sales.dbc', 'l/sales.dbc', long_fields=long_fields)
        with fx.PostgreSql() as pg:
            self.assertEqual(pg.load_cleanly(fx.export_bytes('pgsql', table)), (0, []))
            self.assertEqual([row[0] for row in pg.sql(
                "SELECT column_name FROM information_schema.columns WHERE table_name = "
                "'customer_accounts' ORDER BY ordinal_position")],
                [long_fields[0][:63], long_fields[1][:61] + '_2', 'notes'])
        with fx.MariaDb() as db:
            self.assertEqual(db.load_cleanly(fx.export_bytes('sql', table)), (0, []))
            self.assertEqual([row[0] for row in db.sql(
                "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_NAME = "
                "'customer_accounts' ORDER BY ORDINAL_POSITION")],
                [long_fields[0][:64], long_fields[1][:62] + '_2', 'notes'])

if __name__ == '__main__':
    unittest.main()
