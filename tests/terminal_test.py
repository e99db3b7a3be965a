"""The terminal console end to end: orvel-keytest runs in a tmux pane of fixed
size on a private tmux server; the test types keys with send-keys and reads
the screen back with capture-pane (characters, and with -e their colours).

Checked: every code page 437 glyph, all 256 attributes, the codes of every
key the viewer uses, KeyWaiting, the cursor, the bell, standard output kept
free, the terminal given back sane on each way out (quit, error, uncaught
exception, SIGTERM, SIGHUP), refusals (too small, no terminal), resizing,
and an environment without a UTF-8 locale.
"""

import fcntl
import os
import pty
import re
import select
import struct
import termios
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_pane import SHELL_REPORT, WAIT_SECONDS, Pane, glyph, parse_colours  # noqa: E402

BUILD = os.environ.get("ORVEL_BUILD_DIR", "build")
KEYTEST = os.path.abspath(os.path.join(BUILD, "orvel-keytest"))


def keytest_command(pane_dir, term="tmux-256color", args="", environment=""):
    """sh runs the keytest with standard input empty, its standard output in a
    file and its pid noted, then reports its exit status and the terminal
    modes, and stays."""
    out = os.path.join(pane_dir, "out.txt")
    pid = os.path.join(pane_dir, "pid")
    inner = f"echo $$ > {pid}; exec {KEYTEST} {args} > {out} < /dev/null"
    return f"env {environment} TERM={term} sh -c '{inner}'; {SHELL_REPORT}"


class KeytestPane(Pane):
    def __init__(self, term="tmux-256color", width=80, height=25, args="", env=None,
                 environment=""):
        dir_for_command = tempfile.mkdtemp(prefix="orvel-keytest-")
        super().__init__(keytest_command(dir_for_command, term, args, environment),
                         width, height, env)
        self.files = dir_for_command

    def ready(self):
        return self.wait_text("keys: 0")

    def pid(self):
        with open(os.path.join(self.files, "pid")) as f:
            return int(f.read())

    def stdout(self):
        with open(os.path.join(self.files, "out.txt")) as f:
            return f.read()

    def count(self):
        m = re.search(r"keys: (\d+)", self.capture())
        return int(m.group(1)) if m else -1

    def press(self, *keys, literal=None):
        """Sends one key and gives the codes the program reported for it."""
        before = self.count()
        if literal is not None:
            self.text(literal)
        else:
            self.keys(*keys)
        screen = self.wait_for(lambda s: f"keys: {before + 1} " in s,
                               f"key {keys or literal!r} to arrive")
        return re.search(r"last: ([0-9A-F ]+?)\s\s", screen + "  ").group(1).strip()

    def close(self):
        # Quit before the server goes: a sanitizer build checking for leaks
        # while its session is torn down around it can hang.
        try:
            if "<modes" not in self.capture():
                self.keys("C-x")
                self.wait_text("<modes", timeout=10)
        except (AssertionError, subprocess.CalledProcessError):
            pass
        super().close()
        shutil.rmtree(self.files, ignore_errors=True)


# Each key the viewer and its line editor use: send-keys arguments (or a
# literal text) and the bytes GetKey gives.
KEY_TABLE = [
    (["F1"], "00 3B"), (["F2"], "00 3C"), (["F3"], "00 3D"), (["F4"], "00 3E"),
    (["F5"], "00 3F"), (["F7"], "00 41"), (["F8"], "00 42"), (["F10"], "00 44"),
    (["S-F7"], "00 5A"), (["BTab"], "00 0F"),
    (["Home"], "00 47"), (["Up"], "00 48"), (["PgUp"], "00 49"), (["Left"], "00 4B"),
    (["Right"], "00 4D"), (["End"], "00 4F"), (["Down"], "00 50"), (["PgDn"], "00 51"),
    (["IC"], "00 52"), (["DC"], "00 53"),
    (["C-Left"], "00 73"), (["C-Right"], "00 74"),
    (["M-BSpace"], "00 0E"), (["M-y"], "00 15"), (["M-p"], "00 19"), (["M-s"], "00 1F"),
    (["M-c"], "00 2E"), (["M-S"], "00 1F"),
    (["BSpace"], "08"), (["Tab"], "09"), (["C-j"], "0A"), (["Enter"], "0D"),
    (["C-t"], "14"), (["Escape"], "1B"), (["C-c"], "03"),
]
TEXT_TABLE = [("1", "31"), ("2", "32"), (" ", "20"), ("a", "61"), ("Z", "5A"), ("~", "7E"),
              ("ä", "84"), ("Ä", "8E"), ("ß", "E1"), ("é", "82"), ("ÿ", "98")]


class TerminalTest(unittest.TestCase):
    def pane(self, **kwargs):
        pane = KeytestPane(**kwargs)
        self.addCleanup(pane.close)
        return pane

    def test_glyphs_of_every_byte(self):
        pane = self.pane()
        screen = pane.ready().split("\n")
        for r in range(16):
            expected = " ".join(glyph(16 * r + c) for c in range(16))
            self.assertEqual(screen[2 + r][2:33], expected, f"glyph row {r:X}x")
        # The window's double-line frame and centred title.
        self.assertEqual(screen[3][57:76], "╔════[ Keys ]═════╗")
        self.assertEqual(screen[9][57:76], "╚═════════════════╝")

    def sixteen_colour_terminfo(self):
        """A terminal type of 16 colours with only 256 colour pairs (as
        xterm-16color has), compiled into a directory of its own; gives the
        environment setting that makes it findable."""
        directory = tempfile.mkdtemp(prefix="orvel-terminfo-")
        self.addCleanup(shutil.rmtree, directory, True)
        source = os.path.join(directory, "orvel-16color.src")
        with open(source, "w") as f:
            f.write("orvel-16color|16 colours in 256 pairs,\n"
                    "\tcolors#16, pairs#256, use=tmux-256color,\n")
        subprocess.run(["tic", "-x", "-o", directory, source], check=True)
        return f"TERMINFO={directory}"

    def test_colours_of_every_attribute_and_the_shadow(self):
        for term, environment in [("tmux-256color", ""),
                                  ("orvel-16color", self.sixteen_colour_terminfo())]:
            with self.subTest(term=term):
                self.check_colours_of_every_attribute(term, environment)

    def check_colours_of_every_attribute(self, term, environment):
        pane = self.pane(term=term, environment=environment)
        pane.ready()
        cells = parse_colours(pane.capture(colours=True))
        for background in range(16):
            for foreground in range(16):
                char, fg, bg, _, blink = cells[2 + background][36 + foreground]
                self.assertEqual((char, fg, bg, blink), ("X", foreground, background, False),
                                 f"attribute {16 * background + foreground:02X} under {term}")
        self.assertEqual(cells[0][2][1:3], (14, 9))   # 0x9E: yellow on light blue
        self.assertEqual(cells[4][59][1:3], (14, 5))  # highlighted "C" in 0x5E
        # Shadow: the row under the frame and the column right of it, in 0x07.
        self.assertEqual(cells[10][60][1:3], (7, 0))
        self.assertEqual(cells[6][76][1:3], (7, 0))
        self.assertEqual(cells[5][75][1:3], (15, 5))  # frame, 0x5F

    def test_eight_colour_terminal_gets_the_nearest_colours(self):
        pane = self.pane(term="xterm")
        pane.ready()
        cells = parse_colours(pane.capture(colours=True))
        # A bright text is bold; a bright background turns to reverse video.
        for attribute in (0x07, 0x1F, 0x4E, 0x5E, 0x9F, 0xF0, 0x8F):
            text, ground = attribute & 7, (attribute >> 4) & 7
            expected = (ground, text) if attribute & 0x80 else (text, ground)
            char, fg, bg, bold, _ = cells[2 + (attribute >> 4)][36 + (attribute & 15)]
            self.assertEqual((char, fg, bg, bold), ("X", *expected, attribute & 8 != 0),
                             f"attribute {attribute:02X}")

    def test_bright_backgrounds_stay_apart_with_8_colours_or_none(self):
        # Each attribute with a bright background differs from the same one
        # with the dark background; with 8 colours, save where the text has
        # the background's colour (unreadable either way).
        for term in ("xterm", "screen", "linux", "vt100"):
            with self.subTest(term=term):
                pane = self.pane(term=term)
                pane.ready()
                cells = parse_colours(pane.capture(colours=True))
                for background in range(8):
                    for foreground in range(16):
                        if term != "vt100" and foreground & 7 == background:
                            continue
                        dark = cells[2 + background][36 + foreground][1:4]
                        bright = cells[10 + background][36 + foreground][1:4]
                        attribute = 16 * background + foreground
                        self.assertNotEqual(dark, bright, f"{attribute:02X} and "
                                            f"{attribute | 0x80:02X} under {term}")

    def test_bit_7_blinks_until_bright_backgrounds_are_chosen(self):
        pane = self.pane(args="--blink")
        pane.ready()
        cells = parse_colours(pane.capture(colours=True))
        for attribute, blinking in [(0x9F, True), (0xF0, True), (0x1F, False), (0x70, False)]:
            char, fg, bg, _, blink = cells[2 + (attribute >> 4)][36 + (attribute & 15)]
            self.assertEqual((char, fg, bg, blink),
                             ("X", attribute & 15, (attribute >> 4) & 7, blinking),
                             f"attribute {attribute:02X}")

    def test_every_key_arrives_as_its_code(self):
        # linux and ansi describe keys that tmux does not send: the keys as
        # xterm-like terminals send them must arrive all the same.
        for term in ("tmux-256color", "screen-256color", "xterm-256color", "linux", "ansi"):
            with self.subTest(term=term):
                pane = self.pane(term=term)
                pane.ready()
                for keys, code in KEY_TABLE:
                    self.assertEqual(pane.press(*keys), code, f"{keys} under {term}")
                    if keys == ["Escape"]:
                        time.sleep(0.1)  # lest the next key read as Alt with it
                for text, code in TEXT_TABLE:
                    self.assertEqual(pane.press(literal=text), code, f"{text!r} under {term}")
                # A character code page 437 lacks is no key: the next one comes through.
                pane.text("€")
                self.assertEqual(pane.press(literal="q"), "71")
                pane.keys("C-x")
                self.assertEqual(pane.ended()[0], 0)

    def test_key_waiting_consumes_nothing(self):
        pane = self.pane()
        pane.ready()
        pane.text("wz")  # z arrives while w's action pauses
        screen = pane.wait_text("keys: 2 ")
        # Both questions saw z waiting, and GetKey still read it afterwards.
        self.assertIn("last: 7A", screen)
        self.assertIn("waiting: yes yes", screen)
        pane.text("w")
        self.assertIn("waiting: no no", pane.wait_text("keys: 3 "))

    def test_cursor_shown_hidden_and_bell(self):
        pane = self.pane()
        pane.ready()
        self.assertEqual(pane.display("#{cursor_flag}"), "0")
        pane.press(literal="s")
        self.assertEqual(pane.display("#{cursor_flag} #{cursor_x} #{cursor_y}"), "1 59 6")
        pane.press(literal="h")
        self.assertEqual(pane.display("#{cursor_flag}"), "0")
        self.assertEqual(pane.display("#{window_bell_flag}"), "0")
        pane.press(literal="b")
        self.assertEqual(pane.display("#{window_bell_flag}"), "1")

    def test_cursor_shape_sequences(self):
        # tmux does not report the cursor's shape: read what the program
        # writes to a terminal of its own instead.
        pid, master = pty.fork()
        if pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            os.execve(KEYTEST, [KEYTEST], {"TERM": "tmux-256color", "LANG": "C.UTF-8"})
        self.addCleanup(os.close, master)
        output = b""

        def read_until(wanted):
            nonlocal output
            deadline = time.monotonic() + 5
            while wanted not in output:
                self.assertLess(time.monotonic(), deadline, f"no {wanted!r} in {output[-300:]!r}")
                if select.select([master], [], [], 0.1)[0]:
                    output += os.read(master, 65536)
            found = output
            output = b""
            return found

        read_until(b"keys: 0")
        for key, shape in [(b"o", b"\x1b[2 q"), (b"s", b"\x1b[4 q")]:
            os.write(master, key)
            read_until(shape)  # underline for insert, block for overwrite
        os.write(master, b"\x18")
        read_until(b"\x1b[0 q")  # the terminal's own shape back at the end
        self.assertEqual(os.waitpid(pid, 0)[1], 0)

    def test_quit_leaves_a_sane_terminal_and_standard_output_free(self):
        pane = self.pane()
        pane.ready()
        pane.press(literal="a")
        pane.keys("C-x")
        status, modes, _ = pane.ended()
        self.assertEqual(status, 0)
        self.assertEqual(sorted(modes), ["echo", "icanon", "opost"])
        self.assertEqual(pane.display("#{alternate_on} #{cursor_flag}"), "0 1")
        self.assertEqual(pane.stdout(), "orvel-keytest: 2 keys\n")

    def test_every_other_way_out_restores_the_terminal(self):
        cases = [("error", "e", 2), ("uncaught exception", "u", 134),
                 ("SIGTERM", 15, 143), ("SIGHUP", 1, 129)]
        for name, action, expected in cases:
            with self.subTest(name):
                pane = self.pane()
                pane.ready()
                if isinstance(action, str):
                    pane.text(action)
                else:
                    os.kill(pane.pid(), action)
                status, modes, screen = pane.ended()
                self.assertEqual(status, expected)
                self.assertEqual(sorted(modes), ["echo", "icanon", "opost"])
                self.assertEqual(pane.display("#{alternate_on} #{cursor_flag}"), "0 1")
                if name == "error":  # the message comes after the screen is restored
                    self.assertIn("orvel-keytest: stopped on request", screen)

    def test_terminal_going_away_ends_the_program(self):
        # The session's shell ignores SIGHUP so that it can note the status.
        # With SIGHUP blocked the program learns of the loss only from its
        # failing reads; either way it must end with 129, not spin.
        block_hangup = ("/usr/bin/python3 -c 'import os, signal, sys; "
                        "signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGHUP}); "
                        "os.execv(sys.argv[1], sys.argv[1:])'")
        for name, launcher in [("session killed", ""), ("SIGHUP blocked", block_hangup)]:
            with self.subTest(name):
                files = tempfile.mkdtemp(prefix="orvel-gone-")
                self.addCleanup(shutil.rmtree, files, True)
                status_file = os.path.join(files, "status")
                pane = Pane(f"trap '' HUP; env TERM=tmux-256color {launcher} {KEYTEST} "
                            f"> /dev/null; echo $? > {status_file}")
                self.addCleanup(pane.close)
                pane.wait_text("keys: 0")
                pane.tmux("kill-server")
                # sh writes the status once the program has ended: wait for the whole line.
                deadline = time.monotonic() + WAIT_SECONDS
                written = ""
                while not written.endswith("\n"):
                    if time.monotonic() > deadline:
                        self.fail(f"timed out waiting for the exit status in {status_file}; "
                                  f"it holds {written!r}")
                    time.sleep(0.02)
                    if os.path.exists(status_file):
                        with open(status_file) as f:
                            written = f.read()
                self.assertEqual(written.strip(), "129")

    def test_refusals_at_start(self):
        cases = [(79, 25, "the terminal has 79 columns and 25 rows"),
                 (80, 23, "the terminal has 80 columns and 23 rows")]
        for width, height, message in cases:
            with self.subTest(f"{width}x{height}"):
                pane = self.pane(width=width, height=height)
                status, _, screen = pane.ended()
                self.assertEqual(status, 1)
                self.assertIn(message, screen)
        for term, message in [("no-such-terminal", 'unknown terminal type "no-such-terminal"'),
                              ("dumb", 'the terminal type "dumb" cannot place the cursor')]:
            with self.subTest(term):
                pane = self.pane(term=term)
                status, modes, screen = pane.ended()
                self.assertEqual(status, 1)
                self.assertIn(message, screen)
                self.assertEqual(sorted(modes), ["echo", "icanon", "opost"])
        with self.subTest("no controlling terminal"):
            run = subprocess.run(["setsid", KEYTEST], stdin=subprocess.DEVNULL,
                                 capture_output=True, text=True, timeout=10)
            self.assertEqual(run.returncode, 1)
            self.assertIn("orvel-keytest: no terminal (/dev/tty:", run.stderr)
            self.assertEqual(run.stdout, "")

    def test_smallest_terminal_works(self):
        pane = self.pane(width=80, height=24)
        screen = pane.ready().split("\n")
        self.assertTrue(screen[23].startswith("keys: 0"))

    def test_usage_line_stays_on_the_terminal(self):
        pane = self.pane(args="--usage")
        status, _, screen = pane.ended()
        self.assertEqual(status, 1)
        self.assertIn(f"{KEYTEST} <dBasefile>", screen)

    def test_resizing_keeps_it_working(self):
        pane = self.pane()
        pane.ready()
        # Each new size that is large enough is a key (00 FF), after which the screen is
        # drawn for it; a smaller one shows one line until it grows again.
        pane.tmux("resize-window", "-t", "t", "-x", "60", "-y", "20")
        pane.wait_for(lambda s: s.startswith("Terminal 60x20 too small: needs 80x24"),
                      "the line that says the terminal is too small")
        for width, height, key, count, code in [(100, 30, "F2", 2, "3C"), (80, 25, "F3", 4, "3D")]:
            pane.tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))
            rows = pane.wait_for(
                lambda s: len(s.split("\n")) > height
                and s.split("\n")[height - 1].startswith(f"keys: {count - 1}  last: 00 FF"),
                f"the report of the new size in row {height}").split("\n")
            self.assertEqual(len(rows[0]), width)
            self.assertEqual(pane.press(key), "00 " + code)
        screen = pane.capture().split("\n")
        self.assertEqual(screen[12][2:33], " ".join(glyph(0xA0 + c) for c in range(16)))
        self.assertEqual(screen[3][57:76], "╔════[ Keys ]═════╗")

    def test_without_a_utf8_locale(self):
        pane = self.pane(env={"LC_ALL": "", "LANG": ""}, environment="-u LC_ALL -u LANG -u LC_CTYPE")
        screen = pane.ready().split("\n")
        self.assertEqual(screen[13][2:33], " ".join(glyph(0xB0 + c) for c in range(16)))
        self.assertEqual(pane.press(literal="ä"), "84")
        self.assertEqual(pane.press(literal="x"), "78")


if __name__ == "__main__":
    if not os.access(KEYTEST, os.X_OK):
        sys.exit(f"{KEYTEST} is not built")
    unittest.main(verbosity=2)
