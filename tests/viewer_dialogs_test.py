"""The viewer's dialogs in a real terminal: the info screen with its
scrolling structure list and F2 writing the listing, the two exports of F3
writing the same bytes as orvel-export, Esc during a long export, an empty
file name: standard output when that is redirected, refused when it is the
terminal the screen is on; and writes that fail for real (a full tmpfs,
ulimit -f, /dev/full, a closed pipe) or a signal during an export, which
leave the previous file as it was.
"""

import datetime
import os
import signal
import subprocess
import unittest

import dbf

from viewer_tmux import ORVEL_EXPORT, ViewerTest, require_programs

LOCALE = {"LANG": "C.UTF-8"}

# Copies the named pipe argv[1] to the file argv[2] at about 800 KB a second.
SLOW_READER = """import sys, time
with open(sys.argv[1], "rb") as pipe, open(sys.argv[2], "wb") as out:
    while True:
        chunk = pipe.read1(8192)
        if not chunk:
            break
        out.write(chunk)
        time.sleep(0.01)
"""


def orvel_export(kind, table, cwd):
    """The bytes orvel-export writes for `table` (as the viewer was given it)."""
    environment = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
    environment.update(LOCALE)
    return subprocess.run([ORVEL_EXPORT, kind, table], cwd=cwd, env=environment,
                          capture_output=True, check=True).stdout


def write_numbered_table(path, count):
    """A table of `count` records (NAME C 10, NUM N 8), written as bytes: fast
    enough for a million records."""
    fields = [(b"NAME", b"C", 10), (b"NUM", b"N", 8)]
    record_length = 1 + sum(length for _, _, length in fields)
    head = bytes([3, 95, 1, 1]) + count.to_bytes(4, "little")
    head += (32 + 32 * len(fields) + 1).to_bytes(2, "little")
    head += record_length.to_bytes(2, "little") + bytes(20)
    for name, kind, length in fields:
        head += name.ljust(11, b"\0") + kind + bytes(4) + bytes([length, 0]) + bytes(14)
    with open(path, "wb") as f:
        f.write(head + b"\r")
        chunk = bytearray()
        for i in range(count):
            chunk += b" " + (b"name%06d" % i).ljust(10) + str(i).encode().rjust(8)
            if len(chunk) > 1 << 20:
                f.write(chunk)
                chunk.clear()
        f.write(chunk + b"\x1a")


# The three dialogs that write a file: F3 → 1, F3 → 2 and F2 → F2.
WRITERS = [("F3", "Press 1.. to select", "1", ".sql"),
           ("F3", "Press 1.. to select", "2", ".csv"),
           ("F2", "[ Structure info ]", "F2", ".txt")]


class DialogTest(ViewerTest):
    """What the dialog tests share: reading a file of the folder, typing a file name."""

    def read(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def enter_file_name(self, pane, name):
        pane.wait_text("Enter filename:")
        pane.press("M-y")  # Alt-Y empties the proposed name
        pane.wait_for(lambda rows: "Enter filename: " + " " * 10 in "".join(rows),
                      "the name field to be empty")
        pane.type(name)
        pane.press("Enter")

    def start_long_export(self, pane, count, name):
        """Starts F3 → 2 into `name` on a table of `count` records; returns once it runs."""
        pane.wait_row(1, f"{1:8}/{count}")
        pane.press("F3")
        pane.wait_text("Press 1.. to select")
        pane.press("2")
        self.enter_file_name(pane, name)
        pane.wait_row(25, " Esc Abort")

    def expect_error_message(self, pane, writer, name, before):
        """Runs the dialog `writer` (of WRITERS) with the file name `name`, expecting the
        error message; gives back the browse screen, which must be `before` again."""
        first, shown, second, _ = writer
        pane.press(first)
        pane.wait_text(shown)
        pane.press(second)
        self.enter_file_name(pane, name)
        pane.wait_text("Error writing file! Press any key to continue.", timeout=60)
        pane.press("x")
        rows = pane.wait_for(lambda rows: "Error writing" not in "".join(rows),
                             "the message to close")
        if first == "F2":
            pane.press("Escape")
            rows = pane.wait_row(25, " F1 Help")
        self.assertEqual(rows, before, second)


class Dialogs(DialogTest):
    folder_prefix = "orvel-dialogs-"

    def setUp(self):
        super().setUp()
        specs = "; ".join(["NAME C(12)", "AMOUNT N(8,2)", "SINCE D", "OK L", "NOTES M"] +
                          [f"X{i} C(3)" for i in range(1, 21)])
        table = dbf.Table(os.path.join(self.dir, "club.dbf"), specs, dbf_type="db3",
                          codepage="cp437")
        table.open(dbf.READ_WRITE)
        table.append(("O'Brien", 12.5, datetime.date(1999, 5, 1), True,
                      'Says "hi"\r\nand 50% off') + ("x",) * 20)
        table.append(("Müller", -3, None, False, "") + ("y",) * 20)
        table.append(("Zoë", 0, datetime.date(2000, 12, 31), None, "a" * 150) + ("z",) * 20)
        table.close()

    def test_info_screen_scrolls_and_writes_the_listing(self):
        pane = self.start(["club.dbf"], height=24)  # 17 rows of the structure list
        pane.wait_row(1, " 1/3")
        pane.press("F2")
        rows = pane.wait_text("[ Structure info ]")
        self.assertIn("Number of fields: 25", rows[5])
        self.assertIn("Record size     : 99", rows[7])
        self.assertEqual(rows[3][45:74], "    1        NAME  C  12,0   ")
        # The viewer drops keys typed ahead of an action: each Down waits for the bar to move.
        for row in range(5, 21):
            pane.press("Down")
            pane.wait_for(lambda _: pane.attribute(47, row) == 0x4F, f"the bar on row {row}")
        pane.press("Down")
        rows = pane.wait_for(lambda rows: rows[3][45:50] == "    2", "the list to scroll")
        self.assertEqual(rows[19][45:74], "   18         X13  C   3,0   ")
        self.assertEqual(hex(pane.attribute(47, 20)), "0x4f")
        self.assertEqual(hex(pane.attribute(47, 19)), "0x2f")
        # End, Home and the page keys move the bar to the field's line, the list with it.
        for key, field in [("End", 25), ("Home", 1), ("PgDn", 18), ("PgUp", 1), ("PgDn", 18)]:
            pane.press(key)

            def bar_on_field(rows):
                lines = [y for y in range(4, 21) if rows[y - 1][45:50] == "%5d" % field]
                return lines and pane.attribute(47, lines[0]) == 0x4F

            pane.wait_for(bar_on_field, f"the bar on field {field} after {key}")
        pane.press("F2")
        self.enter_file_name(pane, "listing.txt")
        pane.wait_text("All done!")
        pane.wait_for(lambda rows: "All done!" not in "".join(rows), "the message to close")
        self.assertEqual(self.read("listing.txt"), orvel_export("info", "club.dbf", self.dir))
        pane.press("Escape")
        pane.wait_row(24, " F1 Help")
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)

    def test_exports_write_the_same_bytes_as_orvel_export(self):
        pane = self.start(["club.dbf"])
        pane.wait_row(1, " 1/3")
        for choice, name, kind in [("1", "club.sql", "sql"), ("2", "club.csv", "csv")]:
            pane.press("F3")
            pane.wait_text("Press 1.. to select, Esc to cancel")
            pane.press(choice)
            self.enter_file_name(pane, name)
            pane.wait_text("All done!")
            pane.wait_for(lambda rows: "All done!" not in "".join(rows), "the message to close")
            self.assertEqual(self.read(name), orvel_export(kind, "club.dbf", self.dir), kind)
        # The table is back on record 1: PgDn goes to record 2.
        pane.press("PgDn")
        pane.wait_row(1, " 2/3")
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)

    def test_esc_stops_a_long_export_between_two_records(self):
        # Written to standard output, a pipe read at about 800 KB a second:
        # the export lasts long enough for Esc however fast the machine.
        count = 1000000
        write_numbered_table(os.path.join(self.dir, "big.dbf"), count)
        pipe = os.path.join(self.dir, "slow.pipe")
        os.mkfifo(pipe)
        reader = subprocess.Popen(["python3", "-c", SLOW_READER, pipe,
                                   os.path.join(self.dir, "big.csv")])
        self.addCleanup(reader.kill)
        pane = self.start(["big.dbf"], stdout=pipe)
        self.start_long_export(pane, count, "")
        pane.press("Escape")
        pane.wait_text("Aborted by user!")
        pane.wait_row(25, " F1 Help")
        self.assertEqual(pane.screen()[0][:16], f"       1/{count}")
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)
        self.assertEqual(reader.wait(10), 0)
        lines = self.read("big.csv").split(b"\r\n")
        self.assertEqual(lines[0], b"NAME,NUM")
        self.assertEqual(lines[-1], b"")  # the last line is complete
        self.assertLess(len(lines) - 2, count)
        for number, line in enumerate(lines[1:-1]):
            self.assertEqual(line, b'"name%06d","%d"' % (number, number))

    def test_an_empty_name_writes_to_standard_output_unless_that_is_the_screen(self):
        output = os.path.join(self.dir, "standard-output.sql")
        pane = self.start(["club.dbf"], stdout=output)
        pane.wait_row(1, " 1/3")
        before = pane.wait_row(25, " F1 Help")
        pane.press("F3")
        pane.wait_text("Press 1.. to select")
        pane.press("1")
        self.enter_file_name(pane, "")
        pane.wait_text("All done!")
        rows = pane.wait_for(lambda rows: "All done!" not in "".join(rows), "the message to close")
        self.assertEqual(rows, before)
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)
        self.assertEqual(self.read("standard-output.sql"), orvel_export("sql", "club.dbf", self.dir))

        # Standard output on the terminal the screen is on: the script would
        # be painted over, so the name is refused like a file that cannot be
        # created, for the exports and the structure listing alike.
        pane = self.start(["club.dbf"], record_output=True)
        pane.wait_row(1, " 1/3")
        before = pane.wait_row(25, " F1 Help")
        for writer in WRITERS:
            self.expect_error_message(pane, writer, "", before)
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)
        written = pane.output()
        self.assertNotIn(b"CREATE table", written)
        self.assertNotIn(b"NAME,AMOUNT", written)


class FailedWrites(DialogTest):
    """A write that fails under real conditions (a full file system, a file past the size
    limit, standard output on a full device or a closed pipe) shows the error message and
    goes back to the screen as it was, on the record shown; the previous file of that name
    stays as it was and nothing else is left. So does an export that SIGTERM ends."""

    folder_prefix = "orvel-failed-writes-"

    def wide_table(self, path, records):
        """A table whose every output, the listing too, is larger than 1024 bytes."""
        table = dbf.Table(path, "; ".join(f"FIELD{i} C(8)" for i in range(1, 51)),
                          dbf_type="db3", codepage="cp437")
        table.open(dbf.READ_WRITE)
        for record in range(records):
            table.append(tuple(f"r{record}f{i}" for i in range(1, 51)))
        table.close()

    def try_each_writer(self, pane, folder, records):
        """Runs every dialog that writes into `folder` (standard output when None) on record 2
        and checks the message, the screen afterwards and the folder."""
        def on_record(number):
            return pane.wait_for(lambda rows: rows[0].split()[:1] == [f"{number}/{records}"],
                                 f"record {number} on the top bar")

        on_record(1)
        pane.press("PgDn")
        on_record(2)
        before = pane.wait_row(25, " F1 Help")
        if folder is not None:
            for _, _, _, extension in WRITERS:
                with open(os.path.join(folder, "out" + extension), "wb") as f:
                    f.write(b"the previous version\r\n")
            names = sorted(os.listdir(folder))
        for writer in WRITERS:
            extension = writer[3]
            self.expect_error_message(pane, writer, "" if folder is None else
                                      os.path.join(folder, "out" + extension), before)
            if folder is not None:
                self.assertEqual(sorted(os.listdir(folder)), names, extension)
                with open(os.path.join(folder, "out" + extension), "rb") as f:
                    self.assertEqual(f.read(), b"the previous version\r\n", extension)
        # Still the record that was shown: PgDn goes on from it.
        pane.press("PgDn")
        on_record(3)
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)

    def test_a_full_file_system(self):
        folder = os.path.join(self.dir, "small")
        os.mkdir(folder)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("a tmpfs cannot be mounted here: " + mounted.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", "-l", folder])
        self.wide_table(os.path.join(self.dir, "wide.dbf"), 300)
        pane = self.start(["wide.dbf"])
        # The previous files take their room first; the rest is filled up.
        for _, _, _, extension in WRITERS:
            with open(os.path.join(folder, "out" + extension), "wb") as f:
                f.write(b"the previous version\r\n")
        filler = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            while os.write(filler, b"x" * 512) > 0:
                pass
        except OSError:
            pass
        os.close(filler)
        self.try_each_writer(pane, folder, 300)

    def test_a_file_past_the_size_limit(self):
        # ulimit -f counts blocks of 512 or 1024 bytes, as the shell has it.
        self.wide_table(os.path.join(self.dir, "wide.dbf"), 300)
        folder = os.path.join(self.dir, "out")
        os.mkdir(folder)
        self.try_each_writer(self.start(["wide.dbf"], setup="ulimit -f 1"), folder, 300)

    def test_standard_output_on_a_full_device_or_a_closed_pipe(self):
        self.wide_table(os.path.join(self.dir, "wide.dbf"), 300)
        self.try_each_writer(self.start(["wide.dbf"], stdout="/dev/full"), None, 300)
        pipe = os.path.join(self.dir, "closed.pipe")
        os.mkfifo(pipe)
        pane = self.start(["wide.dbf"], stdout=pipe)
        # The reader goes away at once: every write finds the pipe closed.
        os.close(os.open(pipe, os.O_RDONLY))
        self.try_each_writer(pane, None, 300)

    def test_a_signal_during_an_export_leaves_the_previous_file(self):
        count = 1000000
        write_numbered_table(os.path.join(self.dir, "big.dbf"), count)
        target = os.path.join(self.dir, "big.csv")
        with open(target, "wb") as f:
            f.write(b"the previous version\r\n")
        names = sorted(os.listdir(self.dir))
        # Every signal that ends a program ends the viewer as SIGTERM does; SIGKILL cannot be
        # handled, but the file being written has no name yet and goes with the process.
        for ending in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                       signal.SIGALRM, signal.SIGKILL):
            pane = self.start(["big.dbf"])
            self.start_long_export(pane, count, "big.csv")
            os.kill(pane.program(), ending)
            status, modes, _ = pane.ended()
            self.assertEqual(status, 128 + ending, "the export ended before the signal")
            if ending != signal.SIGKILL:
                self.assertEqual(sorted(modes), ["echo", "icanon", "opost"],
                                 "the terminal restored")
            with open(target, "rb") as f:
                self.assertEqual(f.read(), b"the previous version\r\n", ending)
            self.assertEqual(sorted(os.listdir(self.dir)), names, ending)


if __name__ == "__main__":
    require_programs()
    unittest.main(verbosity=2)
