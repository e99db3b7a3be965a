"""orvel-export on broken tables and memo files: every file is refused with a one-line run-time
error or exported, never with a crash, a hang or a sanitizer report, and never written to.

Valid tables (no memo, dBase III memos, dBase IV memos with a chain of free blocks, a table
written by python3-dbf) are damaged systematically (truncated at every interesting offset;
version byte, header length, record length, record count; field types, lengths, decimals, names
and the descriptor terminator; stored values; memo block numbers; memo headers, texts without
an end, dBase IV block headers and free-chain loops) and at random (a fixed seed; set
ORVEL_CORRUPT_SEED and ORVEL_CORRUPT_CASES to explore further). Each damaged table is exported
with a time limit and the result is checked:
- no signal, no hang, exit status 0 or 1 and nothing else;
- exit 1 comes with exactly one line "orvel-export: run-time error N: <text>: <file>" that
  names the table or its memo file, N one of the engine's run-time error numbers, or (SQL
  only) the line that says a table without fields has no script;
- exit 0 comes with no message but the warnings of a missing memo file and of numbers that
  became NULL, and an SQL script that is UTF-8 with one complete INSERT line per record the
  file size holds;
- where the engine's behaviour on such a file is settled (a file too short for its header, a
  bad version byte, header or record length; a dBase IV memo block without its 0xFFFF mark; a
  memo block past the end), that outcome; bytes the reader never uses change nothing;
- the table, its memo file and their folder are unchanged afterwards, to the modification time.
"""
import collections
import concurrent.futures
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402

TIMEOUT = 60  # seconds; a sanitizer build is slow, an export that takes longer hangs
RANDOM_SEED = int(os.environ.get('ORVEL_CORRUPT_SEED', '20261216'))
RANDOM_CASES = int(os.environ.get('ORVEL_CORRUPT_CASES', '40'))
WORKERS = 2

ERROR_LINE = re.compile(rb'orvel-export: run-time error (\d+): [^\n]+\n')
WARNING_LINE = re.compile(rb'orvel-export: warning: (memo file not found: [^\n]+|'
                          rb'\d+ numbers? do(es)? not fit \w+ column and became NULL)\n')
NO_SCRIPT_LINE = re.compile(rb'orvel-export: the table has no fields, so it has no SQL script: '
                            rb'[^\n]+\n')
RUN_TIME_ERRORS = {2, 4, 5, 100, 101, 213, 1001, 1002, 1003, 1004, 1005}

# What a case expects besides the checks every case gets.
ANY = 'exit 0 or a run-time error'
OK = 'exit 0'
SAME = 'exit 0 with the bytes of the intact table'  # else: a run-time error number

Case = collections.namedtuple('Case', 'name base dbf dbt expect kinds')

# ---------------------------------------------------------------------------------------------
# The intact tables


class Base:
    """An intact table: its bytes, its memo file's bytes (or None) and its layout."""

    def __init__(self, name, dbf, dbt):
        self.name = name
        self.dbf = bytes(dbf)
        self.dbt = None if dbt is None else bytes(dbt)
        self.header_length, self.record_length = struct.unpack_from('<HH', self.dbf, 8)
        self.fields = []  # (name, type, length, position, descriptor offset)
        position = 1
        for at in range(32, self.header_length - 32, 32):
            if self.dbf[at] == 0x0D:
                break
            name = self.dbf[at:at + 11].split(b'\0')[0]
            length = self.dbf[at + 16]
            self.fields.append((name, chr(self.dbf[at + 11]), length, position, at))
            position += length
        self.record_count = (len(self.dbf) - self.header_length) // self.record_length

    def value_offset(self, record, field):
        return self.header_length + (record - 1) * self.record_length + field[3]

    def memo_blocks(self, record, field):
        """The block number stored in a memo field of a record."""
        at = self.value_offset(record, field)
        text = self.dbf[at:at + field[2]].strip()
        return int(text) if text else 0


def make_bases(folder):
    fields_plain = [fx.Field('ID', 'N', 4), fx.Field('NAME', 'C', 12),
                    fx.Field('AMOUNT', 'N', 10, 2), fx.Field('SINCE', 'D', 8),
                    fx.Field('OK', 'L', 1), fx.Field('RATE', 'F', 8, 3)]
    fx.write_table(os.path.join(folder, 'plain.dbf'), fields_plain, [
        ['1', 'Ada', '12.50', '18151210', 'T', '0.125'],
        ['2', 'O\'Brien "x"', '', '', '?', ''],
        (['3', 'deleted', '-7', '20240229', 'n', '1.5E2'], True),
        ['4', '', '99999.99', '19991231', 'Y', '-0.001'],
    ])
    fields_memo = [fx.Field('NAME', 'C', 8), fx.Field('NOTES', 'M', 10),
                   fx.Field('MORE', 'M', 10)]
    memo_records = [
        ['Ada', b'first\r\nsecond', b'x' * 1500],
        ['Bob', None, b''],
        (['Cy', b'third ' * 250, b'y\r\n'], True),
        ['Di', b'\x8d\nsoft\x8d\nand hard\r\n', b'words ' * 100],
    ]
    fx.write_table(os.path.join(folder, 'memo3.dbf'), fields_memo, memo_records)
    fx.write_table(os.path.join(folder, 'memo4.dbf'), fields_memo, memo_records, memo='dbase4')

    def read(path):
        if not os.path.exists(path):
            return None
        with open(path, 'rb') as f:
            return f.read()

    bases = {name: Base(name, read(os.path.join(folder, name + '.dbf')),
                        read(os.path.join(folder, name + '.dbt')))
             for name in ('plain', 'memo3', 'memo4')}
    # A dBase IV memo file with a chain of one free chunk of two blocks at its end.
    dbt = bytearray(bases['memo4'].dbt)
    size = len(dbt) // 512
    dbt += struct.pack('<II', size + 2, 2).ljust(1024, b'\0')
    dbt[0:4] = struct.pack('<I', size)
    bases['memo4'] = Base('memo4', bases['memo4'].dbf, dbt)
    # Tables of other writers, for the random damage.
    bases['people'] = Base('people', read(os.path.join(fx.TESTDATA, 'pydbf_people.dbf')),
                           read(os.path.join(fx.TESTDATA, 'pydbf_people.dbt')))
    bases['fylk-val'] = Base('fylk-val', read(os.path.join(fx.TESTDATA, 'fylk-val.dbf')), None)
    return bases


# ---------------------------------------------------------------------------------------------
# Systematic damage


def changed(data, at, new):
    data = bytearray(data)
    data[at:at + len(new)] = new
    return bytes(data)


def u16(value):
    return struct.pack('<H', value)


def u32(value):
    return struct.pack('<I', value)


def header_cases(base, version_bytes=()):
    """Damage to the header and the table's shape; `version_bytes` are bad ones to try."""
    dbf, dbt = base.dbf, base.dbt
    hl, rl, size = base.header_length, base.record_length, len(dbf)
    cases = []

    def case(name, expect, new_dbf=dbf):
        cases.append(Case(name, base.name, new_dbf, dbt, expect, ('sql',)))

    # Truncation: shorter than the header is refused; inside the records, a part record is
    # not counted.
    for at in sorted({0, 1, 4, 8, 11, 31, 32, 33, 43, 48, 64, hl - 2, hl - 1, hl, hl + 1,
                      hl + rl - 1, hl + rl, hl + rl + 1, hl + 2 * rl + rl // 2, size - 2,
                      size - 1}):
        case('table cut at %d' % at, 1001 if at < hl else OK, dbf[:at])

    for version in version_bytes:
        # The versions of the rest of the family are read (their own layouts may make
        # anything of these bytes); every other version byte is refused.
        case('version byte %#04x' % version, ANY if version in FAMILY_VERSIONS else 1001,
             changed(dbf, 0, bytes([version])))

    for value in sorted({0, 1, 32, 33, hl - 32, hl - 1, hl + 1, hl + 32, size, size + 1,
                         0x7FFF, 0x8000, 0xFFFF}):
        case('header length %d (was %d)' % (value, hl), 1001 if value < 33 or value > size
             else ANY, changed(dbf, 8, u16(value)))

    field_sum = sum(f[2] for f in base.fields)
    for value in sorted({0, 1, field_sum, rl + 1, 2 * rl, size, 0x7FFF, 0x8000, 0xFFFF}):
        case('record length %d (was %d)' % (value, rl), 1001 if value < 1 + field_sum else ANY,
             changed(dbf, 10, u16(value)))

    # Bytes the reader never uses: the header's date, record count and reserved bytes, the
    # descriptors' reserved bytes, the terminator, the end-of-file mark.
    case('record count 0 in the header', SAME, changed(dbf, 4, u32(0)))
    case('record count 0xFFFFFFFF in the header', SAME, changed(dbf, 4, u32(0xFFFFFFFF)))
    case('date and reserved header bytes 0xFF', SAME,
         changed(changed(dbf, 1, b'\xff' * 3), 12, b'\xff' * 20))
    reserved = bytearray(dbf)
    for field in base.fields:
        reserved[field[4] + 12:field[4] + 16] = b'\xff' * 4
        reserved[field[4] + 18:field[4] + 32] = b'\xff' * 14
    case('reserved descriptor bytes 0xFF', SAME, bytes(reserved))
    terminator = 32 + 32 * len(base.fields)
    case('terminator 0x0D missing (0x00)', SAME, changed(dbf, terminator, b'\0'))
    case('terminator 0x0D missing (blank)', SAME, changed(dbf, terminator, b' '))
    if dbf.endswith(b'\x1a'):
        case('no end-of-file mark', SAME, dbf[:-1])
    case('a part record after the last one', SAME, dbf + b' garbage')
    return cases


def memo_version_cases(base):
    """The other accepted version bytes, and a missing memo file."""
    dbf = base.dbf
    has_memo = any(f[1] == 'M' for f in base.fields)
    cases = []
    for version in (0x03, 0x83, 0x8B, 0xF5):
        if version == dbf[0]:
            continue
        if not has_memo:
            expect = SAME  # memo versions without memo fields or file read the same
        elif dbf[0] == 0x83 and version == 0x8B:
            expect = 1005  # a dBase III text where a dBase IV block header belongs
        elif version in (0x03, 0xF5):
            expect = OK  # no memo object: memo fields come out empty
        else:
            expect = ANY  # a dBase IV memo read as dBase III text: garbage, but readable
        cases.append(Case('version byte %#04x on a %#04x table' % (version, dbf[0]), base.name,
                          changed(dbf, 0, bytes([version])), base.dbt, expect, ('sql',)))
    if has_memo:
        cases.append(Case('memo file missing', base.name, dbf, None, OK, ('sql', 'csv')))
    return cases


FIELD_TYPES = b'CNFDLM@BGI0\x00\xff '
# Versions read besides 0x03, 0x83, 0x8B and 0xF5: FoxBASE, Visual FoxPro, the dBase IV SQL
# tables and dBase 7.
FAMILY_VERSIONS = (0x02, 0xFB, 0x30, 0x31, 0x32, 0x43, 0x63, 0xCB, 0x04, 0x8C)


def descriptor_cases(base):
    """Damaged field descriptors; the structure listing reads them too."""
    dbf = base.dbf
    cases = []

    def case(name, expect, new_dbf):
        cases.append(Case(name, base.name, new_dbf, base.dbt, expect, ('sql', 'info')))

    for k, (name, type_letter, length, _, at) in enumerate(base.fields):
        label = 'field %s' % name.decode('latin-1')
        others = [t for t in FIELD_TYPES if t != ord(type_letter)]
        other = others[(3 * k + len(base.fields)) % len(others)]
        case('%s type %r' % (label, bytes([other])), ANY, changed(dbf, at + 11, bytes([other])))
        case('%s length 0' % label, ANY, changed(dbf, at + 16, b'\0'))
        case('%s length %d, past the record length' % (label, length + 1), 1001,
             changed(dbf, at + 16, bytes([length + 1])))
        case('%s decimals 255' % label, ANY, changed(dbf, at + 17, b'\xff'))
        if type_letter in 'NF':
            case('%s decimals %d, more than the length' % (label, length + 1), ANY,
                 changed(dbf, at + 17, bytes([length + 1])))
    name, _, length, _, at = base.fields[-1]
    case('field %s length 255' % name.decode('latin-1'), 1001, changed(dbf, at + 16, b'\xff'))
    first = base.fields[0][4]
    case('first name empty', ANY, changed(dbf, first, b'\0' * 11))
    case('first name 11 letters without NUL', ANY, changed(dbf, first, b'ABCDEFGHIJK'))
    case('first name of bytes 0xFF and blanks', ANY, changed(dbf, first, b'\xff \xff\0'))
    # A terminator where a descriptor belongs ends the fields there; the records keep their
    # length.
    case('terminator in place of the first descriptor', OK, changed(dbf, first, b'\r'))
    case('terminator in place of the second descriptor', OK, changed(dbf, first + 32, b'\r'))
    memo_fields = [f for f in base.fields if f[1] == 'M']
    if len(memo_fields) > 1:
        case('two memo fields of the same name', ANY,
             changed(dbf, memo_fields[1][4], memo_fields[0][0].ljust(11, b'\0')))
    return cases


def value_cases(base):
    """Stored values no writer should leave: numbers, dates, logicals, deleted marks, memo
    block numbers."""
    dbf, dbt = base.dbf, base.dbt
    cases = []

    def case(name, expect, new_dbf, kinds=('sql',)):
        cases.append(Case(name, base.name, new_dbf, dbt, expect, kinds))

    record_starts = [base.header_length + i * base.record_length
                     for i in range(base.record_count)]
    for mark in (b'\0', b'\x1a'):
        new = dbf
        for at in record_starts:
            new = changed(new, at, mark)
        case('every deleted mark %r' % mark, SAME, new)

    def put_value(field, stored, record=1):
        at = base.value_offset(record, field)
        return changed(dbf, at, stored.rjust(field[2])[:field[2]])

    numbers = [f for f in base.fields if f[1] == 'N']
    if numbers:
        field = max(numbers, key=lambda f: f[2])
        for stored in (b'*' * 10, b'1e999', b'-1e999', b'1e-999', b'9e4933', b'1e99999',
                       b'.', b'1.2.3', b'\0' * 10, b'nan', b'-.5e+3', b'\xff' * 10):
            case('number %r in %s' % (stored, field[0].decode()), OK, put_value(field, stored),
                 ('sql', 'csv'))
    dates = [f for f in base.fields if f[1] == 'D']
    if dates:
        for stored in (b'99999999', b'20240230', b'\xff' * 8, b'\0' * 8):
            case('date %r' % stored, OK, put_value(dates[0], stored), ('sql', 'csv'))
    logicals = [f for f in base.fields if f[1] == 'L']
    if logicals:
        for stored in (b'\0', b'\xff'):
            case('logical %r' % stored, OK, put_value(logicals[0], stored))

    memo_fields = [f for f in base.fields if f[1] == 'M']
    if memo_fields and dbt is not None:
        field = memo_fields[0]
        blocks = len(dbt) // 512 + (1 if len(dbt) % 512 else 0)
        used = base.memo_blocks(1, field)
        for stored, expect in ((b'-1', ANY), (b'-2147483648', ANY), (b'2147483647', OK),
                               (b'9999999999', ANY), (b'abc', OK), (b'1 2', ANY),
                               (str(blocks).encode(), OK), (str(blocks + 7).encode(), OK),
                               (str(blocks - 1).encode(), ANY),
                               (str(used).encode().ljust(field[2]), ANY)):
            case('memo block number %r of %d blocks' % (stored, blocks), expect,
                 put_value(field, stored))
    return cases


def memo_file_cases(base):
    dbf, dbt = base.dbf, base.dbt
    dbase4 = dbf[0] == 0x8B
    cases = []

    def case(name, expect, new_dbt):
        cases.append(Case(name, base.name, dbf, new_dbt, expect, ('sql',)))

    size = len(dbt)
    for at in sorted({0, 1, 511, 512, 513, 515, 520, 600, size // 2, size - 513, size - 1}):
        case('memo file cut at %d' % at, OK if not dbase4 or at <= 512 else ANY, dbt[:at])
    case('memo header block of 0xFF', SAME, b'\xff' * 512 + dbt[512:])
    case('memo header block pointing past the end', SAME, changed(dbt, 0, u32(0x7FFFFFFF)))
    first = min(base.memo_blocks(r, f) for r in range(1, base.record_count + 1)
                for f in base.fields if f[1] == 'M' and base.memo_blocks(r, f) > 0)
    block = 512 * first
    if not dbase4:
        case('no 0x1A in the memo file', OK, dbt.replace(b'\x1a', b'x'))
        case('0x1A turned into NUL', OK, dbt.replace(b'\x1a', b'\0'))
        case('only line ends in the memo file', OK,
             dbt[:512] + b'\r\n' * ((size - 512) // 2))
        return cases
    case('no 0xFFFF mark on a memo block', 1005, changed(dbt, block, b'\0\0'))
    case('0xFFFE on a memo block', 1005, changed(dbt, block, b'\xfe\xff'))
    for offset in (0, 7, 9, 511, 512, 0x7FFF, 0x8000, 0xFFFF):
        case('dBase IV text offset %d' % offset, ANY, changed(dbt, block + 2, u16(offset)))
    for length in (0, 7, 8, 9, 512, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF):
        case('dBase IV memo length %d' % length, ANY, changed(dbt, block + 4, u32(length)))
    free = struct.unpack_from('<I', dbt, 0)[0]
    case('free chain loop on its first chunk', SAME, changed(dbt, 512 * free, u32(free)))
    case('free chain through the header block', SAME, changed(dbt, 512 * free, u32(0)))
    case('free chunk of 0xFFFFFFFF blocks', SAME, changed(dbt, 512 * free + 4, u32(0xFFFFFFFF)))
    case('header block points at itself', SAME, changed(dbt, 0, u32(0)))
    return cases


def systematic_cases(bases):
    """The table without memo fields gets every kind of damage to the table file; the dBase
    III table the same once more with memo fields; the dBase IV table shares the dBase III
    table's layout and gets the damage to memo references and its memo file."""
    plain, memo3, memo4 = bases['plain'], bases['memo3'], bases['memo4']
    return (header_cases(plain, (0x00, 0x02, 0x04, 0x05, 0x13, 0x30, 0x33, 0x43, 0x7B, 0x8C, 0xCB,
                                 0xFB, 0xFF)) +
            memo_version_cases(plain) + descriptor_cases(plain) + value_cases(plain) +
            header_cases(memo3) + memo_version_cases(memo3) + descriptor_cases(memo3) +
            value_cases(memo3) + memo_file_cases(memo3) +
            memo_version_cases(memo4) + value_cases(memo4) + memo_file_cases(memo4))


# ---------------------------------------------------------------------------------------------
# Random damage


INTERESTING_16 = (0, 1, 32, 33, 0x7FFF, 0x8000, 0xFFFF)


def random_cases(bases, seed, count):
    rng = random.Random(seed)
    names = sorted(bases)
    cases = []
    for number in range(count):
        base = bases[names[number % len(names)]]
        dbf = bytearray(base.dbf)
        dbt = None if base.dbt is None else bytearray(base.dbt)
        steps = []
        for _ in range(rng.randint(1, 4)):
            choice = rng.random()
            if choice < 0.3 and dbf:
                at = rng.randrange(min(len(dbf), base.header_length))
                dbf[at] = rng.randrange(256)
                steps.append('table byte %d := %d' % (at, dbf[at]))
            elif choice < 0.45 and len(dbf) > base.header_length:
                at = rng.randrange(base.header_length, len(dbf))
                dbf[at] = rng.choice((0, 0x1A, 0x2A, 0x2D, 0x2E, 0x20, 0x39, 0xFF))
                steps.append('table byte %d := %d' % (at, dbf[at]))
            elif choice < 0.55:
                at = rng.randrange(len(dbf) + 1)
                del dbf[at:]
                steps.append('table cut at %d' % at)
            elif choice < 0.65 and len(dbf) >= 12:
                at = rng.choice((8, 10))
                value = rng.choice(INTERESTING_16 + (struct.unpack_from('<H', dbf, at)[0] +
                                                     rng.choice((-33, -32, -1, 1, 32)),))
                dbf[at:at + 2] = u16(value & 0xFFFF)
                steps.append('table %s := %d' % ('header length' if at == 8 else
                                                 'record length', value & 0xFFFF))
            elif choice < 0.85 and dbt:
                block = rng.randrange(max(1, len(dbt) // 512))
                at = min(len(dbt) - 1, 512 * block + rng.choice((0, 1, 2, 3, 4, 5, 6, 7,
                                                                rng.randrange(512))))
                dbt[at] = rng.choice((0, 0x0A, 0x0D, 0x1A, 0x8D, 0xFF, rng.randrange(256)))
                steps.append('memo byte %d := %d' % (at, dbt[at]))
            elif choice < 0.95 and dbt:
                at = rng.randrange(len(dbt) + 1)
                del dbt[at:]
                steps.append('memo file cut at %d' % at)
            elif dbt is not None:
                dbt = None
                steps.append('memo file removed')
        kind = rng.choice(('sql', 'csv'))
        cases.append(Case('random %d of seed %d: %s' % (number, seed, '; '.join(steps)),
                          base.name, bytes(dbf), None if dbt is None else bytes(dbt), ANY,
                          (kind,)))
    return cases


# ---------------------------------------------------------------------------------------------


def snapshot(folder):
    """Every file of the folder with its bytes and modification time."""
    files = {}
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry)
        with open(path, 'rb') as f:
            files[entry] = (f.read(), os.stat(path).st_mtime_ns)
    return files


class CorruptTables(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='orvel-corrupt-')
        cls.bases = make_bases(cls.folder)
        cls.intact = {}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def export(self, case, kind):
        """Writes the case's files into a fresh folder and exports them; gives the result,
        or a text that says what went wrong when the export did not end by itself or wrote
        to its folder."""
        folder = tempfile.mkdtemp(dir=self.folder)
        table = os.path.join(folder, 'case.dbf')
        with open(table, 'wb') as f:
            f.write(case.dbf)
        if case.dbt is not None:
            with open(os.path.join(folder, 'case.dbt'), 'wb') as f:
                f.write(case.dbt)
        before = snapshot(folder)
        try:
            done = subprocess.run([fx.ORVEL_EXPORT, kind, table], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=TIMEOUT)
            trouble = None
        except subprocess.TimeoutExpired:
            done, trouble = None, 'no end after %d s' % TIMEOUT
        after = snapshot(folder)
        shutil.rmtree(folder, ignore_errors=True)
        if after != before:
            changed_files = sorted(name for name in set(before) | set(after)
                                   if before.get(name) != after.get(name))
            trouble = (trouble + '; ' if trouble else '') + 'files changed: %s' % changed_files
        return done, trouble

    def intact_output(self, base_name, kind):
        key = (base_name, kind)
        if key not in self.intact:
            base = self.bases[base_name]
            done, trouble = self.export(Case('intact', base_name, base.dbf, base.dbt, OK, ()),
                                        kind)
            self.assertIsNone(trouble)
            self.assertEqual((done.returncode, done.stderr), (0, b''), base_name)
            self.intact[key] = done.stdout
        return self.intact[key]

    def problems(self, case, kind):
        """What is wrong with the export of a case: a list of texts, empty when all is well."""
        done, trouble = self.export(case, kind)
        if done is None:
            return [trouble]
        found = [trouble] if trouble else []
        status, out, err = done.returncode, done.stdout, done.stderr
        if status < 0:
            return found + ['killed by signal %d: %s' % (-status, err[-2000:])]
        if status == 0:
            if WARNING_LINE.sub(b'', err):
                found.append('exit 0 with the message %r' % err[-2000:])
            if isinstance(case.expect, int):
                found.append('exit 0, expected run-time error %d' % case.expect)
            if case.expect == SAME and out != self.intact_output(case.base, kind):
                found.append('output differs from that of the intact table')
            if kind == 'sql':
                found += self.sql_problems(case, out)
        elif status == 1 and NO_SCRIPT_LINE.fullmatch(err):
            if kind != 'sql' or case.expect == SAME:
                found.append('%r, expected %s' % (err, case.expect))
        elif status == 1:
            line = ERROR_LINE.fullmatch(err)
            if not line:
                found.append('exit 1 without a one-line run-time error: %r' % err[-2000:])
            else:
                number = int(line.group(1))
                if number not in RUN_TIME_ERRORS:
                    found.append('unknown run-time error %d: %r' % (number, err))
                if case.expect in (OK, SAME) or isinstance(case.expect, int) and \
                        number != case.expect:
                    found.append('%r, expected %s' % (err, case.expect))
                if b'case.' not in err.lower():
                    found.append('the message names no file: %r' % err)
        else:
            found.append('exit status %d: %r' % (status, err[-2000:]))
        return found

    @staticmethod
    def sql_problems(case, out):
        try:
            text = out.decode('utf-8')
        except UnicodeDecodeError as e:
            return ['the SQL script is no UTF-8: %s' % e]
        inserts = [line for line in text.split('\r\n') if line.startswith('INSERT into ')]
        bad = [line[:80] for line in inserts if not line.endswith(');')]
        if bad:
            return ['INSERT lines not closed: %r' % bad[:3]]
        header_length, record_length = struct.unpack_from('<HH', case.dbf, 8)
        records = (len(case.dbf) - header_length) // record_length
        if len(inserts) != records:
            return ['%d INSERT lines for %d records' % (len(inserts), records)]
        return []

    def run_cases(self, cases):
        for case in cases:
            if case.expect == SAME:
                for kind in case.kinds:
                    self.intact_output(case.base, kind)
        runs = [(case, kind) for case in cases for kind in case.kinds]
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            results = pool.map(lambda run: self.problems(*run), runs)
            failures = ['%s / %s (%s): %s' % (case.base, case.name, kind, problem)
                        for (case, kind), problems in zip(runs, results)
                        for problem in problems]
        self.assertEqual(failures, [], '\n%d failures:\n%s' % (len(failures),
                                                                '\n'.join(failures)))

    def test_systematically_damaged_tables(self):
        self.run_cases(systematic_cases(self.bases))

    def test_randomly_damaged_tables(self):
        self.run_cases(random_cases(self.bases, RANDOM_SEED, RANDOM_CASES))

    def test_files_that_are_no_tables(self):
        text = b'[Fri Jun  6 01:35AM] log lines of a chat client, saved as clones.dbf\n' * 20
        cases = [
            Case('empty file', 'none', b'', None, 1001, ('sql', 'csv', 'info')),
            Case('one NUL byte', 'none', b'\0', None, 1001, ('sql', 'csv', 'info')),
            Case('a text file', 'none', text, None, 1001, ('sql', 'csv', 'info')),
            Case('32 bytes of a header alone', 'none', self.bases['plain'].dbf[:32], None,
                 1001, ('sql', 'csv', 'info')),
            Case('a memo file where the table belongs', 'none', self.bases['memo4'].dbt, None,
                 1001, ('sql', 'csv', 'info')),
        ]
        self.run_cases(cases)

    def test_special_files_as_root_and_as_an_ordinary_user(self):
        """A FIFO, a directory, a device and a symbolic link loop named as the table, and a
        FIFO as its memo file: each is refused at once with a run-time error that names it,
        also for a user who may only read the FIFO (whose open would wait for a writer)."""
        os.chmod(self.folder, 0o755)
        memo3 = self.bases['memo3']

        def fifo(path):
            os.mkfifo(path, 0o644)

        def memo_fifo(path):
            with open(path, 'wb') as f:
                f.write(memo3.dbf)
            os.mkfifo(os.path.splitext(path)[0] + '.dbt', 0o644)

        cases = [  # what, how it is made, run-time error, the file the message names
            ('a FIFO', fifo, 5, 'case.dbf'),
            ('a directory', os.mkdir, 2, 'case.dbf'),
            ('a device', lambda path: os.symlink('/dev/zero', path), 5, 'case.dbf'),
            ('a symbolic link loop', lambda path: os.symlink(path, path), 2, 'case.dbf'),
            ('a FIFO as the memo file', memo_fifo, 5, 'case.dbt'),
        ]
        failures = []
        tried = 0
        for user in ('root', 'nobody'):
            for what, make, number, named in cases:
                folder = tempfile.mkdtemp(dir=self.folder)
                os.chmod(folder, 0o755)
                table = os.path.join(folder, 'case.dbf')
                make(table)
                as_nobody = (lambda: (os.setgid(65534), os.setuid(65534))) \
                    if user == 'nobody' else None
                tried += 1
                try:
                    done = subprocess.run([fx.ORVEL_EXPORT, 'sql', table],
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                          timeout=20, preexec_fn=as_nobody)
                except subprocess.TimeoutExpired:
                    failures.append('%s as %s: no end after 20 s' % (what, user))
                    continue
                line = ERROR_LINE.fullmatch(done.stderr)
                if done.returncode != 1 or not line or int(line.group(1)) != number or \
                        named.encode() not in done.stderr:
                    failures.append('%s as %s: exit %d, %r; expected run-time error %d '
                                    'naming %s' % (what, user, done.returncode, done.stderr,
                                                   number, named))
        self.assertEqual(failures, [], '\n'.join(failures))
        print('special files tried: %d' % tried, file=sys.stderr)


if __name__ == '__main__':
    unittest.main(verbosity=2)
