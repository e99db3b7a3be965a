"""Orvel as a user installs it: `make install DESTDIR=... PREFIX=/usr` puts the programs, their
manual pages and the README where a terminal tool's files belong and nothing else; man shows
the installed pages without warnings; the installed programs answer --help and --version on
standard output with the version that CMakeLists.txt defines; a table named like an option is
still a table; `make uninstall` takes every file away again.

The install uses the build folder under test (ORVEL_BUILD_DIR), so no second build is made."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(os.environ.get('ORVEL_BUILD_DIR', os.path.join(REPO, 'build')))

INSTALLED_FILES = [
    'usr/bin/orvel',
    'usr/bin/orvel-export',
    'usr/share/doc/orvel/README.md',
    'usr/share/man/man1/orvel-export.1',
    'usr/share/man/man1/orvel.1',
]


def project_version():
    with open(os.path.join(REPO, 'CMakeLists.txt')) as f:
        return re.search(r'project\(Orvel VERSION ([0-9.]+)', f.read()).group(1)


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, _, names in os.walk(folder) for name in names)


def make(*arguments):
    return subprocess.run(['make', '--no-print-directory', '-C', REPO, *arguments,
                           'INSTALL_BUILD=' + BUILD], capture_output=True, text=True,
                          timeout=600)


class Install(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix='orvel-install-')
        cls.stage = os.path.join(cls.folder, 'stage')
        done = make('install', 'DESTDIR=' + cls.stage, 'PREFIX=/usr')
        if done.returncode != 0:
            shutil.rmtree(cls.folder, True)
            raise AssertionError('make install failed:\n' + done.stdout + done.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, True)

    def run_installed(self, program, *arguments, cwd=None):
        """Runs an installed program in a session of its own: no terminal to take over."""
        env = {k: v for k, v in os.environ.items() if k not in ('TERM', 'TMUX')}
        return subprocess.run(['setsid', os.path.join(self.stage, 'usr/bin', program), *arguments],
                              capture_output=True, text=True, cwd=cwd, env=env,
                              stdin=subprocess.DEVNULL, timeout=60)

    def test_1_the_tree_holds_the_listed_files_and_nothing_else(self):
        self.assertEqual(files_below(self.stage), INSTALLED_FILES)
        for program in ('orvel', 'orvel-export'):
            self.assertTrue(os.access(os.path.join(self.stage, 'usr/bin', program), os.X_OK))
        with open(os.path.join(REPO, 'README.md'), 'rb') as f, \
                open(os.path.join(self.stage, 'usr/share/doc/orvel/README.md'), 'rb') as g:
            self.assertEqual(f.read(), g.read())

    def test_2_man_shows_both_installed_pages_without_warnings(self):
        env = dict(os.environ, MANWIDTH='80', LC_ALL='C.UTF-8')
        for program in ('orvel', 'orvel-export'):
            with self.subTest(program=program):
                page = os.path.join(self.stage, 'usr/share/man/man1', program + '.1')
                done = subprocess.run(['man', '--warnings', '-E', 'UTF-8', '-l', page],
                                      capture_output=True, text=True, env=env, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, ''))
                self.assertIn('NAME', done.stdout)
                self.assertIn(program + ' \u2014 ', done.stdout)

    def test_3_version_and_help_of_both_programs(self):
        version = project_version()
        for program in ('orvel', 'orvel-export'):
            with self.subTest(program=program, option='--version'):
                done = self.run_installed(program, '--version')
                self.assertEqual((done.returncode, done.stderr), (0, ''))
                self.assertEqual(done.stdout, '%s (Orvel) %s\n' % (program, version))
            with self.subTest(program=program, option='--help'):
                done = self.run_installed(program, '--help')
                self.assertEqual((done.returncode, done.stderr), (0, ''))
                self.assertTrue(done.stdout.startswith('Usage: %s ' % program), done.stdout)
                for word in ('--help', '--version'):
                    self.assertIn(word, done.stdout)
                self.assertTrue(all(len(line) <= 80 for line in done.stdout.splitlines()))

    def test_4_a_file_named_like_the_option_is_a_table_for_the_viewer(self):
        # Without a terminal the viewer can open no table: it says so and exits 1, where the
        # option would have printed its answer and exited 0.
        with tempfile.TemporaryDirectory() as cwd:
            for option in ('--help', '--version'):
                with self.subTest(option=option):
                    open(os.path.join(cwd, option), 'wb').close()
                    done = self.run_installed('orvel', option, cwd=cwd)
                    self.assertEqual(done.returncode, 1)
                    self.assertEqual(done.stdout, '')
                    self.assertTrue(done.stderr.startswith('orvel: '), done.stderr)
                    self.assertNotIn('Usage', done.stderr)
                    os.remove(os.path.join(cwd, option))

    def test_5_uninstall_removes_every_file(self):
        stage = os.path.join(self.folder, 'again')
        self.assertEqual(make('install', 'DESTDIR=' + stage, 'PREFIX=/opt/o').returncode, 0)
        self.assertEqual(files_below(stage), [f.replace('usr/', 'opt/o/', 1)
                                              for f in INSTALLED_FILES])
        done = make('uninstall', 'DESTDIR=' + stage)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(files_below(stage), [])
        self.assertFalse(os.path.exists(os.path.join(stage, 'opt/o/share/doc/orvel')))


if __name__ == '__main__':
    unittest.main()
