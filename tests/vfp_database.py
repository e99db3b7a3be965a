"""Writing Visual FoxPro tables that belong to a database container, and the container
itself (.dbc with its .dct memo file), for the tests of long names and of folders.

Not a test itself (CTest runs only *_test.py files).
"""
import struct

VFP_VERSION = 0x30
BACKLINK_SIZE = 263


def _descriptor(name, type_letter, offset, length, decimals=0):
    raw = name.encode('ascii')[:10].ljust(11, b'\0')
    return raw + type_letter.encode('ascii') + struct.pack('<I', offset) + \
        bytes([length, decimals, 0]) + b'\0' * 13


def _bytes(value):
    return value.encode('cp1252') if isinstance(value, str) else value


def write_vfp_table(path, fields, records, backlink='', memo_values=None):
    """Writes a Visual FoxPro table (0x30) whose header names the container `backlink`.
    `fields` holds (short name, type, length) with types C (text), I (4-byte integer) and
    M (memo, 4-byte block number, written to a .fpt beside the table); `records` lists of
    values (str, or bytes as stored, for C and M; int for I)."""
    offset = 1
    descriptors = b''
    for name, type_letter, length in fields:
        descriptors += _descriptor(name, type_letter, offset, length)
        offset += length
    record_length = offset
    header_length = 32 + len(descriptors) + 1 + BACKLINK_SIZE
    has_memo = any(f[1] == 'M' for f in fields)
    memo = FptWriter() if has_memo else None
    body = b''
    for values in records:
        body += b' '
        for (name, type_letter, length), value in zip(fields, values):
            if type_letter == 'I':
                body += struct.pack('<i', value)
            elif type_letter == 'M':
                body += struct.pack('<I', memo.add(_bytes(value)) if value else 0)
            else:
                body += _bytes(value).ljust(length, b' ')[:length]
    flags = 0x02 if has_memo else 0
    header = struct.pack('<BBBBIHH', VFP_VERSION, 124, 12, 16, len(records), header_length,
                         record_length) + b'\0' * 16 + bytes([flags, 0x03, 0, 0])
    link = backlink.encode('ascii').ljust(BACKLINK_SIZE, b'\0')
    with open(path, 'wb') as f:
        f.write(header + descriptors + b'\r' + link + body + b'\x1a')
    if memo:
        memo.write(path[:-4] + '.fpt')
    return path


class FptWriter:
    """A FoxPro memo file of 64-byte blocks: the header block, then the memos."""

    BLOCK = 64

    def __init__(self):
        self.blocks = bytearray(512)

    def add(self, data):
        start = len(self.blocks) // self.BLOCK
        entry = struct.pack('>II', 1, len(data)) + data
        entry += b'\0' * (-len(entry) % self.BLOCK)
        self.blocks += entry
        return start

    def write(self, path):
        struct.pack_into('>I', self.blocks, 0, len(self.blocks) // self.BLOCK)
        struct.pack_into('>H', self.blocks, 6, self.BLOCK)
        with open(path, 'wb') as f:
            f.write(bytes(self.blocks))


def _property(ident, value):
    data = value + b'\0'
    return struct.pack('<IH', 7 + len(data), 1) + bytes([ident]) + data


def write_container(path, tables):
    """Writes the database container `path` (its memo file .dct beside it) listing
    `tables`: (long table name, table file name, [long field names]) in that order. The rows
    follow a real container's: the database's own rows first, then each table's row and its
    fields' rows."""
    rows = [(1, 1, 'Database', 'Database', b'')]
    for long_name, file_name, field_names in tables:
        table_id = len(rows) + 1
        rows.append((table_id, 1, 'Table', long_name,
                     struct.pack('<IH', 8, 1) + b'\x02\x01' + _property(0x01, file_name.encode())))
        for field_name in field_names:
            rows.append((len(rows) + 1, table_id, 'Field', field_name, b''))
    fields = [('OBJECTID', 'I', 4), ('PARENTID', 'I', 4), ('OBJECTTYPE', 'C', 10),
              ('OBJECTNAME', 'C', 128), ('PROPERTY', 'M', 4)]
    memo = FptWriter()
    descriptors = b''
    offset = 1
    for name, type_letter, length in fields:
        descriptors += _descriptor(name, type_letter, offset, length)
        offset += length
    body = b''
    for object_id, parent_id, object_type, name, properties in rows:
        body += b' ' + struct.pack('<ii', object_id, parent_id)
        body += object_type.encode().ljust(10) + name.encode().ljust(128)
        body += struct.pack('<I', memo.add(properties) if properties else 0)
    header_length = 32 + len(descriptors) + 1 + BACKLINK_SIZE
    header = struct.pack('<BBBBIHH', VFP_VERSION, 124, 12, 16, len(rows), header_length,
                         offset) + b'\0' * 16 + bytes([0x02 | 0x04, 0x03, 0, 0])
    with open(path, 'wb') as f:
        f.write(header + descriptors + b'\r' + b'\0' * BACKLINK_SIZE + body + b'\x1a')
    memo.write(path[:-4] + ('.DCT' if path.endswith('.DBC') else '.dct'))
    return path
