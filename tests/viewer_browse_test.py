"""The viewer's browse screen in a real terminal: orvel runs in tmux (private
server, 80 x 25 or 80 x 24, TERM=tmux-256color, C.UTF-8) on tables written by
python3-dbf in a temporary folder. Checked: the first screen with its
colours, paging through fields, moving through records, go to record, find
and find next with the highlight, F8 on disk (one byte, seen through strace)
and the header date at quit, memo lines and a missing memo file, the help
window (F1) of each view with the keys orvel --help lists for it, and the ways
out (Esc, F10, the usage line, a run-time error) with a usable terminal.
"""

import datetime
import os
import re
import signal
import subprocess
import unittest

import dbf

from viewer_tmux import ORVEL, ViewerTest, require_programs

SANE_MODES = ["echo", "icanon", "opost"]


def make_table(path, specs, records, deleted=()):
    """Writes a dBase III table (and its memo file when a field is a memo)
    with python3-dbf; `deleted` holds the indexes of records to mark."""
    table = dbf.Table(path, specs, dbf_type="db3", codepage="cp437")
    table.open(dbf.READ_WRITE)
    for record in records:
        table.append(record)
    for index in deleted:
        dbf.delete(table[index])
    table.close()


def header_and_record_length(path):
    with open(path, "rb") as f:
        head = f.read(12)
    return int.from_bytes(head[8:10], "little"), int.from_bytes(head[10:12], "little")


def traced_writes(log, path):
    """(offset, length) of every write to `path` in the strace log `log`
    (written with -y, so that each descriptor shows its file)."""
    writes = []
    with open(log) as f:
        for line in f:
            match = re.match(r'(\w*write\w*)\(\d+<([^>]*)>, (.*)\) = ', line)
            if not match or match.group(2) != path:
                continue
            numbers = [int(n) for n in re.findall(r', (\d+)', match.group(3))]
            if match.group(1) == "write":  # at the file's position: none the viewer uses
                writes.append((-1, numbers[-1]))
            else:
                writes.append((numbers[-1], numbers[-2]))
    return writes


def help_key_lines():
    """The key lines orvel --help lists, by the title of their view."""
    text = subprocess.run([ORVEL, "--help"], capture_output=True, text=True, check=True,
                          env=dict(os.environ, LC_ALL="C.UTF-8")).stdout
    views = {}
    for block in text.split("\n\n"):
        title, *lines = block.splitlines()
        if title.startswith("Keys "):
            views[title] = [line.strip() for line in lines]
    return views


def help_window_lines(rows):
    """The lines inside the help window's frame, without the blanks around them."""
    top = next(y for y, row in enumerate(rows) if "[ Help ]" in row)
    left, right = rows[top].index("\u2554"), rows[top].index("\u2557")
    lines = []
    for row in rows[top + 1:]:
        if row[left] != "\u2551":
            break
        lines.append(row[left + 1:right].strip())
    while lines and not lines[-1]:
        lines.pop()
    return lines


class BrowseScreen(ViewerTest):
    folder_prefix = "orvel-browse-"

    def people(self):
        make_table(os.path.join(self.dir, "people.dbf"),
                   "NAME C(10); AGE N(3,0); BORN D; ACTIVE L",
                   [("Ada", 36, datetime.date(1999, 12, 31), True),
                    ("Bob", 41, None, False),
                    ("Cy", 7, datetime.date(2000, 1, 1), True)],
                   deleted=[1])
        return "people.dbf"

    def quit_cleanly(self, pane, key):
        pane.press(key)
        status, modes, rows = pane.ended()
        self.assertEqual(status, 0)
        self.assertEqual(sorted(modes), SANE_MODES)
        self.assertEqual(pane.display("#{alternate_on} #{cursor_flag}"), "0 1")
        return rows

    def test_first_screen_and_esc(self):
        pane = self.start([self.people()])
        rows = pane.wait_row(1, " 1/3 page 1/1")
        self.assertEqual(rows[0].rstrip(), " 1/3 page 1/1" + " " * 10 + "people.dbf")
        self.assertEqual(rows[2].rstrip(), " Deleted    FALSE")
        self.assertEqual([r.rstrip() for r in rows[3:7]],
                         [" NAME       Ada", " AGE         36", " BORN       19991231",
                          " ACTIVE     T"])
        self.assertEqual(rows[24].rstrip(),
                         " F1 Help  F2 Info  F3 Export  F4 List  F5 Goto  F7 Find  F8 Del  F10 Quit")
        cells = {(2, 1): 0x9F, (24, 1): 0x9E, (2, 3): 0x1A, (2, 4): 0x1E, (13, 4): 0x1F,
                 (40, 10): 0x1F, (2, 25): 0x9E, (4, 25): 0x9F}
        for (x, y), attribute in cells.items():
            self.assertEqual(hex(pane.attribute(x, y)), hex(attribute), (x, y))
        self.quit_cleanly(pane, "Escape")

    def test_paging_through_fields_on_24_rows(self):
        specs = "; ".join(f"F{i} C(4)" for i in range(1, 46))
        make_table(os.path.join(self.dir, "wide.dbf"), specs,
                   [tuple(f"v{i}" for i in range(1, 46))])
        pane = self.start(["wide.dbf"], height=24)  # 19 fields a page
        pane.wait_row(1, " 1/1 page 1/3")
        pane.press("Down")
        rows = pane.wait_row(1, " 1/1 page 2/3")
        self.assertEqual(rows[3].rstrip(), " F20        v20")
        self.assertEqual(rows[21].rstrip(), " F38        v38")
        pane.press("Down")
        rows = pane.wait_row(1, " 1/1 page 3/3")
        self.assertEqual([r.rstrip() for r in rows[3:11]],
                         [f" F{i}        v{i}" for i in range(39, 46)] + [""])
        pane.press("Up")
        pane.wait_row(1, " 1/1 page 2/3")
        self.quit_cleanly(pane, "F10")

    def test_moving_through_records_and_go_to(self):
        make_table(os.path.join(self.dir, "n.dbf"), "N N(5,0)", [(i,) for i in range(1, 21)])
        pane = self.start(["n.dbf"])
        pane.wait_row(1, "  1/20")
        for key, indicator in [("PgDn", " 2/20"), ("Right", " 3/20"), ("Left", " 2/20"),
                               ("End", "20/20"), ("PgUp", "19/20"), ("Home", " 1/20")]:
            pane.press(key)
            rows = pane.wait_row(1, " " + indicator)
            self.assertEqual(rows[3].rstrip(), " N          " + indicator[:2].rjust(5))
        for typed, indicator in [("7", " 7/20"), ("$10", "16/20")]:
            pane.press("F5")
            pane.wait_text("Goto record number:")
            pane.type(typed)
            pane.press("Enter")
            pane.wait_row(1, " " + indicator)
        self.quit_cleanly(pane, "Escape")

    def test_find_highlights_a_later_hit_and_find_next_stays_in_the_record(self):
        make_table(os.path.join(self.dir, "s.dbf"), "A C(6); B C(6); C C(6); D C(6)",
                   [("nix", "nix", "nix", "nix"), ("nix", "ab c", "xAbCx", "abc"),
                    ("ABC", "", "", "")])
        pane = self.start(["s.dbf"])
        pane.wait_row(1, " 1/3")
        pane.press("F7")
        pane.wait_text("[ enter string to find (not case sensitive) ]")
        pane.type("abc")
        pane.press("Enter")
        pane.wait_row(1, " 2/3")
        pane.wait_for(lambda rows: "[ enter string" not in "".join(rows), "the prompt to close")
        self.assertEqual(hex(pane.attribute(13, 6)), "0x9f")  # C holds xAbCx
        self.assertEqual(hex(pane.attribute(18, 6)), "0x9f")
        self.assertEqual(hex(pane.attribute(19, 6)), "0x1f")
        self.assertEqual(hex(pane.attribute(13, 7)), "0x1f")
        pane.press("S-F7")
        pane.wait_for(lambda rows: pane.attribute(13, 7) == 0x9F, "field D highlighted")
        self.assertEqual(pane.screen()[0][:4], " 2/3")
        self.assertEqual(hex(pane.attribute(13, 6)), "0x1f")
        pane.press("S-F7")
        pane.wait_row(1, " 3/3")
        pane.wait_for(lambda rows: pane.attribute(13, 4) == 0x9F, "field A highlighted")
        self.quit_cleanly(pane, "Escape")

    def test_f8_marks_the_record_on_disk_and_quit_writes_the_header_date(self):
        table = os.path.realpath(os.path.join(self.dir, self.people()))
        with open(table, "r+b") as f:  # last update 1 January 1995
            f.seek(1)
            f.write(bytes([95, 1, 1]))
        header_length, record_length = header_and_record_length(table)
        # LeakSanitizer cannot look for leaks in a process that strace holds.
        pane = self.start(["people.dbf"],
                          setup='export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"')
        pane.wait_row(1, " 1/3")
        # The system calls tell what is written: F8 writes the mark's byte
        # and nothing else of the record, so that whatever another program
        # writes to its fields meanwhile stays.
        log = os.path.join(self.dir, "strace.log")
        tracer = subprocess.Popen(["strace", "-y", "-s", "0", "-o", log,
                                   "-e", "trace=write,pwrite64,writev,pwritev,pwritev2",
                                   "-p", str(pane.program())],
                                  stderr=subprocess.PIPE, text=True)
        self.addCleanup(tracer.kill)
        attached = tracer.stderr.readline()
        tracer.stderr.close()
        self.assertIn("attached", attached, "waited for strace to attach")
        pane.press("PgDn")
        pane.wait_row(1, " 2/3")
        pane.wait_row(3, " Deleted    TRUE ")
        pane.press("F8")
        pane.wait_row(3, " Deleted    FALSE")
        pane.press("PgDn")
        pane.wait_row(1, " 3/3")
        pane.press("F8")
        pane.wait_row(3, " Deleted    TRUE ")
        with open(table, "rb") as f:
            data = f.read()
        self.assertEqual(data[header_length + record_length:header_length + record_length + 1],
                         b" ")
        self.assertEqual(data[header_length + 2 * record_length:][:1], b"*")
        # The tracer lets go before the viewer ends, so that its log holds
        # F8's writes alone.
        tracer.send_signal(signal.SIGINT)
        tracer.wait(30)
        self.assertEqual([(offset, length) for offset, length in traced_writes(log, table)],
                         [(header_length + record_length, 1),
                          (header_length + 2 * record_length, 1)],
                         "the writes to the table: (offset, length)")
        self.quit_cleanly(pane, "Escape")
        today = datetime.date.today()
        with open(table, "rb") as f:
            head = f.read(8)
        self.assertEqual(list(head[1:4]), [today.year - 1900, today.month, today.day])
        self.assertEqual(int.from_bytes(head[4:8], "little"), 3)

    def test_sigterm_closes_the_table_and_restores_the_terminal(self):
        table = os.path.join(self.dir, self.people())
        with open(table, "r+b") as f:  # last update 1 January 1995
            f.seek(1)
            f.write(bytes([95, 1, 1]))
        pane = self.start(["people.dbf"])
        pane.wait_row(1, " 1/3")
        pane.press("F8")
        pane.wait_row(3, " Deleted    TRUE ")
        os.kill(pane.program(), signal.SIGTERM)
        status, modes, rows = pane.ended()
        self.assertEqual(status, 128 + signal.SIGTERM)
        self.assertEqual(sorted(modes), SANE_MODES)
        today = datetime.date.today()
        with open(table, "rb") as f:
            head = f.read(4)
        self.assertEqual(list(head[1:4]), [today.year - 1900, today.month, today.day])

    def test_the_help_window_of_each_view_lists_its_keys_as_orvel_help_does(self):
        views = help_key_lines()
        # The smallest screen the viewer takes: the longest list of keys still fits.
        pane = self.start([self.people()], height=24)
        pane.wait_row(1, " 1/3 page 1/1")
        cases = [  # the keys that open the view and close it again, its top bar
            ("Keys on the browse screen (one record a page):", None, None, "page 1/1"),
            ("Keys in the list view (one record a row):", "F4", "F4", "list"),
            ("Keys in the window of every value in full:", "F9", "Escape", "values"),
        ]
        for title, opening, closing, top_bar in cases:
            with self.subTest(view=title):
                if opening:
                    pane.press(opening)
                pane.wait_for(lambda rows: top_bar in rows[0], f"the top bar with {top_bar!r}")
                pane.press("F1")
                shown = help_window_lines(pane.wait_text("[ Help ]"))
                listed = views[title]
                if opening:
                    self.assertEqual(shown, listed)
                else:
                    # The record page's window keeps to the keys that move and open the other
                    # views (the status bar names the rest), in --help's order.
                    self.assertGreater(len(shown), 6)
                    rest = iter(listed)
                    self.assertTrue(all(line in rest for line in shown), (shown, listed))
                pane.press("Escape")
                pane.wait_for(lambda rows: "[ Help ]" not in "".join(rows),
                              "the help window to close")
                if closing:
                    pane.press(closing)
                    pane.wait_row(1, " 1/3 page 1/1")
        self.quit_cleanly(pane, "Escape")

    def test_memo_first_line_and_missing_memo_file(self):
        long_text = "Joined after the open day and has trained with the early group " * 3
        make_table(os.path.join(self.dir, "m.dbf"), "NAME C(6); NOTES M",
                   [("one", "First line\r\nsecond line"), ("two", long_text)])
        pane = self.start(["m.dbf"])
        rows = pane.wait_row(1, " 1/2")
        self.assertEqual(rows[4].rstrip(), " NOTES      First line")
        pane.press("PgDn")
        rows = pane.wait_row(1, " 2/2")
        self.assertEqual(rows[4], " NOTES      " + long_text[:67] + " ")
        self.quit_cleanly(pane, "Escape")

        os.remove(os.path.join(self.dir, "m.dbt"))
        pane = self.start(["m.dbf"])
        rows = pane.wait_row(1, " 1/2")
        self.assertEqual(rows[3].rstrip(), " NAME       one")
        self.assertEqual(rows[4].rstrip(), " NOTES      memofile not found")
        self.quit_cleanly(pane, "Escape")

    def test_usage_line_and_run_time_error_end_with_their_status(self):
        pane = self.start([])
        status, modes, rows = pane.ended()
        self.assertEqual(status, 1)
        self.assertEqual(sorted(modes), SANE_MODES)
        self.assertIn(ORVEL + " <dBasefile>", "\n".join(rows))

        with open(os.path.join(self.dir, "junk.dbf"), "wb") as f:
            f.write(b"\x07" + b"\0" * 100)
        pane = self.start(["junk.dbf"])
        status, modes, rows = pane.ended()
        self.assertEqual(status, 1001 & 0xFF)
        self.assertEqual(sorted(modes), SANE_MODES)
        self.assertIn("run-time error 1001", "\n".join(rows))

        # A FIFO is refused at once, never waited on (the status is 5: access denied).
        os.mkfifo(os.path.join(self.dir, "fifo.dbf"), 0o644)
        pane = self.start(["fifo.dbf"])
        status, modes, rows = pane.ended()
        self.assertEqual(status, 5)
        self.assertEqual(sorted(modes), SANE_MODES)
        self.assertIn("run-time error 5: file access denied: fifo.dbf: not a regular file",
                      "\n".join(rows))

    def test_the_file_is_named_as_it_was_opened(self):
        # The top bar, the info screen and the listing (F2 F2) give the name as typed.
        for name in ("data.xyz", "CUST.DBF", "sub/Mixed.Dbf"):
            with self.subTest(name=name):
                os.makedirs(os.path.join(self.dir, "sub"), exist_ok=True)
                os.replace(os.path.join(self.dir, self.people()), os.path.join(self.dir, name))
                pane = self.start([name])
                rows = pane.wait_row(1, " 1/3 page 1/1")
                self.assertEqual(rows[0].rstrip(), " 1/3 page 1/1" + " " * 10 + name)
                pane.press("F2")
                rows = pane.wait_text("File info")
                self.assertIn("File name       : " + name + " ", rows[3])
                pane.press("F2")
                pane.wait_text("Enter filename:")
                pane.press("M-y")
                pane.wait_for(lambda rows: "Enter filename: " + " " * 10 in "".join(rows),
                              "the name field to be empty")
                pane.type("list.txt")
                pane.press("Enter")
                pane.wait_text("All done!")
                pane.wait_for(lambda rows: "All done!" not in "".join(rows), "the message to close")
                with open(os.path.join(self.dir, "list.txt"), "rb") as f:
                    self.assertEqual(f.readline(), b"FileName        : " + name.encode() + b"\r\n")
                os.remove(os.path.join(self.dir, "list.txt"))
                pane.press("Escape")
                pane.wait_text("F1 Help")
                self.quit_cleanly(pane, "Escape")
                pane.close()

    def test_refusals_say_why_on_the_status_line(self):
        # F8 on a Visual FoxPro table, which Orvel opens for reading only, and the MySQL
        # export of a table without fields: a beep and the reason for a moment.
        vfp = dbf.Table(os.path.join(self.dir, "fox.dbf"), "NAME C(10)", dbf_type="vfp")
        vfp.open(dbf.READ_WRITE)
        vfp.append(("Ada",))
        vfp.close()
        with open(os.path.join(self.dir, "bare.dbf"), "wb") as f:
            f.write(bytes([3, 124, 1, 1]) + bytes(4) + (33).to_bytes(2, "little") +
                    (1).to_bytes(2, "little") + bytes(20) + b"\r\x1a")
        cases = [
            ("fox.dbf", ["F8"], "The table is open for reading only: F8 cannot change its "
                                "deleted marks"),
            ("bare.dbf", ["F3", "1"], "A table without fields has no MySQL script"),
        ]
        for table, keys, reason in cases:
            with self.subTest(table=table):
                with open(os.path.join(self.dir, table), "rb") as f:
                    before = f.read()
                pane = self.start([table], record_output=True)
                pane.wait_text("F1 Help")
                for key in keys:
                    pane.press(key)
                pane.wait_row(25, " " + reason)
                pane.wait_row(25, " F1 Help")  # the key hints come back by themselves
                self.quit_cleanly(pane, "Escape")
                self.assertIn(b"\x07", pane.output())  # the beep
                with open(os.path.join(self.dir, table), "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertEqual(sorted(os.listdir(self.dir)), ["bare.dbf", "fox.dbf"])
                pane.close()

    def test_a_table_named_like_an_option_opens_as_a_table(self):
        os.rename(os.path.join(self.dir, self.people()), os.path.join(self.dir, "--version"))
        pane = self.start(["--version"])
        rows = pane.wait_row(1, " 1/3 page 1/1")
        self.assertIn("--version", rows[0])
        self.assertEqual(rows[3].rstrip(), " NAME       Ada")
        self.quit_cleanly(pane, "Escape")

    def test_command_line_mistakes_say_why_before_the_banner_and_usage(self):
        os.mkdir(os.path.join(self.dir, "data"))
        table = self.people()
        cases = [
            (["nonexist.dbf"], "orvel: nonexist.dbf: no such file"),
            (["data/"], "orvel: data/: no tables in this folder (no file ending in .dbf)"),
            (["-x", table], "orvel: unknown option -x"),
            (["-c", "1252", "none.dbf"], "orvel: none.dbf: no such file"),
        ]
        banner = "Orvel 1.0.0 - viewer for dBase tables and their memo files"
        for args, reason in cases:
            with self.subTest(args=args):
                # On the terminal: the reason, then the banner and the usage line.
                pane = self.start(args)
                status, modes, rows = pane.ended()
                self.assertEqual(status, 1)
                self.assertEqual(sorted(modes), SANE_MODES)
                text = "\n".join(rows)
                self.assertIn(reason, text)
                self.assertLess(text.index(reason), text.index(banner), text)
                self.assertLess(text.index(banner), text.index("<dBasefile>"), text)
                pane.close()
                # Without a terminal all three go to standard error, in that order.
                done = subprocess.run(["setsid", ORVEL, *args], cwd=self.dir, text=True,
                                      capture_output=True, stdin=subprocess.DEVNULL, timeout=30)
                self.assertEqual(done.returncode, 1)
                lines = done.stderr.splitlines()
                self.assertEqual(lines[:2], [reason, banner], done.stderr)
                self.assertIn("<dBasefile>", lines[-1])
        # A table that opens, and no argument at all, add no such line.
        done = subprocess.run(["setsid", ORVEL], cwd=self.dir, text=True, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=30)
        self.assertEqual(done.stderr.splitlines()[0], banner)

    def test_without_a_terminal_the_usage_line_goes_to_standard_error(self):
        table = self.people()
        for args, message in [([], ORVEL + " <dBasefile>"), ([table], "terminal")]:
            done = subprocess.run(["setsid", ORVEL, *args], cwd=self.dir, capture_output=True,
                                  stdin=subprocess.DEVNULL, text=True, timeout=10)
            self.assertEqual(done.returncode, 1, args)
            self.assertEqual(done.stdout, "", args)
            self.assertIn(message, done.stderr, args)


if __name__ == "__main__":
    require_programs()
    unittest.main(verbosity=2)
