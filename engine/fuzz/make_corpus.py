"""Writes the seed inputs of orvel-table-fuzz into a folder: every table of testdata/ (with its
memo file), the sample table, and two small tables with dBase III and dBase IV memo files.
Each input is a 4-byte little-endian length, the table file, then the memo file.

    python3 engine/fuzz/make_corpus.py CORPUS_FOLDER
"""
import glob
import os
import struct
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, 'tests'))
import export_fixtures as fx  # noqa: E402


def memo_file(table):
    stem = os.path.splitext(table)[0]
    for extension in ('.dbt', '.DBT'):
        if os.path.exists(stem + extension):
            return stem + extension
    return None


def seed(table):
    with open(table, 'rb') as f:
        data = f.read()
    memo = memo_file(table)
    if memo is None:
        return struct.pack('<I', len(data)) + data
    with open(memo, 'rb') as f:
        return struct.pack('<I', len(data)) + data + f.read()


def main(folder):
    os.makedirs(folder, exist_ok=True)
    tables = sorted(glob.glob(os.path.join(REPO, 'testdata', '**', '*.dbf'), recursive=True))
    tables.append(os.path.join(REPO, 'samples', 'sample.dbf'))
    with tempfile.TemporaryDirectory() as made:
        fields = [fx.Field('NAME', 'C', 8), fx.Field('SINCE', 'D', 8), fx.Field('OK', 'L', 1),
                  fx.Field('AMOUNT', 'N', 8, 2), fx.Field('NOTES', 'M', 10)]
        records = [['Ada', '18151210', 'T', '12.5', b'one\r\ntwo \x8d\nthree'],
                   (['Bob', '', '?', '', b'x' * 700], True), ['', '', '', '-1', None]]
        for memo in ('dbase3', 'dbase4'):
            tables.append(fx.write_table(os.path.join(made, memo + '.dbf'), fields, records,
                                         memo=memo))
        for table in tables:
            name = os.path.relpath(table, REPO).replace(os.sep, '_') if \
                table.startswith(REPO) else os.path.basename(table)
            with open(os.path.join(folder, name + '.seed'), 'wb') as f:
                f.write(seed(table))


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: make_corpus.py CORPUS_FOLDER')
    main(sys.argv[1])
