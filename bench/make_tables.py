"""The benchmark's tables, generated the same way on every run.

big.dbf: 1,000,000 records of C(10) C(40) C(60) C(25) N(12,2) N(8,0) D L, dBase III
without memo file (165 MB).
memo.dbf + memo.dbt: 200,000 records with a dBase III memo on nine records in ten
(35 MB + about 150 MB of memo texts with hard and soft line ends).
huge.dbf: a sparse table of about 2 GB, for the open only (its records read as NUL bytes).

Texts hold code page 437 letters, quotes, backslashes, percent signs and underscores, some
values are blank, some numbers negative. The random generator has a fixed seed.
"""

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
