"""Every single-byte code page that the table of language driver ids names, byte by byte
against Python's codecs: a table carrying the id exports each byte from 0x01 to 0xFF as
Python decodes it (a byte that the code page leaves undefined as the character of the same
number). Decoders that hold a letter back for a combining mark (1255, 1258) must still give
every letter."""
import json
import os
import re
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402

# Python's names where they are not "cp" + the number.
PYTHON_CODECS = {10000: 'mac_roman', 10006: 'mac_greek', 10007: 'mac_cyrillic',
                 10029: 'mac_latin2'}

# The names the program shows for the code pages it does not show by number.
SHOWN_NAMES = {10000: 'MACINTOSH', 10006: 'MAC-GREEK', 10007: 'MAC-CYRILLIC',
               10029: 'MAC-CENTRALEUROPE'}

# Bytes whose character the C library's table and Python's differ on, both being right for
# some release of the code page: either is accepted.
EITHER = {
    (10000, 0xC6): {'\u0394', '\u2206'},  # increment, or the Greek capital delta
    (10000, 0xF0): {'\ue01e', '\uf8ff'},  # the Apple logo, in two private-use places
    (10007, 0xFF): {'\u00a4', '\u20ac'},  # currency sign, later the euro
}


def language_driver_table():
    """(id, code page number) pairs of the program's table, read from its source."""
    with open(os.path.join(fx.REPO, 'engine', 'language_driver.cpp')) as f:
        source = f.read()
    return [(int(i, 16), int(n)) for i, n in re.findall(r'\{(0x[0-9A-Fa-f]{2}),\s*(\d+)\}',
                                                       source)]


def table_of_every_byte(path, language_driver):
    """A table with one C field of 3 bytes: "A", the byte, "A" for each byte 0x01..0xFF."""
    records = [b' A' + bytes([b]) + b'A' for b in range(1, 256)]
    header = struct.pack('<BBBBIHH17xB2x', 0x03, 124, 1, 15, len(records), 32 + 32 + 1, 4,
                         language_driver)
    descriptor = struct.pack('<11sc4xBB14x', b'T', b'C', 3, 0)
    with open(path, 'wb') as out:
        out.write(header + descriptor + b'\r' + b''.join(records) + b'\x1a')


def expected_character(number, byte):
    codec = PYTHON_CODECS.get(number, 'cp%d' % number)
    try:
        return bytes([byte]).decode(codec)
    except UnicodeDecodeError:
        return chr(byte)


class LanguageDriverCodePages(unittest.TestCase):

    def check_code_page(self, number, driver, options, source):
        """Exports the bytes with the language driver `driver` and `options`; `source` is
        where the program must say the code page comes from."""
        with tempfile.TemporaryDirectory(prefix='orvel-cp-') as folder:
            path = os.path.join(folder, 'bytes.dbf')
            table_of_every_byte(path, driver)
            done = fx.run_export('-v', *options, 'json', path)
            self.assertEqual(done.returncode, 0, done.stderr)
            shown = SHOWN_NAMES.get(number, str(number))
            self.assertIn(('code page %s (%s)' % (shown, source)).encode(), done.stderr)
            values = [list(json.loads(line).values())[0]
                      for line in done.stdout.decode().splitlines()]
        self.assertEqual(len(values), 255)
        wrong = []
        for byte, value in zip(range(1, 256), values):
            expected = EITHER.get((number, byte), {expected_character(number, byte)})
            if value[1:-1] not in expected or value[0] + value[-1] != 'AA':
                wrong.append('0x%02X: %r, not %r' % (byte, value, sorted(expected)))
        self.assertEqual(wrong, [], 'code page %d' % number)

    def test_every_single_byte_code_page_of_the_table_decodes_every_byte(self):
        seen = set()
        for driver, number in language_driver_table():
            if number in seen or number in (932, 936, 949, 950):  # multi-byte
                continue
            seen.add(number)
            with self.subTest(code_page=number, language_driver=hex(driver)):
                self.check_code_page(number, driver, [], 'language driver 0x%02X' % driver)
        self.assertGreater(len(seen), 15)

    def test_vietnamese_decodes_every_byte_as_well(self):
        # 1258 is named by no language driver id, but by .cpg files and -c.
        self.check_code_page(1258, 0, ['-c', '1258'], 'option -c')


if __name__ == '__main__':
    unittest.main()
