"""Every table of ../shared/realworld/ (57 tables that other software wrote; SOURCES.md there
names each source and licence) exported as JSON Lines, every value compared with
python3-dbfread's reading of the same table.

The tables are read where they are, beside the project, not copied into testdata/: they come
under a dozen licences (GPL-2, GPL-3, LGPL, MIT, BSD), which the project's own files need not
take on, and 3.3 MB of them would double the repository for one test. Where the folder is not
there (a clone elsewhere), the test says so and is skipped.

Where the two disagree, the bytes decide; every disagreement that is the reader's fault is
listed in READER_FAULTS below with the bytes that prove it, and the test fails on any other.
"""
import base64
import codecs
import collections
import datetime
import decimal
import glob
import json
import os
import sys
import unittest

import dbfread

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402

SHARED = os.path.join(os.path.dirname(fx.REPO), 'shared', 'realworld')

# Tables dbfread cannot read: dBase 7 (version 0x04, 0x8C), which it takes for dBase III and
# reads 48-byte descriptors as 32-byte ones (the header's byte 0 is the proof).
DBASE7 = {'deb_lazarus/SalesCustomer.dbf', 'phpxbase/dBaseVII.dbf',
          'phpxbase/dBaseVII_double.dbf', 'phpxbase/dBaseVII_int.dbf',
          'phpxbase/dBaseVII_ts.dbf'}

# Tables Orvel refuses, and its message after the file name: the header's record length
# (bytes 10-11: F8 03, 1016) is one byte shorter than its fields need; dbfread reads each
# record one byte too short, so its values run into the next record.
REFUSED = {'dbasers/stations_with_deleted.dbf':
           'record length 1016 in the header, the fields need 1017'}

# (table, field) whose values dbfread reads wrongly or not at all, and the bytes that prove it.
NUL_PADDED = "dbfread cannot read a number padded with NUL bytes: %r is %s; Orvel reads %s"
READER_FAULTS = {
    ('dbasers/contain_null_padded_numeric.dbf', 'number'):
        NUL_PADDED % (b'1234.' + b' ' * 41 + b'\0' * 4, '1234', '1234'),
    ('deb_lazarus/months.dbf', 'ID'): NUL_PADDED % (b'12' + b'\0' * 7, '12', '12'),
    ('deb_lazarus/months.dbf', 'MTH_NO'): NUL_PADDED % (b'1' + b'\0' * 8, '1', '1'),
    ('godbase/TEST.DBF', 'BLOB'): 'dbfread knows no W field (a blob memo)',
    ('godbase/TEST.DBF', 'VARBIN_NIL'): 'dbfread knows no Q field (varbinary)',
    ('phpxbase/vfp.dbf', 'BLOB'): 'dbfread knows no W field (a blob memo)',
    ('phpxbase/vfp.dbf', 'VARBINARY'):
        "dbfread knows no Q field: b'\\xab\\xcd\\xef\\0...\\x03' is 3 bytes (the length in "
        "the last byte, its _NullFlags bit set), base64 'q83v'",
    ('phpxbase/issue115.dbf', 'MASINA'):
        'dbfread ignores the _NullFlags field: its bit for MASINA is set in records 2 to 9 '
        '(blank bytes in MASINA), which Orvel gives as null',
    ('phpxbase/dBaseIV.dbf', 'IMAGE'):
        "dbfread ends a dBase IV memo at its first 0x1F byte: the pictures in blocks 4, 60 "
        "and 250 (lengths 27305, 95722, 187819 in their block headers) come back cut to "
        "1274, 86 and 567 bytes (b'\\x00\\x00\\x00W\\x1f\\xe7' in the first); Orvel "
        "reads each to its length, as it reads the same pictures in Foxpro2.fpt and vfp.fpt",
    ('phpxbase/socios.dbf', 'SALARIO'):
        "dbfread takes a comma for a decimal point: b'1,200.00' is no number, Orvel: null",
}
# socios.dbf (php-xbase) leaves its unused N fields as NUL bytes only: no number, null in
# Orvel, unreadable for dbfread.
for name in ('AHCTEPIG AHESCPIG AHJUVPIG AHNAVPIG AHORROME2 AHORROME3 AHORROME4 AHORROMES '
             'AHPLZPIG AHRETPIG APOANT70 APORTACION APORTAPIG BLOCKCTA CONYUSAL CUOTAINGR DOMINGO '
             'EMPRESA FLAG_MODIF FONDOFUN GORDITO INGFAMILIA MIERCOLE MONTOPR1 MONTOPR2 MTOMETA '
             'MTORETI OTINGRESO PAGOVIVI PINWEB SALCOR SALPLA SOCTIPO SUCURSAL SUSPMES').split():
    READER_FAULTS[('phpxbase/socios.dbf', name)] = NUL_PADDED % (b'\0' * 8, 'no number', 'null')


# Tables with repeated field names, which dbfread collapses into one key: nyadjwts.dbf has 282
# fields, 22 names of them twice (Z600701190 ...); the values of those fields are not compared.
REPEATED_NAMES = {'deb_spdep/nyadjwts.dbf'}


class TolerantParser(dbfread.field_parser.FieldParser):
    """dbfread's own parser, but a number it cannot read comes back as ('unread', bytes)
    instead of ending the reading of the whole table."""

    def parseN(self, field, data):
        try:
            value = super().parseN(field, data)
        except ValueError:
            return ('unread', data)
        # dbfread gives numbers with decimals as binary floats ("-82.285579999999996" comes
        # back as -82.28558): the digits it read are taken as stored.
        if isinstance(value, float):
            return decimal.Decimal(data.strip(b' ').decode('ascii').replace(',', '.'))
        return value

    # W (blob) and Q (varbinary) of Visual FoxPro 9, which dbfread lacks.
    def parseW(self, field, data):
        return ('no type', data)

    def parseQ(self, field, data):
        return ('no type', data)

    def parseF(self, field, data):
        return self.parseN(field, data)

    def parseD(self, field, data):
        try:
            return super().parseD(field, data)
        except ValueError:
            return None  # an invalid date: NULL in Orvel too


# A byte that the code page leaves undefined is the character of the same number, as Orvel
# reads it (0x81 in 1252 is U+0081).
codecs.register_error('same_number', lambda e: (chr(e.object[e.start]), e.start + 1))


def tables():
    found = sorted(glob.glob(os.path.join(SHARED, '*', '*.dbf')) +
                   glob.glob(os.path.join(SHARED, '*', '*.DBF')))
    return [p for p in found if not os.path.relpath(p, SHARED).startswith('vfp_database')]


def seconds_text(value):
    """A dbfread datetime as Orvel writes it: rounded to the nearest second, half up."""
    whole = value.replace(microsecond=0)
    if value.microsecond >= 500000:
        whole += datetime.timedelta(seconds=1)
    return whole.strftime('%Y-%m-%d %H:%M:%S').rjust(19, '0')


def squeezed(text):
    """A text without its blanks and line ends: memo lines are joined by rules of their own."""
    return ''.join(c for c in text if c > ' ' and c != '\x8d')


def expected_value(field, value):
    """dbfread's value in the form Orvel's JSON gives it (numbers as Decimal)."""
    if value is None:
        return '' if field.type == 'M' else None  # an empty memo is an empty text
    kind = field.type
    if kind in 'NF':
        if isinstance(value, tuple):
            return value
        number = decimal.Decimal(value)
        return number.quantize(decimal.Decimal(1).scaleb(-field.decimal_count),
                               rounding=decimal.ROUND_HALF_UP)
    if kind in 'IY+':
        return decimal.Decimal(value)
    if kind in 'BO' and isinstance(value, float):
        return decimal.Decimal(repr(value))
    if kind == 'D':
        return value.isoformat() if isinstance(value, datetime.date) else None
    if kind in 'T@':
        return seconds_text(value)
    if kind == 'L':
        return value
    if kind == 'M':
        return squeezed(value) if isinstance(value, str) else value
    if isinstance(value, str):
        return value.strip(''.join(chr(c) for c in range(33)))
    return value


def actual_value(field, value):
    if field.type in 'GPWQ' and isinstance(value, str):
        return base64.b64decode(value)
    if field.type in 'NFIY+' and value is not None:
        return decimal.Decimal(str(value))
    if field.type in 'BO' and value is not None:
        return decimal.Decimal(repr(float(value)))
    if field.type == 'M' and isinstance(value, str):
        return squeezed(value)
    return value


@unittest.skipUnless(os.path.isdir(SHARED), 'no folder %s beside the project' % SHARED)
class SharedRealWorldTables(unittest.TestCase):

    def test_every_value_agrees_with_dbfread_but_for_the_reader_faults(self):
        paths = tables()
        self.assertEqual(len(paths), 57, 'tables in ' + SHARED)
        disagreements = []
        for path in paths:
            name = os.path.relpath(path, SHARED)
            done = fx.run_export('json', path)
            if name in REFUSED:
                self.assertEqual((done.returncode, done.stderr.decode()), (
                    1, 'orvel-export: run-time error 1001: not a dBase table: %s: %s\n'
                    % (path, REFUSED[name])))
                continue
            self.assertEqual(done.returncode, 0, (name, done.stderr))
            rows = [json.loads(line, parse_float=decimal.Decimal)
                    for line in done.stdout.decode('utf-8').splitlines()]
            if name in DBASE7:
                continue
            reader = dbfread.DBF(path, encoding=fx.table_encoding(path),
                                 ignore_missing_memofile=True, load=True,
                                 parserclass=TolerantParser, char_decode_errors='same_number')
            self.assertEqual(len(rows), len(reader.records) + len(reader.deleted), name)
            fields = [f for f in reader.fields if f.type != '0']
            # Binary memos and varbinary (G P W Q) are not compared: dbfread decodes P and G
            # memos as texts of the table's code page and knows no W or Q.
            counts = collections.Counter(f.name for f in fields)
            repeated = {n for n, count in counts.items() if count > 1}
            self.assertEqual(bool(repeated), name in REPEATED_NAMES, name)
            for number, (row, record) in enumerate(zip(rows, read_in_file_order(path, reader)),
                                                   start=1):
                for field, (key, value) in zip(fields, row.items()):
                    if ((name, field.name) in READER_FAULTS or field.name in repeated or
                            field.type in 'GPWQ'):
                        continue
                    want = expected_value(field, record.get(field.name))
                    got = actual_value(field, value)
                    if want != got:
                        disagreements.append('%s record %d field %s: orvel %r, dbfread %r'
                                             % (name, number, field.name, got, want))
        self.assertEqual(disagreements, [], '\n'.join(disagreements[:40]))


def read_in_file_order(path, reader):
    """dbfread's records, deleted ones in their places (dbfread gives them apart)."""
    live, deleted = iter(reader.records), iter(reader.deleted)
    marks = fx.deleted_marks(path, len(reader.records) + len(reader.deleted))
    return [next(deleted if mark else live) for mark in marks]


if __name__ == '__main__':
    unittest.main(verbosity=2)
