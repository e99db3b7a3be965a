"""What the viewer's terminal tests share: orvel running in a tmux pane of
fixed size on a private tmux server, keys sent one at a time, the screen read
back as text and colours, and the exit status and terminal modes the shell
finds after the program ended.

Not a test itself (CTest runs only *_test.py files).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from terminal_test import parse_colours  # noqa: E402  (the SGR reader of the console's test)

BUILD = os.path.abspath(os.environ.get("ORVEL_BUILD_DIR", "build"))
ORVEL = os.path.join(BUILD, "orvel")
ORVEL_EXPORT = os.path.join(BUILD, "orvel-export")


def require_programs():
    for program in (ORVEL, ORVEL_EXPORT):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is not built")


class ViewerPane:
    """orvel `args` run by sh in `cwd` inside a tmux pane of width x height,
    with the terminal type `term`, its standard output into the file `stdout`
    when given. After the program ends, sh writes its exit status and the
    terminal's line modes on the screen and stays. With `record_output`,
    every byte written to the terminal is kept for output()."""

    def __init__(self, cwd, args, width=80, height=25, stdout=None, term="tmux-256color",
                 record_output=False):
        self.dir = tempfile.mkdtemp(prefix="orvel-viewer-")
        self.socket = os.path.join(self.dir, "tmux.sock")
        self.env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        quoted = " ".join("'" + a.replace("'", "'\\''") + "'" for a in args)
        redirect = f" > '{stdout}'" if stdout else ""
        # The program waits for the recording to start.
        gate = os.path.join(self.dir, "gate")
        wait = f"while [ ! -e '{gate}' ]; do sleep 0.01; done; " if record_output else ""
        command = (f"{wait}cd '{cwd}' && env TERM={term} {ORVEL} {quoted}{redirect}; "
                   "echo \"status $?\"; "
                   "stty -a | tr ';' '\\n' | tr -s ' ' '\\n' | "
                   "grep -E '^-?(icanon|echo|opost)$' | tr '\\n' ' '; echo '<modes'; "
                   "exec sleep 120")
        self.tmux("new-session", "-d", "-s", "t", "-x", str(width), "-y", str(height),
                  "-e", "LANG=C.UTF-8", command)
        self.output_file = os.path.join(self.dir, "output")
        if record_output:
            self.tmux("pipe-pane", "-O", "-t", "t", f"cat > '{self.output_file}'")
            open(gate, "w").close()

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *args],
                              env=self.env, capture_output=True, text=True,
                              check=True).stdout

    def screen(self):
        """The screen as rows of text, trailing blanks kept."""
        return self.tmux("capture-pane", "-p", "-N", "-t", "t").split("\n")

    def colours(self):
        """Every cell as (character, fg, bg, bold, blink) with PC colour numbers."""
        return parse_colours(self.tmux("capture-pane", "-p", "-e", "-N", "-t", "t"))

    def looks(self):
        """Every cell's look as rows of (fg, bg, bold, blink), colours as
        shown; None for a cell erased at a row's end, which tmux leaves out."""
        width = int(self.display("#{pane_width}"))
        return [[cell[1:] for cell in row] + [None] * (width - len(row))
                for row in self.colours()]

    def wait_for_looks(self, predicate, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            looks = self.looks()
            if predicate(looks):
                return looks
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}")
            time.sleep(0.02)

    def output(self, timeout=10.0):
        """The bytes written to the terminal, once the shell has reported
        after the program's end (record_output)."""
        deadline = time.monotonic() + timeout
        while True:
            with open(self.output_file, "rb") as f:
                data = f.read()
            if b"<modes" in data or time.monotonic() > deadline:
                return data
            time.sleep(0.02)

    def attribute(self, x, y):
        """The PC attribute byte of the cell at column x, row y (1-based),
        bit 7 a bright background."""
        _, fg, bg, _, _ = self.colours()[y - 1][x - 1]
        return bg << 4 | fg

    def display(self, fmt):
        return self.tmux("display", "-p", "-t", "t", fmt).strip()

    def wait_for(self, predicate, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        rows = []
        while time.monotonic() < deadline:
            rows = self.screen()
            if predicate(rows):
                return rows
            time.sleep(0.02)
        raise AssertionError(f"timed out waiting for {what}; the screen:\n" + "\n".join(rows))

    def wait_text(self, text, timeout=10.0):
        return self.wait_for(lambda rows: any(text in row for row in rows), repr(text), timeout)

    def wait_row(self, y, text, timeout=10.0):
        """Waits until row y (1-based) starts with `text`."""
        return self.wait_for(lambda rows: len(rows) >= y and rows[y - 1].startswith(text),
                             f"row {y} to start with {text!r}", timeout)

    def press(self, *keys):
        """Sends keys by their tmux names. Orvel drops keys typed ahead of an
        action, so callers wait for each key's effect before the next one."""
        self.tmux("send-keys", "-t", "t", *keys)
        if "Escape" in keys:
            time.sleep(0.1)  # a key right behind Esc would be read as Alt

    def type(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def ended(self):
        """Waits for the program to end; gives its exit status and the
        terminal modes the shell found afterwards."""
        rows = self.wait_text("<modes")
        text = "\n".join(rows)
        status = int(re.search(r"status (\d+)", text).group(1))
        modes = re.search(r"((?:-?\w+ )*)<modes", text).group(1).split()
        return status, modes, rows

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=self.env,
                       capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)
