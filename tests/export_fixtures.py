"""Shared pieces of the export tests: a writer of small dBase tables with dBase III or IV memo
files, the expected export values read independently with python3-dbfread, orvel-export runs,
and a private MariaDB server.

Not a test itself (CTest runs only *_test.py files).
"""
import codecs
import datetime
import decimal
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

import dbfread
import dbfread.codepages
import dbfread.field_parser

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get('ORVEL_BUILD_DIR', os.path.join(REPO, 'build'))
ORVEL_EXPORT = os.path.join(BUILD, 'orvel-export')
TESTDATA = os.path.join(REPO, 'testdata')
SAMPLES = os.path.join(REPO, 'samples')
REALWORLD = os.path.join(TESTDATA, 'realworld')

# ---------------------------------------------------------------------------------------------
# Writing tables


class Field:
    def __init__(self, name, type_letter, length, decimals=0):
        self.name = name.encode('cp437') if isinstance(name, str) else name
        self.type = type_letter
        self.length = length
        self.decimals = decimals


def _stored(field, value):
    """The stored bytes of a non-memo value: bytes or str (code page 437), padded to the
    field's length like the engine pads (right for C, D, L; left otherwise)."""
    if value is None:
        value = b''
    if isinstance(value, str):
        value = value.encode('cp437')
    if len(value) > field.length:
        raise ValueError('value longer than field %r: %r' % (field.name, value))
    pad = b' ' * (field.length - len(value))
    return value + pad if field.type in 'CDL' else pad + value


def write_table(path, fields, records, memo='dbase3', version=None):
    """Writes the table `path` (and its memo file beside it, name + ".dbt", when a field has
    type M). `records` holds lists of values, or (values, deleted) pairs. Memo values are
    texts (bytes, or str in code page 437) or None for no memo. `memo` is 'dbase3' or
    'dbase4'."""
    has_memo = any(f.type == 'M' for f in fields)
    if version is None:
        version = 0x03 if not has_memo else (0x83 if memo == 'dbase3' else 0x8B)
    memo_blocks = [bytearray(512)]  # block 0, the header

    def add_memo(text):
        if isinstance(text, str):
            text = text.encode('cp437')
        start = len(memo_blocks)
        if memo == 'dbase3':
            data = text + b'\x1a\x1a'
        else:
            data = struct.pack('<hhI', -1, 8, len(text) + 8) + text
            # A reader that takes the length as the length of the text reads 8 bytes more:
            # keep them inside this memo's zero padding.
            data += b'\0' * 8
        data += b'\0' * (-len(data) % 512)
        for at in range(0, len(data), 512):
            memo_blocks.append(bytearray(data[at:at + 512]))
        return start

    record_length = 1 + sum(f.length for f in fields)
    body = bytearray()
    for record in records:
        values, deleted = record if isinstance(record, tuple) else (record, False)
        body += b'*' if deleted else b' '
        for field, value in zip(fields, values):
            if field.type == 'M':
                number = b'' if value is None else str(add_memo(value)).encode()
                body += _stored(field, number)
            else:
                body += _stored(field, value)
    header = struct.pack('<BBBBIHH20x', version, 124, 1, 15, len(records),
                         32 + 32 * len(fields) + 1, record_length)
    descriptors = b''.join(
        struct.pack('<11sc4xBB14x', f.name, f.type.encode(), f.length, f.decimals)
        for f in fields)
    with open(path, 'wb') as out:
        out.write(header + descriptors + b'\r' + bytes(body) + b'\x1a')
    if has_memo:
        memo_blocks[0][0:4] = struct.pack('<I', len(memo_blocks))
        with open(os.path.splitext(path)[0] + '.dbt', 'wb') as out:
            out.write(b''.join(memo_blocks))
    return path


# ---------------------------------------------------------------------------------------------
# Expected values, read with dbfread


class _RawParser(dbfread.field_parser.FieldParser):
    """Gives every stored value as its bytes, and memo fields as the memo's bytes."""

    def parse(self, field, data):
        if field.type == 'M':
            text = self.parseM(field, data)
            return b'' if text is None else text.encode('latin-1')
        return data


class Table:
    """A table as dbfread reads it: its fields and records in file order, deleted ones
    included (`deleted` holds their marks), every value as stored bytes (memo fields: the
    memo text)."""

    def __init__(self, path, memo_available=True):
        reader = dbfread.DBF(path, encoding='latin-1', parserclass=_RawParser,
                             ignore_missing_memofile=not memo_available, load=True)
        self.path = path
        self.encoding = table_encoding(path)
        self.name = os.path.splitext(os.path.basename(path))[0]
        self.fields = reader.fields
        self.dbase4 = reader.header.dbversion == 0x8B
        # dbfread gives the deleted records apart: put them back in their places.
        live, deleted = iter(reader.records), iter(reader.deleted)
        self.deleted = deleted_marks(path, len(reader.records) + len(reader.deleted))
        self.records = [list(next(deleted if mark else live).values()) for mark in self.deleted]


def deleted_marks(path, count):
    """For each of the first `count` records of the table `path`: whether it is marked
    deleted."""
    with open(path, 'rb') as f:
        data = f.read()
    header_length, record_length = struct.unpack_from('<HH', data, 8)
    return [data[header_length + i * record_length] == 0x2A for i in range(count)]


EXACT = decimal.Context(prec=1000)
NUMBER = re.compile(rb'^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$')


def trim_controls(data):
    """The bytes without those of code 0 to 32 at both ends."""
    return data.strip(bytes(range(33)))


def fixed_point(stored, decimals):
    """The exact fixed-point text of a stored number, rounded half away from zero."""
    text = stored.strip(b' ')
    value = decimal.Decimal(text.decode()) if NUMBER.match(text) else decimal.Decimal(0)
    with decimal.localcontext() as context:
        context.prec = 1000
        value = value.quantize(decimal.Decimal(1).scaleb(-decimals), decimal.ROUND_HALF_UP)
    if value == 0:
        value = abs(value)
    return '{:f}'.format(value)


def memo_text(raw, dbase4):
    """The memo as the exports write it: lines split at CR (LF ignored), joined with one
    blank; lines wrapped by the reader come back whole."""
    if dbase4 and raw.endswith(b'\0' * 8):
        raw = raw[:-8]
    raw = raw.split(b'\x1a', 1)[0].replace(b'\n', b'')
    lines = raw.split(b'\r')
    if lines and lines[-1] == b'':
        lines.pop()
    return b' '.join(lines)


def valid_date(stored):
    """The date of 8 stored digits, or None when it is blank or no date."""
    if not re.fullmatch(rb'\d{8}', stored):
        return None
    try:
        return datetime.date(int(stored[:4]), int(stored[4:6]), int(stored[6:]))
    except ValueError:
        return None


def logical(stored):
    value = trim_controls(stored)
    if len(value) == 1 and value in b'TtYy':
        return 'T'
    if len(value) == 1 and value in b'FfNn':
        return 'F'
    return None


def joined_memo(raw):
    """The memo text (up to its first 0x1A) as the exports write it: CR ends a line, LF is
    ignored, 0x8D is one blank unless the line so far is empty or ends in a blank or "-"; the
    lines are joined with one blank, and a CR LF at the very end adds no empty line."""
    lines = [bytearray()]
    for byte in raw.split(b'\x1a', 1)[0]:
        if byte == 0x0D:
            lines.append(bytearray())
        elif byte == 0x0A:
            continue
        elif byte == 0x8D:
            line = lines[-1]
            if line and line[-1:] not in (b' ', b'-'):
                line.append(0x20)
        else:
            lines[-1].append(byte)
    if not lines[-1]:
        lines.pop()
    return b' '.join(bytes(line) for line in lines)


FOXPRO_VERSIONS = (0xF5, 0xFB, 0x30, 0x31, 0x32)


def memo_file_of(path):
    """The memo file beside the table (.dbt, or .fpt for the FoxPro versions), found without
    regard to case, or None."""
    with open(path, 'rb') as f:
        version = f.read(1)[0]
    folder, name = os.path.split(path)
    extension = '.fpt' if version in FOXPRO_VERSIONS else '.dbt'
    wanted = os.path.splitext(name)[0].lower() + extension
    for entry in os.listdir(folder or '.'):
        if entry.lower() == wanted:
            return os.path.join(folder, entry)
    return None


def stored_number(stored, decimals):
    """The value of a stored number rounded to the field's decimals (half away from zero), as a
    Decimal; None when the field is blank or holds no number."""
    text = stored.strip(b' ')
    if not NUMBER.match(text):
        return None
    return decimal.Decimal(fixed_point(text, decimals))


# A byte its code page leaves undefined stands for the character of the same number.
codecs.register_error('orvel-undefined',
                      lambda error: (chr(error.object[error.start]), error.start + 1))


# The way back: such a character is its byte again.
codecs.register_error('orvel-unencodable',
                      lambda error: (bytes([ord(error.object[error.start])]), error.start + 1))

CPG_NAMES = {'UTF-8': 'utf-8', 'UTF8': 'utf-8', '65001': 'utf-8'}


def decode_text(data, encoding):
    return data.decode(encoding, 'orvel-undefined')


def encode_text(text, encoding):
    return text.encode(encoding, 'orvel-unencodable')


def write_dbf_in_code_page(path, code_page, name):
    """A dBase III table `path` + ".dbf" with its memo file, written by python3-dbf in
    `code_page` (a Python codec name), which also sets the language driver byte: NAME holds
    `name`, the memo NOTE `name` twice on two lines."""
    script = ('import dbf, sys\n'
              't = dbf.Table(sys.argv[1], "NAME C(30); NOTE M", dbf_type="db3", '
              'codepage=sys.argv[2])\n'
              't.open(dbf.READ_WRITE)\n'
              't.append((sys.argv[3], sys.argv[3] + "\\r\\n" + sys.argv[3]))\n'
              't.close()\n')
    subprocess.run(['/usr/bin/python3', '-c', script, path, code_page, name], check=True,
                   timeout=120)
    return path + '.dbf'


def table_encoding(path):
    """The Python codec of a table's code page, decided as the programs decide it: a .cpg
    file beside the table naming a code page, else the language driver byte as dbfread reads
    it, else code page 437 (also for a byte 0 or unknown)."""
    cpg = os.path.splitext(path)[0] + '.cpg'
    if os.path.exists(cpg):
        with open(cpg, encoding='latin-1') as f:
            name = f.readline().strip().upper()
        name = CPG_NAMES.get(name, 'cp' + name if name.isdigit() else name)
        try:
            return codecs.lookup(name).name
        except LookupError:
            pass
    with open(path, 'rb') as f:
        driver = f.read(32)[29]
    if driver == 0:
        return 'utf-8' if texts_are_utf8(path) else 'cp437'
    try:
        return dbfread.codepages.guess_encoding(driver)
    except LookupError:
        return 'cp437'


def texts_are_utf8(path, limit=1 << 20):
    """True when the C fields of the records in the first `limit` bytes of records and the
    memos until `limit` bytes of them are valid UTF-8 with at least one character of several
    bytes; a character cut off at the end of a full C field counts as valid."""
    with open(path, 'rb') as f:
        version = f.read(1)
    if not version or version[0] in (0x04, 0x8C):
        return False  # dBase 7, which dbfread cannot read, has no such tables here
    table = dbfread.DBF(path, encoding='latin-1', parserclass=_RawParser,
                        ignore_missing_memofile=True)
    dbase4 = table.header.dbversion == 0x8B
    fields = [f for f in table.fields if f.type in 'CM']
    record_bytes = memo_bytes = 0
    multi_byte = False
    for record in table:
        if record_bytes >= limit:
            break
        record_bytes += table.header.recordlen
        for field in fields:
            data = record[field.name]
            if field.type == 'M':
                if memo_bytes >= limit:
                    continue
                if dbase4:
                    data = data[:-8]  # dbfread reads 8 bytes past a dBase IV memo
                memo_bytes += len(data)
            try:
                data.decode('utf-8')
            except UnicodeDecodeError as error:
                if field.type == 'M' or error.reason != 'unexpected end of data':
                    return False
            multi_byte = multi_byte or any(b >= 0x80 for b in data)
    return multi_byte


class TypedTable:
    """A table as the typed exports (PostgreSQL, SQLite, JSON Lines) should hold it, from
    dbfread's reading: numbers as Decimal (None when blank or no number), dates as ISO text
    (None when blank or invalid), logicals as True, False or None, texts and memos as str
    decoded from the table's code page (texts without the codes 0 to 32 at both ends, memo
    lines joined)."""

    def __init__(self, path, memo_available=None):
        if memo_available is None:
            memo_available = memo_file_of(path) is not None
        self.memo_available = memo_available
        self.table = Table(path, memo_available)
        self.name = self.table.name
        self.fields = self.table.fields
        self.encoding = table_encoding(path)
        # The exports name a field by its first 10 characters.
        self.names = [self.text(f.name.encode('latin-1')[:10]) for f in self.fields]

    def text(self, data):
        return data.decode(self.encoding, 'orvel-undefined')

    def value(self, field, raw):
        if field.type in 'NF':
            return stored_number(raw, field.decimal_count)
        if field.type == 'D':
            date = valid_date(raw)
            return date.isoformat() if date else None
        if field.type == 'L':
            return {'T': True, 'F': False, None: None}[logical(raw)]
        if field.type == 'M':
            if not self.memo_available:
                return ''
            return self.text(joined_memo(raw[:-8] if self.table.dbase4 else raw))
        return self.text(trim_controls(raw))

    def rows(self, skip_deleted=False):
        """The records (without those marked deleted when `skip_deleted`), each a list of
        values."""
        return [[self.value(f, raw) for f, raw in zip(self.fields, record)]
                for record, deleted in zip(self.table.records, self.table.deleted)
                if not (deleted and skip_deleted)]


def assert_same_values(test, actual, expected, names):
    """Fails `test` unless the rows `actual` hold the values `expected`, in any order: the
    rows of both are sorted, then compared value by value (numbers by their value, 12.50 is
    12.5), naming the first field that differs."""
    def key(row):
        return repr([str(v) if isinstance(v, decimal.Decimal) else v for v in row])

    def normal(row):
        return [v.normalize(EXACT) if isinstance(v, decimal.Decimal) else v for v in row]

    actual = sorted((normal(r) for r in actual), key=key)
    expected = sorted((normal(r) for r in expected), key=key)
    test.assertEqual(len(actual), len(expected), 'number of records')
    for number, (got, wanted) in enumerate(zip(actual, expected), start=1):
        test.assertEqual(len(got), len(wanted), 'number of values')
        for name, a, e in zip(names, got, wanted):
            if a != e:
                test.fail('row %d (in sorted order), field %s: %s, expected %s'
                          % (number, name, _short(a), _short(e)))


def _short(value):
    text = repr(value)
    return text if len(text) < 160 else text[:150] + '...(%d)' % len(text)


# ---------------------------------------------------------------------------------------------
# Running orvel-export


def run_export(*arguments, env=None, stdin=None, stdout=subprocess.PIPE):
    """Runs orvel-export with `arguments`; gives the CompletedProcess (bytes)."""
    return subprocess.run([ORVEL_EXPORT, *arguments], stdout=stdout, stderr=subprocess.PIPE,
                          env=env, stdin=stdin, timeout=120)


def export_bytes(kind, table, env=None):
    """The bytes orvel-export writes for `table` to standard output; fails on any error."""
    done = run_export(kind, table, env=env)
    if done.returncode != 0:
        raise AssertionError('orvel-export %s %s: exit %d: %s' %
                             (kind, table, done.returncode, done.stderr.decode(errors='replace')))
    return done.stdout


def export_without_memo_file(test, kind, table):
    """Exports a copy of `table` made without its memo file (lost.dbf in a folder of its own
    under test.folder) and checks that the export succeeds with a warning naming the missing
    lost.dbt; gives the copy's path and the CompletedProcess."""
    folder = tempfile.mkdtemp(prefix='orvel-%s-' % kind, dir=test.folder)
    path = os.path.join(folder, 'lost.dbf')
    shutil.copyfile(table, path)
    done = run_export(kind, path)
    test.assertEqual(done.returncode, 0)
    test.assertIn(b'lost.dbt', done.stderr)
    return path, done


def copy_table(source, directory, name=None):
    """Copies a table and its memo file (if any) into `directory`; gives the new path."""
    name = name or os.path.basename(source)
    target = os.path.join(directory, name)
    shutil.copyfile(source, target)
    for extension in ('.dbt', '.DBT'):
        memo = os.path.splitext(source)[0] + extension
        if os.path.exists(memo):
            shutil.copyfile(memo, os.path.splitext(target)[0] + '.dbt')
    return target


# ---------------------------------------------------------------------------------------------
# A private MariaDB server


def find_program(*names):
    for name in names:
        for folder in ('/usr/sbin', '/usr/bin', '/usr/local/sbin', '/usr/local/bin'):
            path = os.path.join(folder, name)
            if os.access(path, os.X_OK):
                return path
    return shutil.which(names[0])


class MariaDb:
    """A MariaDB server of its own in a temporary folder: no network, a private socket,
    default settings (strict mode). Use as a context manager; stopped by its process id."""

    def __enter__(self):
        self.folder = tempfile.mkdtemp(prefix='orvel-mdb-')
        self.socket = os.path.join(self.folder, 'sock')
        server = find_program('mariadbd', 'mysqld')
        install = find_program('mariadb-install-db', 'mysql_install_db')
        self.client = find_program('mariadb', 'mysql')
        if not (server and install and self.client):
            raise RuntimeError('MariaDB server, installer or client not found '
                               '(Debian packages mariadb-server and mariadb-client)')
        data = os.path.join(self.folder, 'data')
        as_root = ['--user=root'] if os.geteuid() == 0 else []
        subprocess.run([install, '--no-defaults', '--auth-root-authentication-method=normal',
                        '--skip-test-db', '--datadir=' + data, *as_root],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)
        self.log = os.path.join(self.folder, 'server.log')
        self.process = subprocess.Popen(
            [server, '--no-defaults', '--datadir=' + data, '--skip-networking',
             '--socket=' + self.socket, '--pid-file=' + os.path.join(self.folder, 'pid'),
             '--log-error=' + self.log, '--innodb-buffer-pool-size=32M', *as_root],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 120
        while True:
            probe = subprocess.run(self._client_command('mysql') + ['-e', 'SELECT 1'],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if probe.returncode == 0:
                break
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.__exit__(None, None, None)
                raise RuntimeError('MariaDB did not start; see ' + self.log)
            time.sleep(0.2)
        self.sql('CREATE DATABASE orvel', database='mysql')
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def _client_command(self, database):
        return [self.client, '--no-defaults', '--socket=' + self.socket, '--user=root',
                '--default-character-set=utf8mb4', database]

    def load(self, script):
        """Runs a script with the command-line client; gives its messages (errors, warnings)
        and its exit code."""
        done = subprocess.run(self._client_command('orvel') + ['--show-warnings'],
                              input=script, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=300)
        return done.returncode, (done.stdout + done.stderr).decode('utf-8', errors='replace')

    def load_cleanly(self, script):
        """Runs a script as load does; gives its exit code and its messages other than notes
        (none when it loaded cleanly)."""
        code, messages = self.load(script)
        return code, [m for m in messages.splitlines() if not m.startswith('Note')]

    def columns(self, table):
        """Name, data type and column type of each column of `table`, in order."""
        return self.sql(
            "SELECT COLUMN_NAME, DATA_TYPE, COLUMN_TYPE FROM information_schema.COLUMNS "
            "WHERE TABLE_SCHEMA = 'orvel' AND TABLE_NAME = '%s' ORDER BY ORDINAL_POSITION"
            % table.replace("'", "''"))

    def sql(self, statement, database='orvel'):
        """Rows of a query as lists of texts (batch mode, no headers); None for NULL."""
        done = subprocess.run(self._client_command(database) + ['-N', '-B', '-e', statement],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        if done.returncode != 0:
            raise AssertionError('%s: %s' % (statement, done.stderr.decode(errors='replace')))
        rows = []
        for line in done.stdout.decode('utf-8').splitlines():
            rows.append([None if v == 'NULL' else v for v in line.split('\t')])
        return rows


# ---------------------------------------------------------------------------------------------
# A private PostgreSQL server


def pgsql_quoted(name):
    """`name` as a quoted PostgreSQL identifier."""
    return '"' + name.replace('"', '""') + '"'


def postgresql_program(name):
    """A program of Debian's PostgreSQL server (the newest installed version), or None."""
    root = '/usr/lib/postgresql'
    versions = sorted((v for v in os.listdir(root) if v.isdigit()), key=int) \
        if os.path.isdir(root) else []
    for version in reversed(versions):
        path = os.path.join(root, version, 'bin', name)
        if os.access(path, os.X_OK):
            return path
    return shutil.which(name)


class PostgreSql:
    """A PostgreSQL server of its own in a temporary folder: no network, its socket in that
    folder, a database "orvel" in UTF-8. The server refuses to run as root, so under root it
    runs as an unprivileged user (postgres, else nobody). Use as a context manager; stopped
    with pg_ctl when done, whatever happened."""

    def __enter__(self):
        initdb = postgresql_program('initdb')
        self.pg_ctl = postgresql_program('pg_ctl')
        self.client = postgresql_program('psql')
        if not (initdb and self.pg_ctl and self.client):
            raise RuntimeError('PostgreSQL server or client not found '
                               '(Debian packages postgresql and postgresql-client)')
        self.folder = tempfile.mkdtemp(prefix='orvel-pg-')
        self.data = os.path.join(self.folder, 'data')
        self.as_user = {}
        if os.geteuid() == 0:
            import pwd
            for name in ('postgres', 'nobody'):
                try:
                    user = pwd.getpwnam(name)
                except KeyError:
                    continue
                self.as_user = dict(user=user.pw_uid, group=user.pw_gid, extra_groups=[])
                os.chown(self.folder, user.pw_uid, user.pw_gid)
                break
        self.started = False
        try:
            self._server(initdb, '-D', self.data, '-U', 'orvel', '-A', 'trust', '-E', 'UTF8',
                         '--locale=C', '--no-sync')
            self._server(self.pg_ctl, '-D', self.data, '-l', os.path.join(self.folder, 'log'),
                         '-w', '-t', '120', '-o',
                         "-c listen_addresses='' -k %s -c fsync=off -c full_page_writes=off"
                         % self.folder, 'start')
            self.started = True
            self.sql('CREATE DATABASE orvel', database='postgres')
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _server(self, *command):
        done = subprocess.run(command, cwd=self.folder, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, timeout=300,
                              env=dict(os.environ, HOME=self.folder, LC_ALL='C'), **self.as_user)
        if done.returncode != 0:
            raise RuntimeError('%s failed: %s' % (os.path.basename(command[0]),
                                                  done.stdout.decode(errors='replace')))

    def __exit__(self, *exc):
        if self.started:
            self._server(self.pg_ctl, '-D', self.data, '-m', 'fast', '-w', '-t', '120', 'stop')
            self.started = False
        shutil.rmtree(self.folder, ignore_errors=True)
        return False

    def _client_command(self, database):
        return [self.client, '-X', '-h', self.folder, '-U', 'orvel', '-d', database,
                '-v', 'ON_ERROR_STOP=1']

    def load(self, script):
        """Runs a script with psql -f as a user loads it; gives its exit code and the lines
        it wrote to standard error (errors, warnings, notices)."""
        with tempfile.NamedTemporaryFile(suffix='.sql', dir=self.folder) as f:
            f.write(script)
            f.flush()
            os.chmod(f.name, 0o644)
            done = subprocess.run(self._client_command('orvel') + ['-q', '-f', f.name],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300,
                                  env=dict(os.environ, PGCLIENTENCODING='UTF8'))
        return done.returncode, done.stderr.decode('utf-8', errors='replace')

    def load_cleanly(self, script):
        """Runs a script as load does; gives its exit code and its messages other than the
        notice of DROP TABLE IF EXISTS that there was no table (none when it loaded cleanly)."""
        code, messages = self.load(script)
        return code, [m for m in messages.splitlines()
                      if not (m.startswith('psql:') and 'NOTICE:' in m and 'skipping' in m)]

    def column_types(self, table):
        """Name and type of each column of `table`, in order."""
        return self.sql("SELECT attname, format_type(atttypid, atttypmod) FROM pg_attribute "
                        "WHERE attrelid = '%s'::regclass AND attnum > 0 ORDER BY attnum"
                        % pgsql_quoted(table).replace("'", "''"))

    def json_rows(self, table):
        """Every row of `table`, each value as it reads through JSON: numbers as Decimal
        (exactly as the server holds them), dates as ISO text, booleans, texts."""
        rows = self.sql('SELECT row_to_json(t)::text FROM %s t' % pgsql_quoted(table))
        return [list(json.loads(row[0], parse_float=decimal.Decimal,
                                parse_int=decimal.Decimal).values()) for row in rows]

    def sql(self, statement, database='orvel'):
        """The rows of a query as lists of texts (None for NULL); each row on one line, so
        queries return values without line breaks (JSON, for example)."""
        done = subprocess.run(self._client_command(database) +
                              ['-A', '-t', '-F', '\x1f', '-P', 'null=\x1e', '-c', statement],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300,
                              env=dict(os.environ, PGCLIENTENCODING='UTF8'))
        if done.returncode != 0:
            raise AssertionError('%s: %s' % (statement, done.stderr.decode(errors='replace')))
        rows = []
        for line in done.stdout.decode('utf-8').split('\n')[:-1]:
            rows.append([None if v == '\x1e' else v for v in line.split('\x1f')])
        return rows


# ---------------------------------------------------------------------------------------------
# Tables made for the export tests


def long_memo(size):
    """A memo text of about `size` bytes: lines of words ended by CR LF, words and a path longer
    than a memo line, quotes, backslashes, percent signs and code page 437 letters."""
    parts = []
    line = 0
    while sum(len(p) for p in parts) < size:
        line += 1
        parts.append(b'Line %d: it\'s 50%% "off" at C:\\DATA\\FILE_%d.DBF, M\x81ller & \xe1 '
                     b'and the words go on long enough to be wrapped by the reader. ' % (line, line))
        if line % 7 == 0:
            parts.append(b'https://example.org/' + b'x' * 150 + b'/end ')
        parts.append(b'\r\n')
    return b''.join(parts)


def make_export_tables(directory):
    """Writes the tables the export tests load: a dBase III table `my-table.dbf` (a name that
    needs quoting) with quotes, backslashes, percent signs, controls, every byte above 0x7F,
    blank and invalid dates, big integers, Y/N logicals, reserved-word field names and a
    memo of more than 64 KiB; and a dBase IV table `select.dbf` with long and empty memos.
    Gives their paths."""
    dbase3 = write_table(os.path.join(directory, 'my-table.dbf'), [
        Field('ID', 'N', 4), Field('NAME', 'C', 30), Field('ORDER', 'C', 12),
        Field('SELECT', 'L', 1), Field('SINCE', 'D', 8), Field('AMOUNT', 'N', 10, 2),
        Field('BIG', 'N', 18), Field('HUGE', 'N', 25), Field('RATE', 'F', 12, 4),
        Field('RAW', 'G', 8), Field('HIGH1', 'C', 64), Field('HIGH2', 'C', 64),
        Field('NOTES', 'M', 10),
    ], [
        ['1', 'O\'Brien "Jr" C:\\x', '50% off_x', 'Y', '19990501', '2.675',
         '123456789012345678', '1234567890123456789012345', '3.14159', 'ab\tc',
         bytes(range(0x80, 0xC0)), bytes(range(0xC0, 0x100)), long_memo(100000)],
        ['2', '  lead and trail  ', '', 'n', '', b'12.50     ', '-99999999999999999', '',
         '1.5E2', '', '', '', b'a\r\nb\r\n\r\nc'],
        (['3', b'Tab\there\0nul\x01', '\\', '?', '20230230', '-0.005', '', '', '', '', '',
          '', None], True),
        ['4', b'M\x81ller', '%_', 'T', '00000000', '', '-5', '-0', '', '', '', '',
         b'50% \\ \'q\' "dq" \x84'],
        ['5', '', '', 'f', '20240229', '-234567.89', '0', '', '-0.00005', '', '', '',
         b'short'],
        ['6', '', '', '', '18991231', '   ', '', '', '', '', '', '', b''],
    ])
    dbase4 = write_table(os.path.join(directory, 'select.dbf'), [
        Field('KEY', 'C', 10), Field('NOTES', 'M', 10), Field('MORE', 'M', 10),
    ], [
        ['one', long_memo(70000), b'first\r\nsecond'],
        ['two', b'', None],
        (['three', b'it\'s \\ "deleted"', b'x' * 600], True),
    ], memo='dbase4')
    return [dbase3, dbase4]


def reference_tables():
    """The tables of testdata/ and the bundled sample table."""
    names = sorted(f for f in os.listdir(TESTDATA) if f.endswith('.dbf'))
    return [os.path.join(TESTDATA, f) for f in names] + [os.path.join(SAMPLES, 'sample.dbf')]


def realworld_tables():
    """The tables of testdata/realworld/, copied from Debian packages."""
    return sorted(os.path.join(REALWORLD, f) for f in os.listdir(REALWORLD)
                  if f.lower().endswith('.dbf'))


def assert_same_rows(test, actual, expected, names):
    """Fails `test` at the first value that differs, naming the field and showing the two
    values shortened (memos are long: a full diff would take minutes)."""
    def short(value):
        text = repr(value)
        return text if len(text) < 160 else text[:150] + '...(%d)' % len(text)

    test.assertEqual(len(actual), len(expected), 'number of records')
    for number, (got, wanted) in enumerate(zip(actual, expected), start=1):
        for name, a, e in zip(names, got, wanted):
            if a != e:
                test.fail('row %d (in sorted order), field %s: %s, expected %s'
                          % (number, name, short(a), short(e)))


class TypedExportTest(unittest.TestCase):
    """The round trips every typed export (PostgreSQL, SQLite, JSON Lines) runs: the tables
    made for the export tests with and without --skip-deleted, and the tables of testdata/ and
    the sample table, each through the subclass's check_round_trip(path, skip_deleted)."""

    # Whether the format holds a table without fields.
    holds_a_table_without_fields = True

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='orvel-typed-')
        cls.made = make_export_tables(cls.folder)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def check_round_trip(self, path, skip_deleted=False):
        raise NotImplementedError

    def test_tables_made_for_the_test_keep_their_values(self):
        for path in self.made:
            for skip_deleted in (False, True):
                with self.subTest(table=os.path.basename(path), skip_deleted=skip_deleted):
                    self.check_round_trip(path, skip_deleted=skip_deleted)

    def test_long_memos_of_multi_byte_code_pages_keep_their_characters(self):
        # The memo reader hands a long memo over in pieces, which may end inside a character.
        for code_page, encoding, character in (('UTF-8', 'utf-8', '\u00e9'),
                                               ('932', 'cp932', '\u30a2')):
            with self.subTest(code_page=code_page):
                folder = tempfile.mkdtemp(dir=self.folder)
                text = 'x' + character * 50000 + '\r\n' + character
                path = write_table(os.path.join(folder, 'wide.dbf'), [
                    Field('NAME', 'C', 10), Field('NOTES', 'M', 10)],
                    [[character.encode(encoding), text.encode(encoding)]])
                with open(os.path.join(folder, 'wide.cpg'), 'w') as f:
                    f.write(code_page)
                self.check_round_trip(path)

    def test_reference_tables_keep_their_values(self):
        for path in reference_tables() + realworld_tables():
            if not self.holds_a_table_without_fields and not TypedTable(path).fields:
                continue
            with self.subTest(table=os.path.basename(path)):
                self.check_round_trip(path)
