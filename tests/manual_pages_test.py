"""The manual pages doc/orvel.1 and doc/orvel-export.1: clean for mandoc's linter (every level,
style included, with the cross references resolved) and for groff's warnings through man, and
in step with the programs and the README: every option that --help lists is described, every
format of orvel-export's usage line has its entry, every key that orvel --help lists for a view
(from the view's key table) is described in that view's section, and the table of run-time
errors and exit statuses is the README's."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(os.environ.get('ORVEL_BUILD_DIR', os.path.join(REPO, 'build')))
PROGRAMS = ('orvel', 'orvel-export')


def page_path(program):
    return os.path.join(REPO, 'doc', program + '.1')


def page_text(program):
    with open(page_path(program)) as f:
        return f.read()


def help_text(program):
    done = subprocess.run([os.path.join(BUILD, program), '--help'], capture_output=True,
                          text=True, stdin=subprocess.DEVNULL, timeout=60)
    assert done.returncode == 0, done
    return done.stdout


# The section of doc/orvel.1 that describes the keys of each view that orvel --help lists.
VIEW_SECTIONS = {
    'Keys on the browse screen': 'The browse screen',
    'Keys in the list view': 'The list view',
    'Keys in the window of every value in full': 'Every value in full',
    'Keys on the info screen': 'The info screen',
    'Keys in the list of tables': 'The list of tables',
}
# The help lines' names of keys as the manual page names them.
KEY_NAMES = {'Pos1': 'Home', 'PgDown': 'PgDn', '\u2191': 'Up', '\u2193': 'Down',
             '\u2190': 'Left', '\u2192': 'Right'}
KEY_TOKEN = re.compile(r'^(F\d+|Pos1|End|PgUp|PgDown|Enter|Esc|Tab|Sh-\S+|[\u2190-\u2193]+)$')


def help_keys(line):
    """The keys a help line of orvel --help names, as the manual page names them."""
    keys = []
    for token in line.split():
        if not KEY_TOKEN.match(token):
            break
        if token.startswith('Sh-'):
            keys.append('Shift-' + token[3:])
        elif token[0] in '\u2190\u2191\u2192\u2193':
            keys.extend(KEY_NAMES[arrow] for arrow in token)
        else:
            keys.append(KEY_NAMES.get(token, token))
    return keys


def view_keys():
    """Each view's title in orvel --help and the keys listed below it."""
    views = {}
    for block in help_text('orvel').split('\n\n'):
        title, *lines = block.splitlines()
        if title.startswith('Keys '):
            views[title.split(' (')[0].rstrip(':')] = [key for line in lines
                                                        for key in help_keys(line)]
    return views


def page_keys(section):
    """The names that follow a Cm macro in the section `section` of doc/orvel.1."""
    text = re.split(r'\n\.S[sh] ', page_text('orvel').split('\n.Ss ' + section + '\n')[1])[0]
    return {name for match in re.findall(r'\bCm ([^\n]*)', text) for name in match.split()}


class ManualPages(unittest.TestCase):

    def test_mandoc_lint_finds_nothing(self):
        tree = tempfile.mkdtemp(prefix='orvel-man-')
        self.addCleanup(shutil.rmtree, tree, True)
        os.mkdir(os.path.join(tree, 'man1'))
        for program in PROGRAMS:
            shutil.copy(page_path(program), os.path.join(tree, 'man1'))
        # The database lets the linter resolve each page's reference to the other.
        subprocess.run(['makewhatis', tree], check=True)
        done = subprocess.run(['mandoc', '-T', 'lint', '-W', 'style', '-M', tree,
                               *[page_path(p) for p in PROGRAMS]],
                              capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout + done.stderr), (0, ''))

    def test_man_shows_them_without_warnings(self):
        env = dict(os.environ, MANWIDTH='80', LC_ALL='C.UTF-8')
        for program in PROGRAMS:
            with self.subTest(program=program):
                done = subprocess.run(['man', '--warnings', '-E', 'UTF-8', '-l',
                                       page_path(program)],
                                      capture_output=True, text=True, env=env, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, ''))
                for section in ('NAME', 'SYNOPSIS', 'DESCRIPTION', 'OPTIONS', 'FILES',
                                'EXIT STATUS', 'EXAMPLES'):
                    self.assertIn('\n' + section + '\n', done.stdout)

    def test_every_option_of_help_is_described(self):
        for program in PROGRAMS:
            described = {'-' + flag.replace('\\-', '-')
                         for flag in re.findall(r'^\.It Fl (\S+)', page_text(program), re.M)}
            options = re.findall(r'^\s+(-[-\w]+)', help_text(program), re.M)
            self.assertTrue(options)
            for option in options:
                with self.subTest(program=program, option=option):
                    self.assertIn(option, described)

    def test_every_key_of_each_view_is_described(self):
        views = view_keys()
        self.assertEqual(set(views), set(VIEW_SECTIONS))
        for view, keys in views.items():
            described = page_keys(VIEW_SECTIONS[view])
            self.assertGreater(len(keys), 7, view)
            for key in keys:
                with self.subTest(view=view, key=key):
                    self.assertIn(key, described)

    def test_every_format_of_the_usage_line_has_its_entry(self):
        usage = help_text('orvel-export').splitlines()[0]
        formats = re.search(r' (\w+(?:\|\w+)+) ', usage).group(1).split('|')
        entries = re.findall(r'^\.It Cm (\w+)$', page_text('orvel-export'), re.M)
        self.assertEqual(entries, formats)

    def test_the_exit_status_table_is_the_readmes(self):
        with open(os.path.join(REPO, 'README.md')) as f:
            readme = set(re.findall(r'^\| (\d+) \| [^|]+ \| (\d+) \|$', f.read(), re.M))
        page = set(re.findall(r'^\.It (\d+) Ta (\d+) Ta ', page_text('orvel'), re.M))
        self.assertGreater(len(readme), 10)
        self.assertEqual(page, readme)


if __name__ == '__main__':
    unittest.main()
