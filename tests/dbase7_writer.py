"""A small writer of dBase 7 tables (version 0x04, or 0x8C with a .DBT memo file), for tests.

No Debian package writes dBase 7 tables, so this one follows the published layout of the
dBase Level 7 table file: dBASE Knowledge Base, "Data File Header Structure for the dBASE
Version 7 Table File" (dbase.com/KnowledgeBase/int/db7_file_fmt.htm):

- header, 68 bytes: version, date of last update (YY-1900, MM, DD), record count (32 bits),
  header length, record length (16 bits each, least significant byte first), reserved bytes,
  the production MDX flag at 28, the language driver id at 29, the language driver name at
  32..63, 4 reserved bytes;
- one 48-byte field descriptor per field: name (32 bytes, zero-filled), type, length,
  decimal count, reserved, MDX flag, reserved, next autoincrement value, reserved;
- the terminator 0x0D, then the field properties structure (here one without properties);
- the records: a deletion flag, then the fields in order.

Binary fields, as dBase 7 stores them so that their bytes sort like their values: I (long) and
+ (autoincrement) are 4 bytes big-endian with the sign bit flipped; O (double) is the IEEE
double big-endian, with the sign bit set for positive numbers and every bit inverted for
negative ones; @ (timestamp) is a big-endian double of milliseconds since the start of
1 January 0001 counted as day 1. A value never written is all zero bytes.

Memo fields (M, B, G) hold the block number in 10 digits; the .DBT file is the dBase IV form
with 512-byte blocks: block 0 holds the next free block, each memo starts with 0xFFFF, the
offset 8 and its length including that 8-byte header.
"""
import datetime
import math
import struct

HEADER_SIZE = 68
DESCRIPTOR_SIZE = 48
BLOCK = 512
EPOCH = datetime.datetime(1, 1, 1)


def ordered_int(value):
    return struct.pack('>I', (value & 0xFFFFFFFF) ^ 0x80000000)


def ordered_double(value):
    bits = struct.unpack('>Q', struct.pack('>d', value))[0]
    bits = (~bits & 0xFFFFFFFFFFFFFFFF) if math.copysign(1, value) < 0 \
        else bits | 0x8000000000000000
    return struct.pack('>Q', bits)


def timestamp(value):
    milliseconds = (value - EPOCH) / datetime.timedelta(milliseconds=1) + 86400000
    return struct.pack('>d', milliseconds)


class Field:
    def __init__(self, name, type_, length=None, decimals=0):
        self.name = name
        self.type = type_
        self.length = length or {'I': 4, '+': 4, 'O': 8, '@': 8, 'D': 8, 'L': 1,
                                 'M': 10, 'B': 10, 'G': 10}[type_]
        self.decimals = decimals


def write_table(path, fields, records, language_driver='DBWINUS0', memo_path=None):
    """Writes the table; `records` are lists of Python values (None: never written). Memo
    values (bytes or str) go to `memo_path`, which is required when there are memo fields."""
    memo_blocks = [b'\0' * BLOCK]

    def memo_block(data):
        if data is None or data in (b'', ''):
            return b' ' * 10
        if isinstance(data, str):
            data = data.encode('cp437')
        start = len(memo_blocks)
        whole = struct.pack('<HHI', 0xFFFF, 8, len(data) + 8) + data
        whole += b'\0' * (-len(whole) % BLOCK)
        memo_blocks.extend(whole[i:i + BLOCK] for i in range(0, len(whole), BLOCK))
        return b'%10d' % start

    def encode(field, value):
        if field.type in 'MBG':
            return memo_block(value)
        if value is None:
            if field.type in 'I+O@':
                return b'\0' * field.length
            return b' ' * field.length
        if field.type in 'I+':
            return ordered_int(value)
        if field.type == 'O':
            return ordered_double(value)
        if field.type == '@':
            return timestamp(value)
        if field.type == 'D':
            return value.strftime('%Y%m%d').encode()
        if field.type == 'L':
            return b'T' if value else b'F'
        if field.type in 'NF':
            return (('%.*f' % (field.decimals, value)).encode()).rjust(field.length)
        return value.encode('cp437').ljust(field.length)[:field.length]

    has_memo = any(f.type in 'MBG' for f in fields)
    properties = struct.pack('<HHHH', 0, 0, 0, 0) + b'\0' * 4  # no properties of any kind
    header_length = HEADER_SIZE + DESCRIPTOR_SIZE * len(fields) + 1 + len(properties)
    record_length = 1 + sum(f.length for f in fields)
    header = bytearray(HEADER_SIZE)
    header[0] = 0x8C if has_memo else 0x04
    header[1:4] = bytes([124, 3, 15])
    struct.pack_into('<IHH', header, 4, len(records), header_length, record_length)
    header[29] = 0x57
    header[32:32 + len(language_driver)] = language_driver.encode('ascii')
    descriptors = b''
    for field in fields:
        descriptor = bytearray(DESCRIPTOR_SIZE)
        name = field.name.encode('ascii')
        descriptor[:len(name)] = name
        descriptor[32] = ord(field.type)
        descriptor[33] = field.length
        descriptor[34] = field.decimals
        if field.type == '+':
            struct.pack_into('<I', descriptor, 40, len(records) + 1)
        descriptors += bytes(descriptor)
    body = b''.join(b' ' + b''.join(encode(f, v) for f, v in zip(fields, record))
                    for record in records)
    with open(path, 'wb') as f:
        f.write(bytes(header) + descriptors + b'\r' + properties + body + b'\x1a')
    if has_memo:
        first = bytearray(memo_blocks[0])
        struct.pack_into('<I', first, 0, len(memo_blocks))
        struct.pack_into('<H', first, 20, BLOCK)
        memo_blocks[0] = bytes(first)
        with open(memo_path, 'wb') as f:
            f.write(b''.join(memo_blocks))
    return path
