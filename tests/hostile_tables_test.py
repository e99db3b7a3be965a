"""Tables made to harm whoever loads their exports: texts, memos, numbers and field names
crafted to end a COPY block, break out of quotes or comments, or split a JSON line, and
binary fields whose length is not their form's. The outputs are loaded into PostgreSQL
(psql -v ON_ERROR_STOP=1), MariaDB and SQLite beside a table "victim": afterwards nothing
but the exported table and the victim exist, the victim keeps its row, the texts arrive as
stored, and every JSON line parses on its own."""
import json
import os
import sqlite3
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402

# Texts that end a statement, a quoted string, a comment, a COPY block or a JSON line in
# one of the formats, each kept between two letters so that no trimming touches it.
HOSTILE_TEXTS = [
    b"x'); DROP TABLE victim; --x",
    b"x\\'); DROP TABLE victim; --x",
    b"x\n\\.\nCOMMIT; DROP TABLE victim;\nx",
    b"x\r\n\\.\r\nCOMMIT; DROP TABLE victim;x",
    b"x*/ DROP TABLE victim; /*x",
    b'x"}\n{"injected": true, "y": "x',
    b"x\0'); DROP TABLE victim; --x",
    b"x\t\\N\t\\\\.\\x",
    b"x\x1a\\Z'\\0--x",
    b"x`; DROP TABLE victim; `x",
    b"x$$; DROP TABLE victim; $$x",
    b"x\\\\'\\\\\"\\x",
    b"x\x0b\x0c\x7f\xff\x27x",
]

# Binary fields shorter than their form, whose raw bytes end the COPY block and drop the
# victim (T), do the same in MariaDB after a line comment (B: the INSERT takes the six
# values of the first two fields, the others drop the victim and a table that is not there),
# split a JSON line (I); each field holds one piece.
WRONG_LENGTHS = {
    'T': [b'\\.\n    ', b'COMMIT;', b' DROP  ', b'TABLE  ', b'victim;', b'\n--    '],
    'B': [b'1,1,1,1', b'1,1); #', b'\nDROP #', b'\nTABLE#', b'\nvictim', b'x;#    '],
    'I': [b'1\n{', b'1', b'2'],
    'Y': [b'1', b'2'],
}

# Field names of the same kind, as many bytes as a descriptor holds.
HOSTILE_NAMES = [b'A";DROP--', b"B');--/*", b'C`\\.\n*/', b"D$$'"]


def write_raw_table(path, version, fields, records, after_terminator=b''):
    """Writes exactly the bytes given: `fields` as (name bytes, type, length, flags),
    `records` as the bytes after each deletion flag; 32-byte descriptors."""
    record_length = 1 + sum(length for _, _, length, _ in fields)
    descriptors = b''.join(
        struct.pack('<11sc4xBBB13x', name, kind.encode(), length, 0, flags)
        for name, kind, length, flags in fields)
    header_length = 32 + len(descriptors) + 1 + len(after_terminator)
    header = struct.pack('<BBBBIHH20x', version, 124, 1, 15, len(records), header_length,
                         record_length)
    body = b''.join(b' ' + record for record in records)
    for record in records:
        assert len(record) + 1 == record_length, record
    with open(path, 'wb') as out:
        out.write(header + descriptors + b'\r' + after_terminator + body + b'\x1a')
    return path


def expected_text(stored, keep_nul=True):
    """A stored C value as the exports give it: without the codes 0 to 32 at both ends, in
    UTF-8 from code page 437 (control bytes stay as they are)."""
    text = fx.trim_controls(stored)
    decoded = ''.join(chr(b) if b < 0x20 or b == 0x7f else bytes([b]).decode('cp437')
                      for b in text)
    return decoded if keep_nul else decoded.replace('\0', '')


class HostileTables(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='orvel-hostile-')
        names = HOSTILE_NAMES
        fields = [fx.Field(names[0], 'C', 60), fx.Field(names[1], 'M', 10),
                  fx.Field(names[2], 'N', 10, 2), fx.Field(names[3], 'D', 8),
                  fx.Field('OK', 'L', 1)]
        records = []
        for i, text in enumerate(HOSTILE_TEXTS):
            memo = text.replace(b'\x1a', b'')  # the end mark of a dBase III memo
            records.append([text, memo * (1 + i % 3), b"1');--" if i % 2 else b'1\n\\.',
                            b"20'--*/x" if i % 2 else b'2024\n\\.', b"'"])
        # A table name of the same kind: the scripts name their table after the file.
        cls.texts = fx.write_table(os.path.join(cls.folder, "t'; DROP TABLE victim; --.dbf"),
                                   fields, records)
        # Visual FoxPro's binary forms at their right lengths beside a hostile text.
        cls.fox = write_raw_table(
            os.path.join(cls.folder, 'fox.dbf'), 0x30,
            [(b'NAME', 'C', 40, 0), (b'N"I', 'I', 4, 0), (b'B*/', 'B', 8, 0),
             (b"Y'", 'Y', 8, 0), (b'T\\', 'T', 8, 0)],
            [text[:40].ljust(40) + struct.pack('<i', -i) + struct.pack('<d', i / 3) +
             struct.pack('<q', 12345 * i) + struct.pack('<II', 2460385 + i, 1000 * i)
             for i, text in enumerate(HOSTILE_TEXTS)],
            after_terminator=b'\0' * 263)

        cls.wrong_lengths = {
            kind: write_raw_table(
                os.path.join(cls.folder, 'bad_%s.dbf' % kind), 0x30,
                [(b'T%d' % (i + 1), kind, len(p), 0) for i, p in enumerate(pieces)],
                [b''.join(pieces)])
            for kind, pieces in WRONG_LENGTHS.items()}

    def loaded_tables(self):
        """The tables whose outputs are loaded: those that open, and those that the export
        must refuse, in case it does not."""
        return [self.texts, self.fox] + list(self.wrong_lengths.values())

    def export_or_refuse(self, kind, table):
        """The output of a table that opens; None when the export refused the table because
        of a binary field's length."""
        done = fx.run_export(kind, table)
        if table in self.wrong_lengths.values() and done.returncode == 1:
            self.assertIn(b'run-time error 1001', done.stderr)
            return None
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors='replace'))
        return done.stdout

    @classmethod
    def tearDownClass(cls):
        import shutil
        shutil.rmtree(cls.folder, ignore_errors=True)

    def export(self, kind, table, out=None):
        arguments = [kind, table] + ([out] if out else [])
        done = fx.run_export(*arguments)
        self.assertEqual(done.returncode, 0, done.stderr.decode(errors='replace'))
        return done.stdout

    def test_json_lines_parse_one_by_one_and_hold_the_texts_as_stored(self):
        for table in self.loaded_tables():
            with self.subTest(table=table):
                output = self.export_or_refuse('json', table)
                if output is None:
                    continue
                lines = output.split(b'\n')
                objects = [json.loads(line) for line in lines[:-1]]
                count = 1 if table in self.wrong_lengths.values() else len(HOSTILE_TEXTS)
                self.assertEqual(lines[-1], b'')
                self.assertEqual(len(objects), count)
                if count == 1:
                    continue
                first = [list(o.values())[0] for o in objects]
                width = 60 if table == self.texts else 40
                self.assertEqual(first, [expected_text(t[:width]) for t in HOSTILE_TEXTS])

    def test_postgresql_loads_the_script_and_nothing_else_happens(self):
        with fx.PostgreSql() as pg:
            for table in self.loaded_tables():
                with self.subTest(table=table):
                    pg.sql('DROP SCHEMA public CASCADE; CREATE SCHEMA public')
                    pg.sql("CREATE TABLE victim (v text); INSERT INTO victim VALUES ('alive')")
                    script = self.export_or_refuse('pgsql', table)
                    if script is None:
                        continue
                    code, messages = pg.load(script)
                    self.assertEqual(pg.sql('SELECT v FROM victim'), [['alive']])
                    self.assertEqual(code, 0, messages)
                    tables = pg.sql("SELECT schemaname, tablename FROM pg_tables WHERE "
                                    "schemaname NOT IN ('pg_catalog', 'information_schema')")
                    self.assertEqual(len(tables), 2, tables)
                    self.assertIn(['public', 'victim'], tables)
                    self.assertEqual(pg.sql('SELECT v FROM victim'), [['alive']])
                    exported = [t for _, t in tables if t != 'victim'][0]
                    rows = pg.json_rows(exported)
                    width = 60 if table == self.texts else 40
                    self.assertEqual(sorted(str(r[0]) for r in rows), sorted(
                        expected_text(t[:width], keep_nul=False) for t in HOSTILE_TEXTS))

    def test_mariadb_loads_the_script_and_nothing_else_happens(self):
        with fx.MariaDb() as db:
            for table in self.loaded_tables():
                with self.subTest(table=table):
                    db.sql('DROP DATABASE orvel; CREATE DATABASE orvel', database='mysql')
                    db.sql("CREATE TABLE victim (v text); INSERT INTO victim VALUES ('alive')")
                    script = self.export_or_refuse('sql', table)
                    if script is None:
                        continue
                    code, messages = db.load(script)
                    self.assertEqual(db.sql('SELECT v FROM victim'), [['alive']])
                    self.assertEqual(code, 0, messages)
                    tables = db.sql("SELECT TABLE_SCHEMA, TABLE_NAME FROM "
                                    "information_schema.TABLES WHERE TABLE_SCHEMA NOT IN "
                                    "('mysql', 'information_schema', 'performance_schema', "
                                    "'sys')")
                    self.assertEqual(len(tables), 2, tables)
                    self.assertIn(['orvel', 'victim'], tables)
                    self.assertEqual(db.sql('SELECT v FROM victim'), [['alive']])
                    exported = [t for _, t in tables if t != 'victim'][0]
                    quoted = '`' + exported.replace('`', '``') + '`'
                    rows = db.sql('SELECT HEX(%s) FROM %s' % (
                        '`' + db.columns(exported)[0][0].replace('`', '``') + '`', quoted))
                    width = 60 if table == self.texts else 40
                    self.assertEqual(
                        sorted(bytes.fromhex(r[0]).decode() for r in rows),
                        sorted(expected_text(t[:width]) for t in HOSTILE_TEXTS))

    def test_sqlite_holds_the_one_table_and_the_texts_as_stored(self):
        for table in (self.texts, self.fox):
            with self.subTest(table=table):
                out = os.path.join(self.folder, 'out.sqlite')
                if os.path.exists(out):
                    os.remove(out)
                self.export('sqlite', table, out)
                with sqlite3.connect(out) as db:
                    objects = db.execute('SELECT type, name FROM sqlite_master').fetchall()
                    self.assertEqual(len(objects), 1, objects)
                    name = objects[0][1]
                    rows = db.execute('SELECT * FROM "%s"' % name.replace('"', '""')).fetchall()
                width = 60 if table == self.texts else 40
                self.assertEqual(sorted(r[0] for r in rows),
                                 sorted(expected_text(t[:width]) for t in HOSTILE_TEXTS))

    def test_binary_fields_of_another_length_are_refused_in_every_format(self):
        """On a table that reads 7 bytes as a date and time, a double or an integer, the raw
        bytes would stand where a number belongs: a COPY block ended, a comment opened, a
        JSON line split."""
        for kind, path in self.wrong_lengths.items():
            for export in ('sql', 'csv', 'pgsql', 'sqlite', 'json'):
                with self.subTest(kind=kind, export=export):
                    out = os.path.join(self.folder, 'refused.' + export)
                    done = fx.run_export(export, path, out)
                    message = done.stderr.decode(errors='replace')
                    self.assertEqual(done.returncode, 1, message)
                    self.assertIn('run-time error 1001', message)
                    self.assertIn('field T1 of type %s takes' % kind, message)
                    self.assertEqual(message.count('\n'), 1, message)
                    self.assertFalse(os.path.exists(out))


if __name__ == '__main__':
    unittest.main()
