"""The JSON Lines export parses line by line as strict JSON, one object per record with the
fields in their order, and holds every value as python3-dbfread reads the table: numbers with
exactly the digits stored (no binary rounding), dates, logicals, texts and memos in UTF-8,
null for blank numbers and dates; for the tables made for the export tests, the tables of
testdata/ and the sample table, with and without --skip-deleted."""
import decimal
import json
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402


def tagged(value):
    """Numbers by their exact text (12.50 is not 12.5), apart from texts that look alike."""
    return ('number', str(value)) if isinstance(value, decimal.Decimal) else value


def refuse_repeated_keys(pairs):
    keys = [k for k, _ in pairs]
    if len(set(keys)) != len(keys):
        raise AssertionError('repeated keys: %r' % keys)
    return pairs


def read_json_lines(data):
    """The objects of JSON Lines, each as its list of (name, value) pairs; numbers as Decimal
    with the digits written."""
    text = data.decode('utf-8')
    if text and not text.endswith('\n'):
        raise AssertionError('the last line has no line end')
    return [json.loads(line, parse_float=decimal.Decimal, parse_int=decimal.Decimal,
                       object_pairs_hook=refuse_repeated_keys)
            for line in text.split('\n')[:-1]]


class JsonLines(fx.TypedExportTest):

    def check_round_trip(self, path, skip_deleted=False):
        table = fx.TypedTable(path)
        options = ['--skip-deleted'] if skip_deleted else []
        done = fx.run_export(*options, 'json', path)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors='replace'))
        objects = read_json_lines(done.stdout)
        for pairs in objects:
            self.assertEqual([k for k, _ in pairs], table.names)
        loaded = [[tagged(v) for _, v in pairs] for pairs in objects]
        expected = [[tagged(v) for v in row] for row in table.rows(skip_deleted)]
        fx.assert_same_values(self, loaded, expected, table.names)
        self.assertTrue(loaded == expected, 'the records are not in file order')

    def test_values_are_written_as_json_types(self):
        path = fx.write_table(os.path.join(self.folder, 'kinds.dbf'), [
            fx.Field('NAME', 'C', 12), fx.Field('name', 'C', 3), fx.Field(b'', 'C', 2),
            fx.Field('RATE', 'N', 6, 2), fx.Field('COUNT', 'N', 5), fx.Field('OK', 'L', 1),
            fx.Field('SINCE', 'D', 8),
        ], [
            [b'q"\\\x01\t\x7f\x81', 'x', 'y', '  0.1', '-0', 'y', '20240229'],
            ['', '', '', '', 'abc', '?', '2024'],
        ])
        self.assertEqual(fx.export_bytes('json', path).decode('utf-8').split('\n'), [
            '{"NAME":"q\\"\\\\\\u0001\\t\x7f\u00fc","name_2":"x","FIELD3":"y","RATE":0.10,'
            '"COUNT":0,"OK":true,"SINCE":"2024-02-29"}',
            '{"NAME":"","name_2":"","FIELD3":"","RATE":null,"COUNT":null,"OK":null,'
            '"SINCE":null}',
            ''])

    def test_texts_convert_from_the_code_page_the_table_names(self):
        for driver, stored, text in ((0x00, b'M\x81ller', 'Müller'),
                                     (0x57, b'Aur\xe9lie \x81', 'Aurélie \x81'),
                                     (0xC9, b'\xcf\xf0\xe8\xe2\xe5\xf2', 'Привет')):
            with self.subTest(driver=driver):
                path = fx.write_table(os.path.join(self.folder, 'page%d.dbf' % driver), [
                    fx.Field(b'N\xe9', 'C', 12), fx.Field('NOTES', 'M', 10)],
                    [[stored, stored + b'\r\n' + stored]])
                with open(path, 'r+b') as f:
                    f.seek(29)
                    f.write(bytes([driver]))
                name = fx.TypedTable(path).names[0]
                self.assertEqual(read_json_lines(fx.export_bytes('json', path)),
                                 [[(name, text), ('NOTES', text + ' ' + text)]])
                self.check_round_trip(path)


if __name__ == '__main__':
    unittest.main(verbosity=2)
