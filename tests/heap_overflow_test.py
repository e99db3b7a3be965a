"""A failed allocation ends both programs with a run-time error line, never with the text of a
bare exception: orvel-export and the viewer's F3 export run with a C library whose malloc
refuses every request above a megabyte (a small interposer built here and preloaded), on a
table whose memo makes the writers' line buffers pass that size."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_fixtures as fx  # noqa: E402
from viewer_tmux import ViewerTest, require_programs  # noqa: E402

# malloc, and so operator new, gives nothing for a request above LIMIT bytes.
INTERPOSER = r"""
#include <stddef.h>
extern void *__libc_malloc(size_t size);
void *malloc(size_t size) {
  if (size > (size_t)LIMIT) return 0;
  return __libc_malloc(size);
}
"""
LIMIT = 1 << 20


def build_interposer(folder):
    source = os.path.join(folder, 'refuse.c')
    library = os.path.join(folder, 'refuse.so')
    with open(source, 'w') as f:
        f.write(INTERPOSER)
    subprocess.run(['cc', '-shared', '-fPIC', '-O1', '-DLIMIT=%d' % LIMIT, '-o', library, source],
                   check=True, timeout=120)
    return library


def sanitized_build():
    """Whether the programs under test carry AddressSanitizer, whose own allocator cannot be
    preloaded over and ends the program on a refused allocation instead of throwing."""
    try:
        with open(os.path.join(fx.BUILD, 'CMakeCache.txt')) as f:
            return 'ORVEL_SANITIZE:BOOL=ON' in f.read()
    except OSError:
        return False


@unittest.skipIf(sanitized_build(), 'a sanitizer build owns malloc; the plain build runs this')
class HeapOverflow(ViewerTest):
    folder_prefix = 'orvel-heap-'

    def setUp(self):
        super().setUp()
        self.interposer = build_interposer(self.dir)
        # A memo of 6 MB without a line end: every writer's line of it passes a megabyte.
        self.table = fx.write_table(os.path.join(self.dir, 'big.dbf'), [
            fx.Field('NAME', 'C', 10), fx.Field('NOTES', 'M', 10)], [['one', b'w' * (6 << 20)]])

    def test_orvel_export_reports_heap_overflow(self):
        environment = dict(os.environ, LD_PRELOAD=self.interposer)
        for kind in ('sql', 'csv', 'json'):
            with self.subTest(kind=kind):
                done = fx.run_export(kind, self.table, os.path.join(self.dir, 'out.' + kind),
                                     env=environment)
                message = done.stderr.decode(errors='replace')
                self.assertEqual(message, 'orvel-export: run-time error 203: heap overflow\n')
                self.assertEqual(done.returncode, 1)
                self.assertFalse(os.path.exists(os.path.join(self.dir, 'out.' + kind)))
        # Without the interposer the same export succeeds: the failure was the allocation's.
        done = fx.run_export('csv', self.table, os.path.join(self.dir, 'out.csv'))
        self.assertEqual(done.returncode, 0, done.stderr)

    def test_the_viewer_reports_heap_overflow_and_restores_the_terminal(self):
        pane = self.start(['big.dbf'], setup="export LD_PRELOAD='%s'" % self.interposer)
        # Wherever the viewer first needs more than a megabyte, at its start or in the
        # export, it ends there the same way.
        rows = pane.wait_for(lambda rows: any('F3 Export' in row or 'heap overflow' in row
                                              for row in rows),
                             'the record shown or the run-time error')
        if any('F3 Export' in row for row in rows):
            pane.press('F3')
            pane.wait_text('Press 1.. to select')
            pane.press('2')
            pane.wait_text('Enter filename:')
            pane.press('Enter')
        status, modes, screen = pane.ended()
        self.assertEqual(status, 203, screen)
        self.assertIn('orvel: run-time error 203: heap overflow', '\n'.join(screen))
        self.assertNotIn('bad_alloc', '\n'.join(screen))


if __name__ == '__main__':
    require_programs()
    if shutil.which('cc') is None:
        sys.exit('cc is needed to build the allocation interposer')
    unittest.main()
