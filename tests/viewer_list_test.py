"""The list view (F4) in a real terminal: orvel in tmux on tables written in a
temporary folder (python3-dbf, or the bytes written directly for a table of
a million records). Checked: switching between the record page and the list,
scrolling rows both ways and columns, the highlighted row, find with the
hit's cell highlighted, F8 changing the record's mark byte in the file and
nothing else, a 1,000,000-record table scrolled to its end, and the
highlight on terminals of 8 colours and of none.
"""

import os
import struct
import unittest

import dbf

from viewer_tmux import ViewerTest, require_programs


def write_numbered_table(path, count):
    """A dBase III table of `count` records: N C(7) the record number and
    NAME C(12) "name<N>", written as bytes (fast for a million records)."""
    fields = [(b"N", 7), (b"NAME", 12)]
    header_length = 32 + 32 * len(fields) + 1
    record_length = 1 + sum(length for _, length in fields)
    with open(path, "wb") as f:
        f.write(struct.pack("<BBBBIHH20x", 0x03, 126, 12, 16, count, header_length,
                            record_length))
        for name, length in fields:
            f.write(name.ljust(11, b"\0") + b"C" + b"\0" * 4 + bytes([length]) + b"\0" * 15)
        f.write(b"\r")
        chunk = []
        for i in range(1, count + 1):
            chunk.append(b" %7d%-12s" % (i, b"name%d" % i))
            if len(chunk) == 100000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
        f.write(b"\x1a")


class ListView(ViewerTest):
    folder_prefix = "orvel-list-"

    def people(self):
        table = dbf.Table(os.path.join(self.dir, "people.dbf"),
                          "NAME C(10); AGE N(3,0); CITY C(30); NOTE C(30); MORE C(30)",
                          dbf_type="db3", codepage="cp437")
        table.open(dbf.READ_WRITE)
        for i in range(1, 41):
            table.append((f"person{i}", i, f"city{i}", f"note{i}", f"more{i}"))
        dbf.delete(table[2])
        table.close()
        return "people.dbf"

    def test_switching_scrolling_and_the_highlighted_row(self):
        pane = self.start([self.people()])
        pane.wait_text("1/40 page 1/1")
        pane.press("PgDn")
        pane.wait_row(1, "  2/40 page")
        pane.press("F4")
        rows = pane.wait_row(1, "  2/40 list")
        self.assertEqual(rows[1].rstrip(), "    NAME       AGE CITY" + " " * 27 + "NOTE")
        self.assertEqual(rows[2].rstrip()[:22], " 2  person2      2 cit")
        self.assertEqual(rows[3][:13], " 3* person3  ")
        self.assertIn("F4 Page", rows[24])
        # The current row is highlighted across the screen; the others not.
        page = pane.attribute(10, 4)
        self.assertEqual(hex(pane.attribute(10, 3)), "0x9f")
        self.assertEqual(hex(pane.attribute(79, 3)), "0x9f")
        self.assertEqual(hex(page), "0x1f")
        self.assertEqual(hex(pane.attribute(3, 4)), "0x1a", "the deleted mark")

        pane.press("Down")
        pane.wait_row(1, "  3/40 list")
        self.assertEqual(hex(pane.attribute(10, 4)), "0x9f")
        self.assertEqual(hex(pane.attribute(10, 3)), "0x1f")
        pane.press("End")
        rows = pane.wait_row(1, " 40/40 list")
        self.assertEqual(rows[23][:2], "40")
        self.assertEqual(rows[2][:2], "19")
        pane.press("PgUp")  # a screen up from the last row: the first record at the top
        rows = pane.wait_row(1, " 18/40 list")
        self.assertEqual(rows[2][:2], " 1")
        self.assertEqual(hex(pane.attribute(10, 20)), "0x9f")
        pane.press("Home")
        rows = pane.wait_row(1, "  1/40 list")
        self.assertEqual(rows[2][:2], " 1")
        # Columns: one to the right, then a screen, and back.
        pane.press("Right")
        pane.wait_row(2, "    AGE CITY")
        pane.press("C-Right")
        rows = pane.wait_row(2, "    MORE")
        self.assertEqual(rows[2][:12], " 1  more1   ")
        pane.press("BTab")
        pane.wait_row(2, "    NAME")
        pane.press("Right")
        pane.wait_row(2, "    AGE CITY")
        pane.press("Left")
        pane.wait_row(2, "    NAME")
        # A larger terminal: the list fills it, the current record kept.
        pane.tmux("resize-window", "-t", "t", "-x", "100", "-y", "40")
        rows = pane.wait_for(lambda rows: len(rows) >= 40 and rows[38].startswith("37 "),
                             "the list to fill 40 rows")
        self.assertTrue(rows[2].startswith(" 1* ") or rows[2].startswith(" 1  "), rows[2])
        self.assertIn("F4 Page", rows[39])
        pane.tmux("resize-window", "-t", "t", "-x", "80", "-y", "25")
        pane.wait_for(lambda rows: rows[23].startswith("22 ") and "F4 Page" in rows[24],
                      "the list to fit 25 rows again")
        # Back on the page, on the list's current record.
        pane.press("Down")
        pane.wait_row(1, "  2/40 list")
        pane.press("Enter")
        pane.wait_row(1, "  2/40 page 1/1")
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)

    def test_find_highlights_the_hit_and_f8_changes_only_the_mark(self):
        name = self.people()
        path = os.path.join(self.dir, name)
        with open(path, "rb") as f:
            before = f.read()
        pane = self.start([name])
        pane.wait_text("1/40 page")
        pane.press("F4")
        pane.wait_row(1, "  1/40 list")
        pane.press("F7")
        pane.wait_text("[ enter string to find")
        pane.type("NOTE33")
        pane.press("Enter")
        rows = pane.wait_row(1, " 33/40 list")
        row = next(y for y, text in enumerate(rows) if text.startswith("33 "))
        note_column = rows[1].index("NOTE")
        self.assertEqual(hex(pane.attribute(note_column + 1, row + 1)), "0x2f", "the hit's cell")
        self.assertEqual(hex(pane.attribute(6, row + 1)), "0x9f", "the rest of the row")
        pane.press("S-F7")  # no further hit: the list stays, the highlight goes
        pane.wait_for(lambda rows: pane.attribute(note_column + 1, row + 1) == 0x9F,
                      "the hit's highlight to go")
        self.assertTrue(pane.screen()[0].startswith(" 33/40 list"))

        pane.press("F8")
        pane.wait_for(lambda rows: rows[row][:3] == "33*", "record 33 marked in the list")
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)
        with open(path, "rb") as f:
            after = bytearray(f.read())
        header_length, record_length = struct.unpack("<HH", before[8:12])
        mark = header_length + 32 * record_length
        self.assertEqual(after[mark:mark + 1], b"*")
        after[mark] = before[mark]
        after[1:4] = before[1:4]  # the date of the last change
        self.assertEqual(bytes(after), before)

    def test_a_million_records_scroll_to_the_end_and_back(self):
        write_numbered_table(os.path.join(self.dir, "big.dbf"), 1_000_000)
        pane = self.start(["big.dbf"])
        pane.wait_text("1/1000000 page")
        pane.press("F4")
        pane.wait_row(1, "       1/1000000 list")
        pane.press("End")
        rows = pane.wait_row(1, " 1000000/1000000 list")
        self.assertEqual(rows[23][:30].rstrip(), "1000000  1000000 name1000000")
        self.assertEqual(rows[2][:8], " 999979 ")
        pane.press("PgUp")
        rows = pane.wait_row(1, "  999978/1000000 list")
        self.assertEqual(rows[2][:8], " 999957 ")
        pane.press("PgDn")
        pane.wait_row(1, " 1000000/1000000 list")
        pane.press("Up")
        rows = pane.wait_row(1, "  999999/1000000 list")
        pane.press("F4")
        pane.wait_row(1, "  999999/1000000 page")
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)

    def test_the_highlighted_row_stands_out_with_few_colours(self):
        self.people()
        for term in ["xterm", "vt100"]:
            with self.subTest(term=term):
                pane = self.start(["people.dbf"], term=term)
                pane.wait_text("1/40 page")
                pane.press("F4")
                pane.wait_row(1, "  1/40 list")
                looks = pane.wait_for_looks(lambda looks: looks[2][5] != looks[3][5],
                                            "the current row to stand out")
                self.assertEqual(looks[3][5], looks[4][5])
                pane.press("Down")
                pane.wait_row(1, "  2/40 list")
                pane.wait_for_looks(lambda looks: looks[3][5] != looks[2][5]
                                    and looks[2][5] == looks[4][5],
                                    "the highlight to move down a row")
                pane.press("F7")
                pane.wait_text("[ enter string to find")
                pane.type("city9")
                pane.press("Enter")
                pane.wait_row(1, "  9/40 list")
                column = pane.screen()[1].index("CITY")
                pane.wait_for_looks(lambda looks: looks[10][column] != looks[10][5]
                                    and looks[10][5] != looks[9][5],
                                    "the hit to stand out in its highlighted row")
                pane.press("Escape")
                self.assertEqual(pane.ended()[0], 0)
                pane.close()


if __name__ == "__main__":
    require_programs()
    unittest.main(verbosity=2)
