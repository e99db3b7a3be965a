"""What the terminal tests share: a program in a tmux pane of fixed size on a
private tmux server, keys sent with send-keys, the screen read back with
capture-pane as text and (with -e) as colours, and the report the shell
writes after the program ended: its exit status and the terminal's line
modes.

Not a test itself (CTest runs only *_test.py files).
"""

import os
import re
import shutil
import subprocess
import tempfile
import time

# The glyphs of bytes 0x00 to 0x1F and 0x7F; Python's own cp437 codec gives
# the rest.
LOW_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(byte):
    if byte < 0x20:
        return LOW_GLYPHS[byte]
    if byte == 0x7F:
        return "⌂"
    return bytes([byte]).decode("cp437")


# curses colour number (SGR 30-37) -> PC colour number.
CURSES_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]


def parse_colours(capture):
    """Cells of a `capture-pane -p -e -N` as rows of (character, fg, bg, bold,
    blink), with PC colour numbers (bright colours 8 to 15) as the cell shows
    them: reverse video swaps the two."""
    rows = []
    fg, bg, bold, blink, reverse = 7, 0, False, False, False
    for line in capture.split("\n"):
        row = []
        i = 0
        while i < len(line):
            m = re.match(r"\x1b\[([0-9;]*)m", line[i:])
            if m:
                codes = [int(c) if c else 0 for c in m.group(1).split(";")]
                j = 0
                while j < len(codes):
                    c = codes[j]
                    if c == 0:
                        fg, bg, bold, blink, reverse = 7, 0, False, False, False
                    elif c == 1:
                        bold = True
                    elif c == 22:
                        bold = False
                    elif c == 5:
                        blink = True
                    elif c == 25:
                        blink = False
                    elif c == 7:
                        reverse = True
                    elif c == 27:
                        reverse = False
                    elif 30 <= c <= 37:
                        fg = CURSES_TO_PC[c - 30]
                    elif c == 39:
                        fg = 7
                    elif 40 <= c <= 47:
                        bg = CURSES_TO_PC[c - 40]
                    elif c == 49:
                        bg = 0
                    elif 90 <= c <= 97:
                        fg = CURSES_TO_PC[c - 90] + 8
                    elif 100 <= c <= 107:
                        bg = CURSES_TO_PC[c - 100] + 8
                    elif c in (38, 48) and j + 2 < len(codes) and codes[j + 1] == 5:
                        n = codes[j + 2]
                        value = CURSES_TO_PC[n] if n < 8 else CURSES_TO_PC[n - 8] + 8
                        if c == 38:
                            fg = value
                        else:
                            bg = value
                        j += 2
                    j += 1
                i += m.end()
                continue
            row.append((line[i], *((bg, fg) if reverse else (fg, bg)), bold, blink))
            i += 1
        rows.append(row)
    return rows


# How long a test waits for a state of the screen, a file or a program's end:
# generous, so that a machine busy with other builds is slow, not wrong. A
# state that comes is seen at once; only a failure waits this long.
WAIT_SECONDS = 60.0

# Appended to a pane's command: after the program, sh writes its exit status
# and the terminal's line modes on the screen and stays.
SHELL_REPORT = ("echo \"status $?\"; "
                "stty -a | tr ';' '\\n' | tr -s ' ' '\\n' | "
                "grep -E '^-?(icanon|echo|opost)$' | tr '\\n' ' '; echo '<modes'; "
                "exec sleep 120")


class Pane:
    """One tmux server of our own with one session running `command` in sh,
    LANG=C.UTF-8 unless `env` gives the session's environment. `command` may
    be a function that makes the command from the pane's own folder."""

    def __init__(self, command, width=80, height=25, env=None):
        self.dir = tempfile.mkdtemp(prefix="orvel-term-")
        if callable(command):
            command = command(self.dir)
        self.socket = os.path.join(self.dir, "tmux.sock")
        self.tmux_env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        session_env = ["-e", "LANG=C.UTF-8"] if env is None else []
        for key, value in (env or {}).items():
            session_env += ["-e", f"{key}={value}"]
        self.tmux("new-session", "-d", "-s", "t", "-x", str(width), "-y", str(height),
                  *session_env, command)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *args],
                              env=self.tmux_env, capture_output=True, text=True,
                              check=True).stdout

    def capture(self, colours=False):
        """The screen as one text, rows ended by newlines, trailing blanks kept."""
        return self.tmux("capture-pane", "-p", "-N", *(["-e"] if colours else []), "-t", "t")

    def colours(self):
        """Every cell as (character, fg, bg, bold, blink) with PC colour numbers."""
        return parse_colours(self.capture(colours=True))

    def attribute(self, x, y):
        """The PC attribute byte of the cell at column x, row y (1-based),
        bit 7 a bright background."""
        _, fg, bg, _, _ = self.colours()[y - 1][x - 1]
        return bg << 4 | fg

    def display(self, fmt):
        return self.tmux("display", "-p", "-t", "t", fmt).strip()

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def text(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)

    def wait_for(self, predicate, what, timeout=WAIT_SECONDS):
        """Waits until `predicate` holds for the captured screen text."""
        deadline = time.monotonic() + timeout
        screen = ""
        while time.monotonic() < deadline:
            screen = self.capture()
            if predicate(screen):
                settled = self.settled(screen, min(deadline, time.monotonic() + 0.5))
                if predicate(settled):
                    return settled
                screen = settled
            time.sleep(0.02)
        raise AssertionError(f"timed out waiting for {what}; the screen:\n{screen}")

    def settled(self, screen, deadline):
        """The screen once two captures a moment apart agree: a program draws
        a screen in several writes (the top bar before the page), and a slow
        build can be caught between them. A screen that keeps changing (a
        running count) is taken as it stands at `deadline`."""
        while time.monotonic() < deadline:
            time.sleep(0.06)
            again = self.capture()
            if again == screen:
                return screen
            screen = again
        return screen

    def wait_text(self, text, timeout=WAIT_SECONDS):
        return self.wait_for(lambda s: text in s, repr(text), timeout)

    def ended(self):
        """Waits for the shell's report (SHELL_REPORT); gives the program's exit
        status, the terminal modes the shell found and the screen text."""
        screen = Pane.wait_for(self, lambda s: "<modes" in s, "the shell's report", WAIT_SECONDS)
        # The report is read with wrapped rows joined: a line the shell wrote before it (such
        # as its note on a killed program) may leave "status 137" split over two rows.
        report = self.tmux("capture-pane", "-p", "-J", "-t", "t")
        status = int(re.search(r"status (\d+)", report).group(1))
        modes = re.search(r"((?:-?\w+ )*)<modes", report).group(1).split()
        return status, modes, screen

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], env=self.tmux_env,
                       capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)
