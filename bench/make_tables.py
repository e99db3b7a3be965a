"""The benchmark's tables, generated the same way on every run.

big.dbf: 1,000,000 records of C(10) C(40) C(60) C(25) N(12,2) N(8,0) D L, dBase III
without memo file (165 MB).
memo.dbf + memo.dbt: 200,000 records with a dBase III memo on nine records in ten
(35 MB + about 150 MB of memo texts with hard and soft line ends).
huge.dbf: a sparse table of about 2 GB, for the open only (its records read as NUL bytes).
make_folder: a folder of tables of both kinds above, for the export of a whole folder.
make_long_memos: four tables of one record with one long memo each (dBase III, dBase IV,
FoxPro text, FoxPro picture), for the peak memory of every format.

Texts hold code page 437 letters, quotes, backslashes, percent signs and underscores, some
values are blank, some numbers negative. The random generator has a fixed seed.
"""

import os
import random
import struct

CITIES = [b'Z\x81rich', b'M\xa0laga', b'K\x94ln', b'Dublin', b"O'Hare", b'Say "Cheese"',
          b'S\xe1o Paulo', b'New_York', b'Back\\slash', b'', b'Reykjav\xa1k', b'Li\x8ege']
WORDS = [b'the', b'memo', b'of', b'record', b'line', b'words', b'a', b'long', b'enough',
         b'wrap', b'"quoted"', b"it's", b'50%', b'under_score', b'back\\slash', b'gr\x81n',
         b'caf\x82', b'na\x8bve', b'Stra\xe1e', b'hyphen-ated', b'and', b'to', b'with',
         b'Orvel', b'table', b'export', b'abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz'
         b'abcdefghijklmnopqrstuvwxyz']


def write_header(table, version, count, fields):
    record_length = 1 + sum(f[2] for f in fields)
    table.write(struct.pack('<BBBBIHH20x', version, 126, 12, 16, count,
                            32 + 32 * len(fields) + 1, record_length))
    for name, kind, length, decimals in fields:
        table.write(struct.pack('<11sc4xBB14x', name, kind, length, decimals))
    table.write(b'\r')
    return record_length


def text(rng, width, words=WORDS):
    out = b' '.join(rng.choice(words) for _ in range(rng.randint(0, 8)))
    return out[:width]


def date(rng):
    if rng.random() < 0.03:
        return b'        '
    return b'%04d%02d%02d' % (rng.randint(1900, 2030), rng.randint(1, 12), rng.randint(1, 28))


def number(rng, width, decimals):
    if rng.random() < 0.02:
        return b' ' * width
    value = rng.uniform(-10 ** (width - decimals - 3), 10 ** (width - decimals - 2))
    return (b'%*.*f' % (width, decimals, value))[-width:]


def make_big(path, count):
    rng = random.Random(13)
    fields = [(b'CODE', b'C', 10, 0), (b'NAME', b'C', 40, 0), (b'STREET', b'C', 60, 0),
              (b'CITY', b'C', 25, 0), (b'AMOUNT', b'N', 12, 2), (b'QTY', b'N', 8, 0),
              (b'SINCE', b'D', 8, 0), (b'ACTIVE', b'L', 1, 0)]
    # Records repeat from a pool, so that generating them stays quick; the pool is
    # large enough that no cache holds the formatted values.
    pool = []
    for i in range(50000):
        pool.append(b'%-10s%-40s%-60s%-25s%s%s%s%s' % (
            b'K%07d' % rng.randint(0, 9999999), text(rng, 40), text(rng, 60),
            rng.choice(CITIES), number(rng, 12, 2), number(rng, 8, 0), date(rng),
            rng.choice(b'TFYN? ').to_bytes(1, 'little')))
    with open(path, 'wb') as table:
        write_header(table, 0x03, count, fields)
        chunk = []
        for i in range(count):
            chunk.append(b'*' if i % 97 == 0 else b' ')
            chunk.append(pool[(i * 7919) % len(pool)])
            if len(chunk) >= 20000:
                table.write(b''.join(chunk))
                chunk = []
        table.write(b''.join(chunk) + b'\x1a')


def memo_text(rng):
    """One memo text: sentences with hard line ends, soft line ends (0x8D 0x0A), long words."""
    parts = []
    for _ in range(rng.randint(1, 24)):
        sentence = b' '.join(rng.choice(WORDS) for _ in range(rng.randint(1, 14)))
        ending = rng.choice([b' ', b' ', b' ', b'\r\n', b'\x8d\n', b'\r\n\r\n'])
        parts.append(sentence + ending)
    return b''.join(parts)


def make_memo(path, count):
    rng = random.Random(31)
    fields = [(b'ID', b'N', 8, 0), (b'NAME', b'C', 40, 0), (b'CITY', b'C', 25, 0),
              (b'AMOUNT', b'N', 12, 2), (b'SINCE', b'D', 8, 0), (b'ACTIVE', b'L', 1, 0),
              (b'NOTES', b'M', 10, 0), (b'REMARK', b'C', 60, 0), (b'CODE', b'C', 10, 0)]
    texts = [memo_text(rng) for _ in range(3000)]
    memo = open(path[:-4] + '.dbt', 'wb')
    memo.write(b'\0' * 512)
    next_block = 1
    with open(path, 'wb') as table:
        write_header(table, 0x83, count, fields)
        chunk = []
        for i in range(1, count + 1):
            block = b''
            if i % 10 != 0:
                data = b'Memo of record %d: ' % i + rng.choice(texts) + b'\x1a\x1a'
                data += b'\0' * (-len(data) % 512)
                memo.write(data)
                block = b'%d' % next_block
                next_block += len(data) // 512
            chunk.append(b' %8d%-40s%-25s%s%s%s%10s%-60s%-10s' % (
                i, text(rng, 40), rng.choice(CITIES), number(rng, 12, 2), date(rng),
                rng.choice(b'TF').to_bytes(1, 'little'), block, text(rng, 60),
                b'C%05d' % (i % 100000)))
            if len(chunk) == 10000:
                table.write(b''.join(chunk))
                chunk = []
        table.write(b''.join(chunk) + b'\x1a')
    memo.seek(0)
    memo.write(struct.pack('<I', next_block))
    memo.close()


def make_huge(path, size=2 * 1024 ** 3 + 4096):
    fields = [(b'NAME', b'C', 100, 0), (b'AMOUNT', b'N', 12, 2), (b'SINCE', b'D', 8, 0)]
    with open(path, 'wb') as table:
        record_length = write_header(table, 0x03, 0, fields)
        header_length = table.tell()
        count = (size - header_length) // record_length
        table.seek(4)
        table.write(struct.pack('<I', count))
        table.truncate(header_length + count * record_length)


# ---------------------------------------------------------------------------------------------
# One record with one long memo of each memo kind, for the peak memory of every format


def long_text_piece():
    """About a megabyte of memo text with hard and soft line ends, repeated to make a memo."""
    rng = random.Random(47)
    parts = []
    size = 0
    while size < 1 << 20:
        part = memo_text(rng)
        parts.append(part)
        size += len(part)
    return b''.join(parts).replace(b'\x1a', b' ')


def write_long_text(out, size):
    piece = long_text_piece()
    written = 0
    while written < size:
        chunk = piece[:size - written]
        out.write(chunk)
        written += len(chunk)


def write_one_record_table(path, version, memo_type, block):
    fields = [(b'ID', b'N', 8, 0), (b'NOTES', memo_type, 10, 0)]
    with open(path, 'wb') as table:
        write_header(table, version, 1, fields)
        table.write(b' %8d%10d' % (1, block) + b'\x1a')


def make_long_dbase3_memo(path, size):
    """A dBase III table (0x83) of one record whose memo is a text of `size` bytes ended by
    0x1A, with hard and soft line ends."""
    with open(path[:-4] + '.dbt', 'wb') as memo:
        memo.write(struct.pack('<I', 0) + b'\0' * 508)
        write_long_text(memo, size)
        memo.write(b'\x1a\x1a')
        memo.seek(0)
        memo.write(struct.pack('<I', (512 + size + 2 + 511) // 512))
    write_one_record_table(path, 0x83, b'M', 1)


def make_long_memos(folder, size):
    """Four tables of one record whose memo holds `size` bytes: dbase3 (0x83, a text ended
    by 0x1A), dbase4 (0x8B, a text after its block header), foxtext (FoxPro 2, a text memo)
    and foxbinary (FoxPro 2, a G field whose picture is sparse: its data reads as zeros).
    Gives the table paths by kind."""
    tables = {}
    path = os.path.join(folder, 'dbase3.dbf')
    make_long_dbase3_memo(path, size)
    tables['dBase III text'] = path

    path = os.path.join(folder, 'dbase4.dbf')
    with open(path[:-4] + '.dbt', 'wb') as memo:
        blocks = (512 + 8 + size + 511) // 512
        memo.write(struct.pack('<I', blocks) + b'\0' * 508)
        memo.write(struct.pack('<HHI', 0xFFFF, 8, size + 8))
        write_long_text(memo, size)
    write_one_record_table(path, 0x8B, b'M', 1)
    tables['dBase IV text'] = path

    for name, kind, memo_type, data_type in (('foxtext', 'FoxPro text', b'M', 1),
                                             ('foxbinary', 'FoxPro binary', b'G', 0)):
        path = os.path.join(folder, name + '.dbf')
        with open(path[:-4] + '.fpt', 'wb') as memo:
            block_size = 64
            first = 512 // block_size
            blocks = first + (8 + size + block_size - 1) // block_size
            memo.write(struct.pack('>IHH', blocks, 0, block_size) + b'\0' * 504)
            memo.write(struct.pack('>II', data_type, size))
            if data_type == 1:
                write_long_text(memo, size)
            else:
                memo.truncate(512 + 8 + size)
        write_one_record_table(path, 0xF5, memo_type, first)
        tables[kind] = path
    return tables


def make_folder(folder, tables, records):
    """`tables` tables in `folder`: t000.dbf, t001.dbf ..., every other one shaped like
    big.dbf with `records` records, the others like memo.dbf (with memo file) with a fifth
    of that, so that each kind holds about half the bytes."""
    os.makedirs(folder, exist_ok=True)
    for number in range(tables):
        path = os.path.join(folder, 't%03d.dbf' % number)
        if number % 2:
            make_memo(path, max(1, records // 5))
        else:
            make_big(path, records)
