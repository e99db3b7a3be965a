"""orvel-export's progress line in a real terminal: tmux runs it with standard error on the pane
and standard output into a slow reader, so that the export lasts a few seconds on any machine.
Checked: one line, redrawn in place with growing record counts, blanked out at the end; none at
all with -q or with standard error redirected; the exported bytes the same in every case."""
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402
from tmux_pane import Pane  # noqa: E402

RECORDS = 20000
PROGRESS = re.compile(r'orvel-export: (\d+) of %d records \((\d+)%%\), 0:\d\d' % RECORDS)

# Copies standard input to the file argv[1] at about 800 KB a second.
SLOW_READER = '''import sys, time
with open(sys.argv[1], 'wb') as out:
    while True:
        chunk = sys.stdin.buffer.read1(8192)
        if not chunk:
            break
        out.write(chunk)
        time.sleep(0.01)
'''


class ProgressLine(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='orvel-progress-')
        fx.write_table(os.path.join(cls.folder, 'big.dbf'),
                       [fx.Field('NAME', 'C', 40), fx.Field('AMOUNT', 'N', 10, 2)],
                       [['name %06d' % n, '%10.2f' % (n / 7)] for n in range(RECORDS)],
                       )
        with open(os.path.join(cls.folder, 'slow_reader.py'), 'w') as f:
            f.write(SLOW_READER)
        cls.expected = fx.export_bytes('sql', os.path.join(cls.folder, 'big.dbf'))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, True)

    def export_in_pane(self, options='', stderr_redirect=''):
        """Runs the SQL export in a tmux pane of its own and samples the screen until it has
        ended; gives every screen seen (lists of rows), the final one and the seconds it took
        from the pane's start."""
        if os.path.exists(self.output()):
            os.remove(self.output())
        command = ("cd '%s' && %s %s sql big.dbf %s | python3 slow_reader.py out.sql; "
                   "echo \"ended $?\"; exec sleep 120"
                   % (self.folder, fx.ORVEL_EXPORT, options, stderr_redirect))
        started = time.monotonic()
        pane = Pane(command, 80, 10)
        self.addCleanup(pane.close)
        screens = []
        deadline = started + 120
        while time.monotonic() < deadline:
            rows = [row.rstrip() for row in pane.capture().split('\n')]
            screens.append(rows)
            if any(re.search(r'ended \d+$', row) for row in rows):
                return screens, rows, time.monotonic() - started
            time.sleep(0.02)
        self.fail('the export did not end; the screen:\n' + '\n'.join(screens[-1]))

    def output(self):
        return os.path.join(self.folder, 'out.sql')

    def assertExported(self, final):
        self.assertTrue(any(row.endswith('ended 0') for row in final), final)
        with open(self.output(), 'rb') as f:
            self.assertEqual(f.read(), self.expected)

    def test_a_terminal_sees_one_line_counting_up_then_cleared(self):
        screens, final, _ = self.export_in_pane()
        self.assertExported(final)
        seen = []  # (row, records done, percent) of every screen showing the line
        for rows in screens:
            lines = [(y, PROGRESS.search(row)) for y, row in enumerate(rows)]
            lines = [(y, m) for y, m in lines if m]
            self.assertLessEqual(len(lines), 1, rows)
            if lines:
                y, m = lines[0]
                self.assertTrue(rows[y].startswith('orvel-export:'), rows[y])
                seen.append((y, int(m.group(1)), int(m.group(2))))
        self.assertGreaterEqual(len({done for _, done, _ in seen}), 2, seen)
        self.assertEqual(len({y for y, _, _ in seen}), 1, 'redrawn in place')
        self.assertEqual(seen, sorted(seen), 'records done only grow')
        for _, done, percent in seen:
            self.assertEqual(percent, done * 100 // RECORDS)
        # Cleared: the shell's next line starts where the progress line was.
        self.assertFalse(any('orvel-export' in row for row in final), final)
        self.assertTrue(final[0].startswith('ended 0'), final)

    def test_no_line_with_q_or_with_standard_error_redirected(self):
        for options, redirect in (('-q', ''), ('', "2> '%s/err.txt'" % self.folder)):
            with self.subTest(options=options, redirect=redirect):
                screens, final, seconds = self.export_in_pane(options, redirect)
                self.assertExported(final)
                self.assertFalse(any('orvel-export' in row for rows in screens for row in rows))
                # Long enough that a line would have been drawn (after 250 ms, then every
                # 250 ms): a loaded machine only makes it longer, where a count of the
                # screens sampled could fall short.
                self.assertGreater(seconds, 1.0)
        with open(os.path.join(self.folder, 'err.txt'), 'rb') as f:
            self.assertEqual(f.read(), b'')


if __name__ == '__main__':
    unittest.main()
