"""The full-value window (F9, Enter) in a real terminal: orvel in tmux on a
table whose dBase III memo file is written as bytes in a temporary folder.
Checked: opening from the record page and from the list, a memo of a million
lines opened at once and scrolled to its end and back, moving to the next
record with the window open, find with its highlight, and the highlight on
terminals of 8 colours and of none.
"""

import os
import struct
import unittest

from viewer_tmux import ViewerTest, require_programs

MILLION = 1_000_000


def write_memo_table(folder, memos):
    """notes.dbf (dBase III with memo: NAME C(10), NOTES M) and notes.dbt
    holding `memos` (bytes) in that order, one record each."""
    blocks = []
    body = b""
    next_block = 1
    for memo in memos:
        data = memo + b"\x1a\x1a"
        data += b"\0" * (-len(data) % 512)
        blocks.append(next_block)
        body += data
        next_block += len(data) // 512
    with open(os.path.join(folder, "notes.dbt"), "wb") as f:
        f.write(struct.pack("<I", next_block) + b"\0" * 508 + body)
    fields = [(b"NAME", b"C", 10), (b"NOTES", b"M", 10)]
    header_length = 32 + 32 * len(fields) + 1
    record_length = 1 + sum(length for _, _, length in fields)
    with open(os.path.join(folder, "notes.dbf"), "wb") as f:
        f.write(struct.pack("<BBBBIHH20x", 0x83, 126, 12, 16, len(memos), header_length,
                            record_length))
        for name, kind, length in fields:
            f.write(name.ljust(11, b"\0") + kind + b"\0" * 4 + bytes([length]) + b"\0" * 15)
        f.write(b"\r")
        for i, block in enumerate(blocks):
            f.write(b" " + (b"rec%d" % (i + 1)).ljust(10) + b"%10d" % block)
        f.write(b"\x1a")


def inside(rows, y):
    """Row y (from 1) inside the window's frame, without trailing blanks."""
    return rows[y - 1][1:79].rstrip()


class ValueWindow(ViewerTest):
    folder_prefix = "orvel-values-"

    def wait_inside(self, pane, y, text, timeout=10.0):
        return pane.wait_for(lambda rows: len(rows) >= y and inside(rows, y) == text,
                             f"row {y} inside the window to be {text!r}", timeout)

    def test_a_memo_of_a_million_lines_opens_and_scrolls_to_its_end(self):
        lines = b"".join(b"line %d\r\n" % i for i in range(1, MILLION + 1))
        write_memo_table(self.dir, [lines, b"short memo\r\nof two lines"])
        pane = self.start(["notes.dbf"])
        pane.wait_text("1/2 page")
        pane.press("Enter")
        rows = self.wait_inside(pane, 3, "NAME")
        self.assertEqual(inside(rows, 5), "NOTES")
        self.assertEqual(inside(rows, 6), "  line 1")
        self.assertEqual(inside(rows, 23), "  line 18")
        self.assertIn("Esc Close", rows[24])
        pane.press("Down")
        self.wait_inside(pane, 3, "  rec1")
        pane.press("PgDn")
        self.wait_inside(pane, 3, "  line 20")
        pane.press("End")
        rows = self.wait_inside(pane, 23, f"  line {MILLION}", timeout=60)
        self.assertEqual(inside(rows, 3), f"  line {MILLION - 20}")
        pane.press("Up")
        self.wait_inside(pane, 3, f"  line {MILLION - 21}")
        pane.press("PgUp")
        self.wait_inside(pane, 3, f"  line {MILLION - 42}")
        pane.press("Home")
        self.wait_inside(pane, 3, "NAME")
        pane.press("End")
        self.wait_inside(pane, 23, f"  line {MILLION}")
        pane.press("Home")
        self.wait_inside(pane, 3, "NAME")
        # The next record with the window open, then back to the page on it.
        pane.press("Right")
        rows = self.wait_inside(pane, 6, "  short memo")
        self.assertEqual(inside(rows, 7), "  of two lines")
        pane.press("F9")
        pane.wait_text("2/2 page")
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)

    def test_find_highlights_the_hit_and_the_list_opens_the_window(self):
        memo = b"".join(b"entry %d%s\r\n" % (i, b" needle" if i == 70 else b"")
                        for i in range(1, 101))
        write_memo_table(self.dir, [b"first", memo])
        for term in ["tmux-256color", "xterm", "vt100"]:
            with self.subTest(term=term):
                pane = self.start(["notes.dbf"], term=term)
                pane.wait_text("1/2 page")
                pane.press("F4")
                pane.wait_text("1/2 list")
                pane.press("Down")
                pane.wait_text("2/2 list")
                pane.press("F9")
                self.wait_inside(pane, 3, "NAME")
                pane.press("F7")
                pane.wait_text("[ enter string to find")
                pane.type("NEEDLE")
                pane.press("Enter")
                rows = pane.wait_text("entry 70 needle")
                y = next(i for i, row in enumerate(rows) if "entry 70 needle" in row)
                x = rows[y].index("needle")
                looks = pane.wait_for_looks(lambda looks: looks[y][x] != looks[y][x - 2],
                                            "the hit to stand out from its line")
                self.assertEqual(looks[y][x], looks[y][x + 5])
                self.assertEqual(looks[y][x - 2], looks[y - 1][x - 2])
                pane.press("Escape")
                pane.wait_text("2/2 list")
                pane.press("Escape")
                self.assertEqual(pane.ended()[0], 0)
                pane.close()


if __name__ == "__main__":
    require_programs()
    unittest.main(verbosity=2)
