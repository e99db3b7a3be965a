"""orvel-export as a user meets it: usage and exit codes, run-time errors on standard error,
the missing memo file warning, output to a file or standard output with the same bytes, a
closed pipe, a full disk and a file past the size limit reported as write errors, the refusal
to write over the table or one of its files, and an output replaced only by a complete one,
whatever signal ends the export, and reported as written when a signal comes just after."""
import os
import pathlib
import resource
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402


class OrvelExport(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix='orvel-cli-')
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.table = fx.write_table(self.path('people.dbf'), [
            fx.Field('NAME', 'C', 10), fx.Field('SINCE', 'D', 8), fx.Field('NOTES', 'M', 10),
        ], [['Ada', '18151210', b'first\r\nsecond'], ['Bob', '', b'x' * 3000]])
        self.memo = self.path('people.dbt')

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def assertFailed(self, done, status, *words):
        """Ended with `status` and one line on standard error holding `words`."""
        message = done.stderr.decode(errors='replace')
        self.assertEqual(done.returncode, status, message)
        self.assertEqual(message.count('\n'), 1, message)
        for word in words:
            self.assertIn(word, message)

    def test_wrong_arguments_print_the_usage_line_and_exit_2(self):
        for arguments in ([], ['sql'], ['xml', self.table], ['sql', self.table, 'a', 'b'],
                          ['sql', '', 'out'], ['-x', 'sql', self.table], ['--helpx'],
                          ['--', '--help'], ['sqlite', self.table], ['sqlite', self.table, '-'],
                          ['--deleted', 'sql', self.table]):
            with self.subTest(arguments=arguments):
                done = fx.run_export(*arguments)
                self.assertFailed(
                    done, 2, 'usage: orvel-export [-q] [--skip-deleted] [-j N] '
                    'sql|csv|info|pgsql|sqlite|json TABLE [OUT]')
                self.assertEqual(done.stdout, b'')

    def test_a_wrong_code_page_or_utf8_beside_another_format_is_explained(self):
        cases = [(['-c', 'KLINGON', 'sql', self.table], 'unknown code page "KLINGON"'),
                 (['--utf8', 'sql', self.table], '--utf8 applies to csv only'),
                 (['--utf8', 'info', self.table], '--utf8 applies to csv only')]
        for arguments, problem in cases:
            with self.subTest(arguments=arguments):
                done = fx.run_export(*arguments)
                self.assertEqual(done.returncode, 2)
                lines = done.stderr.decode().splitlines()
                self.assertTrue(lines[0].startswith('orvel-export: ' + problem), lines)
                self.assertTrue(lines[1].startswith('usage: orvel-export'), lines)
                self.assertEqual(done.stdout, b'')

    def test_options_choose_the_code_page_utf8_and_name_the_code_page(self):
        table = fx.write_table(self.path('latin.dbf'), [fx.Field('NAME', 'C', 10)],
                               [[b'Aur\xe9lie']])
        raw = fx.export_bytes('csv', table)
        self.assertIn(b'"Aur\xe9lie"', raw)  # the stored bytes; no code page recorded: 437
        for arguments, expected in (
                (['-c', '1252', '--utf8', 'csv', table], 'Aur\u00e9lie'),
                (['--utf8', 'csv', table], 'Aur\u0398lie'),
                (['-c', '1252', 'sql', table], "'Aur\u00e9lie'"),
                (['-c', 'cp1252', 'csv', table], None)):
            with self.subTest(arguments=arguments):
                done = fx.run_export('-v', *arguments)
                self.assertEqual(done.returncode, 0, done.stderr)
                if expected is None:
                    self.assertEqual(done.stdout, raw)  # the CSV file keeps the bytes
                else:
                    self.assertIn(expected.encode('utf-8'), done.stdout)
                source = '1252 (option -c)' if '-c' in arguments else '437 (default)'
                self.assertEqual(done.stderr.decode(), 'orvel-export: code page %s\n' % source)

    def test_help_explains_every_format_and_option(self):
        done = fx.run_export('--help')
        self.assertEqual((done.returncode, done.stderr), (0, b''))
        text = done.stdout.decode()
        self.assertTrue(text.startswith('Usage: orvel-export [OPTION]... sql|csv|info|pgsql|sqlite|json '))
        for word in ('sql ', 'csv ', 'info ', 'pgsql ', 'sqlite ', 'json ', '--skip-deleted'):
            self.assertIn('\n  ' + word, text)

    def test_skip_deleted_leaves_out_the_records_marked_deleted(self):
        table = fx.write_table(self.path('marks.dbf'), [fx.Field('NAME', 'C', 10)], [
            (['gone1'], True), ['kept1'], (['gone2'], True), ['kept2'], (['gone3'], True)])
        for kind in ('sql', 'csv', 'pgsql', 'json'):
            with self.subTest(kind=kind):
                every = fx.export_bytes(kind, table)
                done = fx.run_export('--skip-deleted', kind, table)
                self.assertEqual((done.returncode, done.stderr), (0, b''))
                self.assertEqual(done.stdout, b''.join(
                    line for line in every.splitlines(keepends=True) if b'gone' not in line))
                self.assertEqual(every.count(b'gone'), 3)
                self.assertEqual(done.stdout.count(b'kept'), 2)

    def test_run_time_errors_name_number_text_and_file_and_exit_1(self):
        with open(self.path('text.dbf'), 'wb') as f:
            f.write(b'This is no table at all, only a line of text.\n')
        open(self.path('empty.dbf'), 'wb').close()
        # A dBase IV memo whose block does not start with 0xFFFF.
        fx.write_table(self.path('badmemo.dbf'), [fx.Field('NOTES', 'M', 10)], [[b'abc']],
                       memo='dbase4')
        with open(self.path('badmemo.dbt'), 'r+b') as f:
            f.seek(512)
            f.write(b'\0\0')
        cases = [
            ('missing.dbf', 'run-time error 2:', 'missing.dbf'),
            ('text.dbf', 'run-time error 1001:', 'text'),
            ('empty.dbf', 'run-time error 1001:', 'empty'),
            ('badmemo.dbf', 'run-time error 1005:', 'badmemo'),
        ]
        for name, number, file_name in cases:
            for kind in ('sql', 'csv'):
                with self.subTest(table=name, kind=kind):
                    done = fx.run_export(kind, self.path(name), self.path('out.txt'))
                    self.assertFailed(done, 1, 'orvel-export: ' + number, file_name)

    def test_a_table_that_cannot_be_opened_creates_no_output_file(self):
        done = fx.run_export('csv', self.path('missing.dbf'), self.path('never.csv'))
        self.assertFailed(done, 1, 'run-time error 2:')
        self.assertFalse(os.path.exists(self.path('never.csv')))

    def test_a_missing_memo_file_gives_a_warning_and_empty_memos(self):
        os.remove(self.memo)
        for kind in ('sql', 'csv'):
            with self.subTest(kind=kind):
                done = fx.run_export(kind, self.table)
                self.assertEqual(done.returncode, 0)
                self.assertIn(b'warning', done.stderr)
                self.assertIn(self.memo.encode(), done.stderr)
        self.assertIn(b'"Ada","1815/12/10",""\r\n', fx.run_export('csv', self.table).stdout)
        done = fx.run_export('info', self.table)
        self.assertEqual((done.returncode, done.stderr), (0, b''))

    def test_a_file_and_standard_output_get_the_same_bytes(self):
        for kind in ('sql', 'csv', 'info', 'pgsql', 'json'):
            with self.subTest(kind=kind):
                out = self.path('out.' + kind)
                with open(out, 'wb') as f:
                    f.write(b'old contents that are longer than nothing' * 1000)
                done = fx.run_export(kind, self.table, out)
                self.assertEqual((done.returncode, done.stderr), (0, b''))
                written = pathlib.Path(out).read_bytes()
                self.assertEqual(written, fx.export_bytes(kind, self.table))
                dash = fx.run_export(kind, self.table, '-')
                self.assertEqual(dash.stdout, written)
        listing = fx.export_bytes('info', self.table)
        self.assertTrue(listing.startswith(
            b'FileName        : ' + self.table.encode() + b'\r\n'))
        self.assertTrue(listing.endswith(b'    3       NOTES  M  10,0\r\n'))

    def test_a_closed_pipe_and_a_full_disk_are_write_errors(self):
        reader, writer = os.pipe()
        os.close(reader)
        done = fx.run_export('sql', self.table, stdout=writer)
        os.close(writer)
        self.assertFailed(done, 1, 'run-time error 101:', 'standard output', 'Broken pipe')
        if os.path.exists('/dev/full'):
            done = fx.run_export('csv', self.table, '/dev/full')
            self.assertFailed(done, 1, 'run-time error 101:', '/dev/full')
        done = fx.run_export('info', self.table, self.path('no', 'such', 'dir.txt'))
        self.assertFailed(done, 1, 'run-time error 2:', 'dir.txt')

    def test_the_table_and_its_memo_file_are_never_written_over(self):
        os.mkdir(self.path('sub'))
        os.symlink(self.table, self.path('link.sql'))
        os.link(self.memo, self.path('hard.csv'))
        with open(self.path('people.cpg'), 'w') as f:
            f.write('1252')
        # Links in another folder to the memo under another case, and to that link.
        os.symlink(os.path.join('..', 'PEOPLE.DBT'), self.path('sub', 'memo.sql'))
        os.symlink('memo.sql', self.path('sub', 'chain.sql'))
        files = ('people.dbf', 'people.dbt', 'people.cpg')

        def contents():
            return [pathlib.Path(self.path(name)).read_bytes() for name in files]

        before = contents()
        # PEOPLE.DBF and People.Dbt do not exist, but would be found as the table or its memo;
        # the code page and index files are read with the table as well.
        for out in (self.table, self.memo, self.path('sub', '..', 'people.dbf'),
                    self.path('link.sql'), self.path('hard.csv'), self.path('PEOPLE.DBF'),
                    self.path('People.Dbt'), self.path('people.cpg'), self.path('PEOPLE.CDX'),
                    self.path('people.mdx'), self.path('people.ntx'),
                    self.path('sub', 'memo.sql'), self.path('sub', 'chain.sql')):
            for kind in ('sql', 'csv', 'info', 'pgsql', 'sqlite', 'json'):
                with self.subTest(out=out, kind=kind):
                    done = fx.run_export(kind, self.table, out)
                    self.assertFailed(done, 1, 'will not write over the table or one of its '
                                      'files (memo, code page, index): ' + out)
                    self.assertEqual(contents(), before)
                    self.assertFalse(os.path.exists(self.path('PEOPLE.DBT')))

    def test_closed_standard_descriptors_never_become_the_table(self):
        """A descriptor closed at the start would be the table's: the script or the warning
        would be written over it."""
        table_only = fx.write_table(self.path('lost.dbf'), [
            fx.Field('NAME', 'C', 10), fx.Field('NOTES', 'M', 10)], [['Ada', b'memo']])
        os.remove(self.path('lost.dbt'))  # its memo warning goes to standard error
        for table in (self.table, table_only):
            for closing in ('>&-', '2>&-', '<&- >&- 2>&-'):
                for kind in ('sql', 'json', 'csv'):
                    with self.subTest(table=table, closing=closing, kind=kind):
                        files = sorted(os.listdir(self.folder))
                        before = {name: pathlib.Path(self.path(name)).read_bytes()
                                  for name in files}
                        done = subprocess.run(
                            ['bash', '-c', 'exec "$0" %s "$1" %s' % (kind, closing),
                             fx.ORVEL_EXPORT, table], capture_output=True, timeout=60)
                        self.assertEqual(done.returncode, 0, done.stderr)
                        self.assertEqual(sorted(os.listdir(self.folder)), files)
                        for name in files:
                            self.assertEqual(pathlib.Path(self.path(name)).read_bytes(),
                                             before[name], name)

    def test_a_code_page_file_that_is_no_regular_file_is_ignored_with_a_warning(self):
        """A FIFO would block the export forever, a device never end."""
        expected = fx.export_bytes('json', self.table)
        os.mkfifo(self.path('people.cpg'))
        for cpg in ('fifo', 'device'):
            with self.subTest(cpg=cpg):
                if cpg == 'device':
                    os.remove(self.path('people.cpg'))
                    os.symlink('/dev/zero', self.path('people.cpg'))
                done = subprocess.run([fx.ORVEL_EXPORT, '-v', 'json', self.table],
                                      capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout, expected)
                self.assertEqual(done.stderr.decode().splitlines(), [
                    'orvel-export: warning: code page file not read: %s: not a regular file; '
                    'the code page comes from the table' % self.path('people.cpg'),
                    'orvel-export: code page 437 (default)'])

    def test_the_file_named_is_the_table_whatever_its_extension_or_case(self):
        expected = fx.export_bytes('csv', self.table)
        shutil.copyfile(self.table, self.path('data.tbl'))
        shutil.copyfile(self.memo, self.path('data.dbt'))
        self.assertEqual(fx.export_bytes('csv', self.path('data.tbl')), expected)
        # Another table in another case beside it is not the one named.
        fx.write_table(self.path('PEOPLE.DBF'), [fx.Field('OTHER', 'C', 3)], [['x']])
        self.assertEqual(fx.export_bytes('csv', self.table), expected)

    def test_an_output_is_replaced_only_by_a_complete_one(self):
        """The new output is written beside the old one and renamed over it at the end: a
        symbolic link keeps pointing at the replaced file, whose permissions stay; an export
        that fails half-way, or is ended by SIGTERM, leaves the old file and nothing else."""
        expected = fx.export_bytes('csv', self.table)
        previous = b'the previous output\n'
        for name in ('out.csv', 'target.csv'):
            pathlib.Path(self.path(name)).write_bytes(previous)
        os.chmod(self.path('target.csv'), 0o640)
        os.symlink('target.csv', self.path('link.csv'))
        names = sorted(os.listdir(self.folder))

        done = fx.run_export('csv', self.table, self.path('link.csv'))
        self.assertEqual((done.returncode, done.stderr), (0, b''))
        self.assertEqual(os.readlink(self.path('link.csv')), 'target.csv')
        self.assertEqual(pathlib.Path(self.path('target.csv')).read_bytes(), expected)
        self.assertEqual(os.stat(self.path('target.csv')).st_mode & 0o777, 0o640)
        self.assertEqual(sorted(os.listdir(self.folder)), names)

        # The second record's dBase IV memo block lacks its mark: run-time error 1005
        # after the first record was written.
        broken = fx.write_table(self.path('broken.dbf'), [fx.Field('NOTES', 'M', 10)],
                                [[b'fine'], [b'lost']], memo='dbase4')
        with open(self.path('broken.dbt'), 'r+b') as memo:
            memo.seek(1024)
            memo.write(b'\0\0')
        names = sorted(os.listdir(self.folder))
        done = fx.run_export('sql', broken, self.path('out.csv'))
        self.assertFailed(done, 1, 'run-time error 1005:')
        self.assertEqual(pathlib.Path(self.path('out.csv')).read_bytes(), previous)
        self.assertEqual(sorted(os.listdir(self.folder)), names)

    def writing(self, export, table):
        """Waits until `export` (a Popen) has its output open: a descriptor of it names a
        file of the folder other than the table (a file without a name shows as
        "#inode (deleted)"). False when it ended first."""
        while export.poll() is None:
            try:
                for fd in os.listdir('/proc/%d/fd' % export.pid):
                    target = os.readlink('/proc/%d/fd/%s' % (export.pid, fd))
                    if target.startswith(self.folder + '/') and target != table:
                        return True
            except OSError:
                pass  # it ended meanwhile, or a descriptor closed
            time.sleep(0.001)
        return False

    def test_a_signal_during_an_export_leaves_the_previous_output_and_nothing_else(self):
        """Every signal that ends the program, SIGKILL too: the new output has no name while it
        is written. The SQLite file, which SQLite opens by name, has a named temporary file,
        removed on every signal but SIGKILL."""
        previous = b'the previous output\n'
        big = fx.write_table(self.path('big.dbf'), [fx.Field('N', 'C', 60)],
                             [['record %d' % i] for i in range(300000)])
        endings = [signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGUSR1,
                   signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGRTMIN,
                   signal.SIGKILL]
        no_core = lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0))  # noqa: E731
        for kind, extension in (('csv', 'csv'), ('json', 'jsonl'), ('sqlite', 'db')):
            out = self.path('out.' + extension)
            pathlib.Path(out).write_bytes(previous)
            names = sorted(os.listdir(self.folder))
            for ending in endings:
                if kind == 'sqlite' and ending == signal.SIGKILL:
                    continue
                with self.subTest(kind=kind, signal=ending):
                    export = subprocess.Popen([fx.ORVEL_EXPORT, '-q', kind, big, out],
                                              stderr=subprocess.PIPE, preexec_fn=no_core)
                    self.assertTrue(self.writing(export, big), 'the export ended before it began')
                    export.send_signal(ending)
                    export.communicate(timeout=60)
                    self.assertEqual(export.returncode, -ending,
                                     'the export ended before the signal')
                    self.assertEqual(pathlib.Path(out).read_bytes(), previous)
                    self.assertEqual(sorted(os.listdir(self.folder)), names)

    def test_a_file_past_the_size_limit_is_run_time_error_101(self):
        previous = b'the previous output\n'
        out = self.path('out.csv')
        pathlib.Path(out).write_bytes(previous)
        names = sorted(os.listdir(self.folder))
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))  # noqa: E731
        for kind in ('csv', 'sqlite', 'pgsql'):
            with self.subTest(kind=kind):
                done = subprocess.run([fx.ORVEL_EXPORT, kind, self.table, out],
                                      capture_output=True, preexec_fn=limit, timeout=60)
                self.assertFailed(done, 1, 'run-time error 101:', out)
                self.assertEqual(pathlib.Path(out).read_bytes(), previous)
                self.assertEqual(sorted(os.listdir(self.folder)), names)
        with open(self.path('standard.out'), 'wb') as standard_output:
            done = subprocess.run([fx.ORVEL_EXPORT, 'sql', self.table], stdout=standard_output,
                                  stderr=subprocess.PIPE, preexec_fn=limit, timeout=60)
        self.assertFailed(done, 1, 'run-time error 101:', 'standard output', 'File too large')

    def test_an_output_name_of_255_bytes_is_written_and_replaced(self):
        for kind, extension in (('csv', '.csv'), ('sqlite', '.db'), ('json', '.jsonl')):
            out = self.path('o' * (255 - len(extension)) + extension)
            with self.subTest(kind=kind):
                for attempt in ('new', 'replaced'):
                    done = fx.run_export(kind, self.table, out)
                    self.assertEqual((done.returncode, done.stderr), (0, b''), attempt)
                    if kind != 'sqlite':
                        self.assertEqual(pathlib.Path(out).read_bytes(),
                                         fx.export_bytes(kind, self.table), attempt)
                os.remove(out)
        self.assertEqual(sorted(os.listdir(self.folder)), ['people.dbf', 'people.dbt'])

    def test_a_signal_just_after_the_output_is_in_place_is_no_failure(self):
        """strace sends SIGTERM as the rename that puts the output in place begins: the output
        is complete, so the export reports success."""
        for kind, extension in (('csv', 'csv'), ('sqlite', 'db')):
            out = self.path('out.' + extension)
            pathlib.Path(out).write_bytes(b'the previous output\n')
            # LeakSanitizer (in the sanitizer build) cannot run under a tracer.
            environment = dict(os.environ)
            environment['ASAN_OPTIONS'] = ':'.join(
                filter(None, [os.environ.get('ASAN_OPTIONS'), 'detect_leaks=0']))
            with self.subTest(kind=kind):
                renames = 'rename,renameat,renameat2'
                done = subprocess.run(['strace', '-f', '-qq', '-o', '/dev/null',
                                       '-e', 'trace=' + renames,
                                       '-e', 'inject=%s:signal=SIGTERM' % renames,
                                       fx.ORVEL_EXPORT, kind, self.table, out],
                                      capture_output=True, env=environment, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, b''))
                if kind == 'csv':
                    self.assertEqual(pathlib.Path(out).read_bytes(),
                                     fx.export_bytes(kind, self.table))
                else:
                    with sqlite3.connect(out) as database:
                        rows = database.execute('SELECT count(*) FROM people').fetchone()
                    self.assertEqual(rows, (2,))


if __name__ == '__main__':
    unittest.main(verbosity=2)
