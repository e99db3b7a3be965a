"""The CSV export read back with Python's csv module holds the table's values (read
independently with python3-dbfread), with the date separator of the locale and a decimal point
whatever the locale."""
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402


def locale_available(name):
    listed = subprocess.run(['locale', '-a'], stdout=subprocess.PIPE, text=True).stdout.split()
    wanted = name.lower().replace('utf-8', 'utf8')
    return any(entry.lower().replace('utf-8', 'utf8') == wanted for entry in listed)


def environment(**settings):
    env = {k: v for k, v in os.environ.items() if not k.startswith('LC_') and k != 'LANG'}
    env.update(settings)
    return env


class CsvReadBack(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='orvel-csv-')
        cls.made = fx.make_export_tables(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def read_back(self, path, env):
        data = fx.export_bytes('csv', path, env=env)
        lines = data.split(b'\r\n')
        self.assertEqual(lines[-1], b'', 'the file ends with CR LF')
        self.assertNotIn(b'\n', data.replace(b'\r\n', b''), 'every line ends with CR LF')
        for line in lines[1:-1]:
            self.assertTrue(line.startswith(b'"') and line.endswith(b'"'), line[:60])
        return list(csv.reader(io.StringIO(data.decode('cp437'), newline='')))

    @staticmethod
    def expected(table, separator):
        rows = []
        for record in table.records:
            row = []
            for field, raw in zip(table.fields, record):
                if field.type == 'N':
                    value = fx.fixed_point(raw, field.decimal_count).encode()
                elif field.type == 'D':
                    value = raw[:4] + separator + raw[4:6] + separator + raw[6:]
                elif field.type == 'M':
                    value = fx.memo_text(raw, table.dbase4).replace(b'"', b'`')
                else:
                    value = fx.trim_controls(raw).replace(b'"', b'`')
                row.append(value.decode('cp437'))
            rows.append(row)
        return sorted(rows)

    def check_read_back(self, path, env, separator):
        table = fx.Table(path)
        rows = self.read_back(path, env)
        self.assertEqual(rows[0], [f.name for f in table.fields])
        fx.assert_same_rows(self, sorted(rows[1:]), self.expected(table, separator),
                            [f.name for f in table.fields])

    def test_every_table_reads_back_with_its_values(self):
        for path in self.made + fx.reference_tables():
            with self.subTest(table=os.path.basename(path)):
                self.check_read_back(path, environment(LC_ALL='C'), b'/')

    def test_dates_take_the_separator_of_the_locale_and_numbers_keep_the_point(self):
        cases = [('C', b'/'), ('en_US.UTF-8', b'/'), ('de_DE.UTF-8', b'.')]
        for locale_name, separator in cases:
            with self.subTest(locale=locale_name):
                if not locale_available(locale_name):
                    self.skipTest('locale %s is not generated (locale-gen); .ci/run makes it'
                                  % locale_name)
                self.check_read_back(self.made[0], environment(LANG=locale_name), separator)
                self.check_read_back(self.made[0], environment(LC_TIME=locale_name,
                                                               LC_NUMERIC=locale_name), separator)


if __name__ == '__main__':
    unittest.main(verbosity=2)
