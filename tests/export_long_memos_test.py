"""FoxPro memos that come to the writers in many pieces: a picture of 100,001 bytes (its
pieces not a multiple of three, so base64 runs on across them) in JSON Lines, the MySQL
script and the PostgreSQL script; a text whose hard and soft line ends fall across the
pieces; and a block header that claims more than the file holds, exported as far as the
file goes. The values are checked against the bytes written into the table here, and the
table against python3-dbfread's reading of it."""
import base64
import json
import os
import random
import shutil
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402

BLOCK = 64


def write_foxpro_table(path, memos):
    """A FoxPro 2 table (0xF5) of one record with a text memo NOTES and a picture PIC, and
    its .fpt file with blocks of BLOCK bytes. `memos` holds (type, data, claimed length)."""
    fpt = bytearray(struct.pack('>IHH', 0, 0, BLOCK) + b'\0' * 504)
    blocks = []
    for kind, data, claimed in memos:
        blocks.append(len(fpt) // BLOCK)
        fpt += struct.pack('>II', kind, len(data) if claimed is None else claimed) + data
        fpt += b'\0' * (-len(fpt) % BLOCK)
    fpt[0:4] = struct.pack('>I', len(fpt) // BLOCK)
    with open(path[:-4] + '.fpt', 'wb') as f:
        f.write(fpt)
    fields = [(b'NOTES', b'M'), (b'PIC', b'G')]
    with open(path, 'wb') as table:
        table.write(struct.pack('<BBBBIHH20x', 0xF5, 126, 12, 16, 1, 32 + 32 * len(fields) + 1,
                                1 + 10 * len(fields)))
        for name, kind in fields:
            table.write(struct.pack('<11sc4xBB14x', name, kind, 10, 0))
        table.write(b'\r' + b' ' + b''.join(b'%10d' % block for block in blocks) + b'\x1a')


def straddling_text():
    """A text whose CR LF and 0x8D LF line ends (after a letter) fall at every distance, and
    the text the exports make of it: each line end one blank."""
    words = [bytes([ord('a') + i % 26]) * (1 + (i * 37) % 700) for i in range(400)]
    text = b''.join(w + (b'\x8d\n' if i % 3 == 0 else b'\r\n') for i, w in enumerate(words))
    return text + b'last', ' '.join(w.decode() for w in words) + ' last'


class LongFoxProMemos(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='orvel-long-memos-')
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.picture = bytes(random.Random(5).getrandbits(8) for _ in range(100001))
        self.text, self.joined = straddling_text()
        self.table = os.path.join(self.folder, 'long.dbf')
        write_foxpro_table(self.table, [(1, self.text, None), (0, self.picture, None)])
        # A header that claims 4 GB of a file that holds a few bytes after it.
        self.claiming = os.path.join(self.folder, 'claims.dbf')
        write_foxpro_table(self.claiming, [(1, b'cut\r\nshort', 0xFFFFFFFF),
                                           (0, b'data', 0xFFFFFFF0)])

    def test_dbfread_reads_the_table_as_written(self):
        import dbfread
        record = next(iter(dbfread.DBF(self.table, encoding='cp437')))
        self.assertEqual(record['PIC'], self.picture)
        self.assertEqual(record['NOTES'].encode('cp437'), self.text)

    def test_json_lines_hold_the_whole_picture_and_the_joined_text(self):
        value = json.loads(fx.export_bytes('json', self.table))
        self.assertEqual(base64.b64decode(value['PIC'], validate=True), self.picture)
        self.assertEqual(value['NOTES'], self.joined)

    def test_sql_scripts_hold_the_picture_in_hexadecimal(self):
        hex_digits = self.picture.hex().upper().encode()
        script = fx.export_bytes('sql', self.table)
        self.assertIn(b",X'" + hex_digits + b"');", script)
        self.assertIn(b"'" + self.joined.encode() + b"'", script)
        copy = fx.export_bytes('pgsql', self.table)
        self.assertIn(b'\t\\\\x' + hex_digits + b'\n', copy)
        self.assertIn(self.joined.encode() + b'\t', copy)

    def test_a_claim_beyond_the_file_is_read_as_far_as_the_file_goes(self):
        value = json.loads(fx.export_bytes('json', self.claiming))
        fpt_size = os.path.getsize(self.claiming[:-4] + '.fpt')
        picture = base64.b64decode(value['PIC'])
        # The picture starts in the block after the text's and runs to the end of the file.
        self.assertEqual(picture[:4], b'data')
        self.assertEqual(len(picture), fpt_size - (512 + BLOCK) - 8)
        self.assertTrue(value['NOTES'].startswith('cut short'), value['NOTES'][:20])
        self.assertEqual(json.loads(fx.export_bytes('json', self.claiming)), value)


if __name__ == '__main__':
    unittest.main()
