"""What the viewer's terminal tests share: orvel in a tmux pane (tmux_pane.Pane)
with the screen read back as rows and looks, the bytes written to the
terminal when asked for, and the exit status and terminal modes the shell
finds after the program ended.

Not a test itself (CTest runs only *_test.py files).
"""

import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_pane import SHELL_REPORT, WAIT_SECONDS, Pane  # noqa: E402

BUILD = os.path.abspath(os.environ.get("ORVEL_BUILD_DIR", "build"))
ORVEL = os.path.join(BUILD, "orvel")
ORVEL_EXPORT = os.path.join(BUILD, "orvel-export")


def require_programs():
    for program in (ORVEL, ORVEL_EXPORT):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is not built")


class ViewerTest(unittest.TestCase):
    """A test of the viewer in tmux panes: a folder of its own for its tables (self.dir,
    named from `folder_prefix`), removed at its end, and every pane it starts closed by then."""

    folder_prefix = "orvel-viewer-"

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.folder_prefix)
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def start(self, args, **options):
        """orvel `args` in self.dir in a new pane (ViewerPane's options)."""
        pane = ViewerPane(self.dir, args, **options)
        self.addCleanup(pane.close)
        return pane


class ViewerPane(Pane):
    """orvel `args` run by sh in `cwd` inside a tmux pane of width x height,
    with the terminal type `term`, its standard output into the file `stdout`
    when given, after the shell commands `setup` (such as a ulimit). After the
    program ends, sh writes its exit status and the terminal's line modes on
    the screen and stays. With `record_output`, every byte written to the
    terminal is kept for output()."""

    def __init__(self, cwd, args, width=80, height=25, stdout=None, term="tmux-256color",
                 record_output=False, setup=""):
        quoted = " ".join("'" + a.replace("'", "'\\''") + "'" for a in args)
        redirect = f" > '{stdout}'" if stdout else ""

        def command(folder):
            # The program waits for the recording to start.
            gate = os.path.join(folder, "gate")
            wait = f"while [ ! -e '{gate}' ]; do sleep 0.01; done; " if record_output else ""
            return (f"{wait}{setup}{'; ' if setup else ''}cd '{cwd}' && "
                    f"env TERM={term} {ORVEL} {quoted}{redirect}; {SHELL_REPORT}")

        super().__init__(command, width, height)
        self.output_file = os.path.join(self.dir, "output")
        if record_output:
            self.tmux("pipe-pane", "-O", "-t", "t", f"cat > '{self.output_file}'")
            open(os.path.join(self.dir, "gate"), "w").close()

    def program(self):
        """The process id of the viewer that the pane's shell runs."""
        shell = int(self.display("#{pane_pid}"))
        with open(f"/proc/{shell}/task/{shell}/children") as f:
            return int(f.read().split()[0])

    def screen(self):
        """The screen as rows of text, trailing blanks kept."""
        return self.capture().split("\n")

    def looks(self):
        """Every cell's look as rows of (fg, bg, bold, blink), colours as
        shown; None for a cell erased at a row's end, which tmux leaves out."""
        width = int(self.display("#{pane_width}"))
        return [[cell[1:] for cell in row] + [None] * (width - len(row))
                for row in self.colours()]

    def wait_for_looks(self, predicate, what, timeout=WAIT_SECONDS):
        deadline = time.monotonic() + timeout
        while True:
            looks = self.looks()
            if predicate(looks):
                return looks
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; the screen:\n"
                                     + self.capture())
            time.sleep(0.02)

    def output(self, timeout=WAIT_SECONDS):
        """The bytes written to the terminal, once the shell has reported
        after the program's end (record_output)."""
        deadline = time.monotonic() + timeout
        while True:
            with open(self.output_file, "rb") as f:
                data = f.read()
            if b"<modes" in data:
                return data
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for the shell's report in the bytes "
                                     f"written to the terminal; they end with {data[-300:]!r}")
            time.sleep(0.02)

    def wait_for(self, predicate, what, timeout=WAIT_SECONDS):
        """Waits until `predicate` holds for the screen's rows; gives them."""
        text = super().wait_for(lambda screen: predicate(screen.split("\n")), what, timeout)
        return text.split("\n")

    def wait_text(self, text, timeout=WAIT_SECONDS):
        return self.wait_for(lambda rows: any(text in row for row in rows), repr(text), timeout)

    def wait_row(self, y, text, timeout=WAIT_SECONDS):
        """Waits until row y (1-based) starts with `text`."""
        return self.wait_for(lambda rows: len(rows) >= y and rows[y - 1].startswith(text),
                             f"row {y} to start with {text!r}", timeout)

    def info_screen_and_quit(self, first_row):
        """Once row 1 starts with `first_row`, opens the info screen (F2), closes it and
        quits with F10; gives the info screen's rows and the exit status."""
        self.wait_row(1, first_row)
        self.press("F2")
        rows = self.wait_text("Structure info")
        self.press("Escape")
        self.wait_row(3, " Deleted")
        self.press("F10")
        return rows, self.ended()[0]

    def press(self, *keys):
        """Sends keys by their tmux names. Orvel drops keys typed ahead of an
        action, so callers wait for each key's effect before the next one."""
        self.keys(*keys)
        if "Escape" in keys:
            time.sleep(0.1)  # a key right behind Esc would be read as Alt

    def type(self, text):
        self.text(text)

    def ended(self):
        """Waits for the program to end; gives its exit status, the terminal
        modes the shell found afterwards and the screen's rows."""
        status, modes, screen = super().ended()
        return status, modes, screen.split("\n")
