"""The viewer in a terminal that changes its size while it runs, resized
through tmux itself: the screen is laid out anew (the page shows as many
fields as fit), an open dialog closes back to the browse screen, and a
terminal smaller than 80 x 24 shows one line saying so until it is large
enough again, without ending the program.
"""

import os
import unittest

from export_fixtures import Field, write_table
from viewer_tmux import ViewerTest, require_programs


class Resize(ViewerTest):
    folder_prefix = "orvel-resize-"

    def setUp(self):
        super().setUp()
        # Forty fields F01 to F40 whose values name them.
        fields = [Field(b"F%02d" % i, "C", 6) for i in range(1, 41)]
        write_table(os.path.join(self.dir, "wide.dbf"), fields,
                    [["v%02d" % i for i in range(1, 41)]])

    def resize(self, pane, width, height):
        pane.tmux("resize-window", "-t", "t", "-x", str(width), "-y", str(height))

    def field_rows(self, rows):
        """The names of the fields the page shows, top to bottom."""
        return [row[1:4] for row in rows if row[1:2] == "F" and row[2:4].isdigit()]

    def test_the_screen_is_laid_out_for_each_new_size(self):
        pane = self.start(["wide.dbf"], height=24)
        rows = pane.wait_row(1, " 1/1 page 1/3")
        self.assertEqual(self.field_rows(rows)[-1], "F19")
        # Larger: 35 fields fit on a page of 40 rows, the bars span 100 columns.
        self.resize(pane, 100, 40)
        rows = pane.wait_row(1, " 1/1 page 1/2")
        self.assertEqual(self.field_rows(rows), ["F%02d" % i for i in range(1, 36)])
        self.assertIn("F1 Help", rows[39])
        self.assertEqual(len(rows[0]), 100)
        # The last page holds what is left.
        pane.press("Down")
        rows = pane.wait_row(1, " 1/1 page 2/2")
        self.assertEqual(self.field_rows(rows), ["F%02d" % i for i in range(36, 41)])
        # Smaller again: the page of the first field shown so far.
        self.resize(pane, 80, 24)
        rows = pane.wait_row(1, " 1/1 page 2/3")
        self.assertEqual(self.field_rows(rows), ["F%02d" % i for i in range(20, 39)])
        self.assertIn("F1 Help", rows[23])
        pane.press("Escape")
        status, _, _ = pane.ended()
        self.assertEqual(status, 0)

    def test_an_open_dialog_closes_back_to_the_browse_screen(self):
        dialogs = [
            ("F7", "enter string to find"),
            ("F5", "Goto record number"),
            ("F3", "Press 1.. to select"),
            ("F2", "Structure info"),
            ("F1", "next rec"),
        ]
        pane = self.start(["wide.dbf"], height=24)
        pane.wait_row(1, " 1/1 page 1/3")
        for number, (key, shown) in enumerate(dialogs):
            with self.subTest(key=key):
                pane.press(key)
                pane.wait_text(shown)
                height = 30 if number % 2 == 0 else 24
                self.resize(pane, 90, height)
                rows = pane.wait_for(
                    lambda rows: len(rows) >= height and not any(shown in r for r in rows)
                    and "F1 Help" in rows[height - 1] and rows[0].startswith(" 1/1 page 1/"),
                    f"the browse screen of {height} rows without {shown!r}")
                self.assertEqual(self.field_rows(rows)[0], "F01")
                # Keys work again on the new screen.
                pane.press("Down")
                pane.wait_row(1, " 1/1 page 2/")
                pane.press("Up")
                pane.wait_row(1, " 1/1 page 1/")
        pane.press("F10")
        status, _, _ = pane.ended()
        self.assertEqual(status, 0)

    def test_too_small_a_terminal_says_so_until_it_grows(self):
        pane = self.start(["wide.dbf"], height=24)
        pane.wait_row(1, " 1/1 page 1/3")
        for width, height in ((70, 24), (80, 20), (40, 10)):
            with self.subTest(size=(width, height)):
                self.resize(pane, width, height)
                rows = pane.wait_for(
                    lambda rows: rows[0].startswith(f"Terminal {width}x{height} too small: needs 80x24"),
                    "the line that says the terminal is too small")
                self.assertTrue(all(not row.strip() for row in rows[1:]), rows)
                # Keys typed meanwhile do nothing: Esc does not end the program. (The
                # next size's line shows that the program has read them.)
                pane.press("Escape")
                pane.press("Down")
        self.resize(pane, 50, 12)
        pane.wait_for(lambda rows: rows[0].startswith("Terminal 50x12 too small"),
                      "the line for 50 x 12")
        self.resize(pane, 80, 24)
        rows = pane.wait_row(1, " 1/1 page 1/3")
        self.assertEqual(self.field_rows(rows)[0], "F01")
        pane.press("Escape")
        status, _, _ = pane.ended()
        self.assertEqual(status, 0)


if __name__ == "__main__":
    require_programs()
    unittest.main()
