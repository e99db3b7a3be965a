"""Writes the seed inputs of orvel-table-fuzz into a folder: every table of testdata/ (with its
memo file), the sample table, and small tables with dBase III and dBase IV memo files (one with
memos of many short lines and one whose text runs into the end of the file), and tables of
FoxPro 2, Visual FoxPro (with .fpt memo files), Clipper and dBase 7, and tables in the code
pages of a few language driver ids (Hebrew, Cyrillic, Japanese and Chinese double-byte) whose
texts and memos hold quotes, backslashes, tabs, line breaks and the end marks of the export
formats. Each input is a
4-byte little-endian length, the table file, then the memo file; its last byte also tells the
target how many records another program cuts off.

With a second folder it also writes the regression inputs of faults found before: a memo of
400,000 empty lines (its line list grew by a fixed step, so reading it took quadratic time)
and tables whose last record is cut off under the viewer (the mark and PutRecord wrote there).

    python3 engine/fuzz/make_corpus.py CORPUS_FOLDER [REGRESSION_FOLDER]
"""
import glob
import os
import struct
import sys
import tempfile

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, 'tests'))
import dbase7_writer  # noqa: E402
import export_fixtures as fx  # noqa: E402
import family_tables_test  # noqa: E402


def memo_file(table):
    stem = os.path.splitext(table)[0]
    for extension in ('.dbt', '.DBT', '.fpt', '.FPT'):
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


def packed(table, memo=b''):
    return struct.pack('<I', len(table)) + table + memo


def regressions(folder):
    os.makedirs(folder, exist_ok=True)
    with tempfile.TemporaryDirectory() as made:
        fields = [fx.Field('NAME', 'C', 8), fx.Field('NOTES', 'M', 10)]
        for name, memo in (('memo_400000_empty_lines', b'\r\n' * 400000),
                           ('memo_unbroken_no_end_mark', None)):
            path = fx.write_table(os.path.join(made, name + '.dbf'), fields,
                                  [['Ada', memo or b'x']])
            dbf = open(path, 'rb').read()
            dbt = open(os.path.splitext(path)[0] + '.dbt', 'rb').read()
            if memo is None:  # 256 KB of one word, no 0x1A before the end of the file
                dbt = dbt[:512] + b'w' * (256 * 1024)
            with open(os.path.join(folder, name + '.seed'), 'wb') as f:
                f.write(packed(dbf, dbt) + b'\0')
        people = [fx.Field('NAME', 'C', 8), fx.Field('AGE', 'N', 3)]
        path = fx.write_table(os.path.join(made, 'people.dbf'), people,
                              [['P%d' % i, str(i)] for i in range(1, 6)])
        dbf = open(path, 'rb').read()
        for cut in (1, 3):  # the last byte: records cut off under the last record
            with open(os.path.join(folder, 'cut_%d_records.seed' % cut), 'wb') as f:
                f.write(packed(dbf) + bytes([cut]))


# Language driver id, code page and a text in it; every seed text also holds the characters
# that end strings, comments, COPY blocks and JSON lines.
CODE_PAGE_SEEDS = [
    (0x7D, 'cp1255', '\u05e9\u05dc\u05d5\u05dd \u05b8\u05bc'),
    (0xC9, 'cp1251', '\u041f\u0440\u0438\u0432\u0435\u0442'),
    (0x13, 'cp932', '\u65e5\u672c\u8a9e\uff83\uff7d\uff84'),
    (0x4D, 'cp936', '\u4e2d\u6587'),
]
HOSTILE = b"'\\\"`;\t\r\n\\.\n*/--#{}\x00"


def code_page_seeds(folder):
    with tempfile.TemporaryDirectory() as made:
        fields = [fx.Field('NAME', 'C', 20), fx.Field("N'\"`", 'C', 30),
                  fx.Field('NOTES', 'M', 10)]
        for driver, codec, text in CODE_PAGE_SEEDS:
            stored = text.encode(codec)
            path = fx.write_table(os.path.join(made, codec + '.dbf'), fields, [
                [stored[:20], HOSTILE + stored[:10], stored + HOSTILE + stored],
                [stored[:19] + b'\x81', stored[1:21], HOSTILE * 3]])
            with open(path, 'r+b') as f:
                f.seek(29)
                f.write(bytes([driver]))
            with open(os.path.join(folder, 'code_page_%s.dbf.seed' % codec), 'wb') as f:
                f.write(seed(path))


def main(folder):
    os.makedirs(folder, exist_ok=True)
    tables = sorted(glob.glob(os.path.join(REPO, 'testdata', '**', '*.dbf'), recursive=True))
    tables.append(os.path.join(REPO, 'samples', 'sample.dbf'))
    with tempfile.TemporaryDirectory() as made:
        fields = [fx.Field('NAME', 'C', 8), fx.Field('SINCE', 'D', 8), fx.Field('OK', 'L', 1),
                  fx.Field('AMOUNT', 'N', 8, 2), fx.Field('NOTES', 'M', 10)]
        records = [['Ada', '18151210', 'T', '12.5', b'one\r\ntwo \x8d\nthree'],
                   (['Bob', '', '?', '', b'x' * 700], True), ['', '', '', '-1', None],
                   ['Cy', '', 'F', '3', b'\r\n' * 300 + b'word ' * 40 + b'\x8d\n' * 20]]
        for memo in ('dbase3', 'dbase4'):
            tables.append(fx.write_table(os.path.join(made, memo + '.dbf'), fields, records,
                                         memo=memo))
        # The rest of the family: FoxPro 2, Visual FoxPro and Clipper tables of python3-dbf,
        # a dBase 7 table with its memo file.
        family_tables_test.make_pydbf_tables(made)
        tables += [os.path.join(made, name) for name in ('fox2.dbf', 'visual.dbf', 'clip.dbf')]
        tables.append(dbase7_writer.write_table(
            os.path.join(made, 'dbase7.dbf'), family_tables_test.DBASE7_FIELDS,
            family_tables_test.DBASE7_RECORDS, memo_path=os.path.join(made, 'dbase7.dbt')))
        for table in tables:
            name = os.path.relpath(table, REPO).replace(os.sep, '_') if \
                table.startswith(REPO) else os.path.basename(table)
            with open(os.path.join(folder, name + '.seed'), 'wb') as f:
                f.write(seed(table))
    code_page_seeds(folder)


if __name__ == '__main__':
    if len(sys.argv) not in (2, 3):
        sys.exit('usage: make_corpus.py CORPUS_FOLDER [REGRESSION_FOLDER]')
    main(sys.argv[1])
    if len(sys.argv) == 3:
        regressions(sys.argv[2])
