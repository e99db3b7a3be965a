"""`orvel FOLDER` and `orvel DATABASE.DBC` in a real terminal: the list of tables with the
facts of their headers (a folder's by name, a Visual FoxPro database container's in its own
order with the long names), Enter opening a table in the viewer and its quitting coming back
to the same row, a damaged table's reason in its row and on the status bar, the keys, a new
terminal size, and a folder of 200 tables under a small limit of open files.
"""

import os
import re
import shutil
import time
import unittest

from export_fixtures import Field, write_table
from viewer_browse_test import help_key_lines, help_window_lines
from viewer_tmux import ViewerTest, require_programs

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATABASES = os.path.join(REPO, "testdata", "vfp_database")
# 15 June 2021, noon: the files' last-write date, as the list shows it.
FILE_TIME = time.mktime((2021, 6, 15, 12, 0, 0, 0, 0, -1))
FILE_DATE = "06/15/21"
TITLES = ["Name", "Long name", "Records", "Size", "Version", "Code page", "Last update"]


def cells(row):
    """A row of the list as its texts, split at two blanks or more."""
    return re.split(r"\s{2,}", row.strip())


class TableList(ViewerTest):
    folder_prefix = "orvel-tables-"

    def setUp(self):
        super().setUp()
        # A real Visual FoxPro database, its container beside its tables, and two more
        # tables and a damaged one.
        shutil.copytree(os.path.join(DATABASES, "godbase_expenses"), self.dir,
                        dirs_exist_ok=True)
        write_table(os.path.join(self.dir, "ZETA.DBF"), [Field("N", "N", 3)],
                    [["1"], ["2"], ["3"], ["4"]])
        write_table(os.path.join(self.dir, "alpha.dbf"), [Field("NAME", "C", 5)], [["ada"]])
        with open(os.path.join(self.dir, "ZETA.DBF"), "rb") as f:
            head = f.read(20)
        with open(os.path.join(self.dir, "damaged.dbf"), "wb") as f:
            f.write(head)
        for name in os.listdir(self.dir):
            os.utime(os.path.join(self.dir, name), (FILE_TIME, FILE_TIME))

    def size(self, name):
        return str(os.path.getsize(os.path.join(self.dir, name)))

    def table_rows(self, rows, count):
        return [cells(row) for row in rows[2:2 + count]]

    def test_a_folder_lists_its_tables_by_name_with_their_facts(self):
        pane = self.start(["."], width=110)
        rows = pane.wait_row(1, " 1/7 tables")
        self.assertEqual(cells(rows[1]), TITLES)
        vfp = ["0x30 Visual FoxPro", "1252", FILE_DATE]
        self.assertEqual(self.table_rows(rows, 7), [
            ["ZETA.DBF", "4", self.size("ZETA.DBF"), "0x03 dBase", "none", FILE_DATE],
            ["alpha.dbf", "1", self.size("alpha.dbf"), "0x03 dBase", "none", FILE_DATE],
            ["damaged.dbf", "run-time error 1001: not a dBase table"],
            ["employees.dbf", "employees", "3", self.size("employees.dbf"), *vfp],
            ["expense categories.dbf", "expense_categories", "5",
             self.size("expense categories.dbf"), *vfp],
            ["expense details.dbf", "expense_details", "6", self.size("expense details.dbf"),
             *vfp],
            ["expense reports.dbf", "expense_reports", "3", self.size("expense reports.dbf"),
             *vfp],
        ])
        # The first row is highlighted across the screen, the others not.
        self.assertEqual(hex(pane.attribute(2, 3)), "0x9f")
        self.assertEqual(hex(pane.attribute(100, 3)), "0x9f")
        self.assertEqual(hex(pane.attribute(2, 4)), "0x1f")
        self.assertIn("F1 Help", rows[24])
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)

    def test_enter_opens_a_table_and_quitting_it_comes_back_to_the_same_row(self):
        pane = self.start(["."])
        pane.wait_row(1, " 1/7 tables")
        for row in range(2, 6):
            pane.press("Down")
            pane.wait_row(1, f" {row}/7 tables")
        # expense categories.dbf, with the long names of its container.
        pane.press("Enter")
        rows = pane.wait_row(1, " 1/5 page 1/1")
        self.assertIn("expense categories.dbf", rows[0])
        self.assertTrue(any(row.startswith(" expensecategoryid ") for row in rows), rows)
        for key in ("Escape", "F10"):
            with self.subTest(key=key):
                rows = pane.wait_row(1, " 1/5 page 1/1")
                pane.press(key)
                rows = pane.wait_row(1, " 5/7 tables")
                self.assertEqual(cells(rows[6])[:2], ["expense categories.dbf",
                                                      "expense_categories"])
                self.assertEqual(hex(pane.attribute(2, 7)), "0x9f")
                self.assertEqual(hex(pane.attribute(2, 3)), "0x1f")
                self.assertIn("F1 Help", rows[24])
                pane.press("Enter")
        pane.wait_row(1, " 1/5 page 1/1")
        pane.press("F10")
        pane.wait_row(1, " 5/7 tables")
        pane.press("F10")
        self.assertEqual(pane.ended()[0], 0)

    def test_a_table_changed_while_it_was_open_shows_its_new_facts(self):
        pane = self.start(["."], width=110)
        rows = pane.wait_row(1, " 1/7 tables")
        self.assertEqual(cells(rows[2])[-1], FILE_DATE)
        pane.press("Enter")
        pane.wait_row(3, " Deleted    FALSE")
        pane.press("F8")  # written to the file: its last-write date is today's
        pane.wait_row(3, " Deleted    TRUE ")
        pane.press("Escape")
        rows = pane.wait_row(1, " 1/7 tables")
        self.assertEqual(cells(rows[2])[0], "ZETA.DBF")
        self.assertEqual(cells(rows[2])[-1], time.strftime("%m/%d/%y"))
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)

    def test_a_damaged_table_says_why_on_enter_and_stays_unopened(self):
        pane = self.start(["."])
        pane.wait_row(1, " 1/7 tables")
        pane.press("Down")
        pane.wait_row(1, " 2/7 tables")
        pane.press("Down")
        rows = pane.wait_row(1, " 3/7 tables")
        self.assertEqual(hex(pane.attribute(30, 5)), "0x9f")
        pane.press("Enter")
        rows = pane.wait_row(25, " damaged.dbf: run-time error 1001: not a dBase table")
        self.assertTrue(rows[0].startswith(" 3/7 tables"), rows[0])
        # The key hints come back by themselves, and the list goes on.
        pane.wait_row(25, " F1 Help")
        pane.press("Up")
        rows = pane.wait_row(1, " 2/7 tables")
        # Off the highlight, the damaged row is red.
        self.assertEqual(hex(pane.attribute(30, 5)), "0x1c")
        pane.press("F10")
        self.assertEqual(pane.ended()[0], 0)

    def test_keys_help_columns_and_a_new_terminal_size(self):
        pane = self.start(["."])
        rows = pane.wait_row(1, " 1/7 tables")
        self.assertEqual(cells(rows[1])[:5], TITLES[:5])  # the last ones are off the screen
        pane.press("End")
        pane.wait_row(1, " 7/7 tables")
        pane.press("Home")
        pane.wait_row(1, " 1/7 tables")
        pane.press("PageDown")
        pane.wait_row(1, " 7/7 tables")
        # Right moves the columns after the name until the last one shows.
        for key, first in (("Right", "Records"), ("Right", "Size"), ("Left", "Records"),
                           ("Left", "Long name")):
            pane.press(key)
            rows = pane.wait_for(lambda r: cells(r[1])[1] == first, f"{first} after the name")
            if first == "Size":
                self.assertEqual(cells(rows[1]), ["Name"] + TITLES[3:])
                self.assertEqual(cells(rows[8])[-1], FILE_DATE)
        # F1 shows the keys orvel --help lists for the list.
        pane.press("F1")
        shown = help_window_lines(pane.wait_text("[ Help ]"))
        self.assertEqual(shown, help_key_lines()[
            "Keys in the list of tables (orvel FOLDER, orvel DATABASE.DBC):"])
        self.assertIn("Enter     open the table", shown)
        pane.press("Escape")
        pane.wait_row(25, " F1 Help")
        # A smaller screen keeps the highlighted row on it; a wider one shows every column.
        pane.tmux("resize-window", "-t", "t", "-x", "80", "-y", "24")
        rows = pane.wait_for(lambda r: len(r) > 23 and "F1 Help" in r[23], "24 rows")
        self.assertIn("expense reports.dbf", rows[8])
        pane.tmux("resize-window", "-t", "t", "-x", "110", "-y", "30")
        rows = pane.wait_for(lambda r: len(r) > 29 and "F1 Help" in r[29], "30 rows")
        self.assertEqual(cells(rows[1]), TITLES)
        self.assertTrue(rows[0].startswith(" 7/7 tables"), rows[0])
        self.assertEqual(hex(pane.attribute(2, 9)), "0x9f")
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)


class ContainerList(ViewerTest):
    folder_prefix = "orvel-dbc-"

    def test_a_container_lists_its_tables_in_its_order_with_their_long_names(self):
        shutil.copytree(os.path.join(DATABASES, "infused_foxprodb"), self.dir,
                        dirs_exist_ok=True)
        pane = self.start(["FOXPRO-DB-TEST.DBC"])
        rows = pane.wait_row(1, " 1/4 tables")
        self.assertIn("FOXPRO-DB-TEST.DBC", rows[0])
        self.assertEqual([cells(row)[:3] for row in rows[2:6]], [
            ["types.dbf", "types", "2"],
            ["setup.dbf", "setup", "3"],
            ["contacts.dbf", "contacts", "5"],
            ["calls.dbf", "calls", "16"],
        ])
        pane.press("Down")
        pane.wait_row(1, " 2/4 tables")
        pane.press("Down")
        pane.wait_row(1, " 3/4 tables")
        pane.press("Enter")
        rows = pane.wait_row(1, " 1/5 page 1/")
        self.assertIn("contacts.dbf", rows[0])
        pane.press("Escape")
        pane.wait_row(1, " 3/4 tables")
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)

    def test_two_hundred_tables_list_under_a_limit_of_fifty_open_files(self):
        for i in range(200):
            write_table(os.path.join(self.dir, "t%03d.dbf" % i), [Field("N", "N", 4)],
                        [[str(i)]] * (i % 5))
        pane = self.start(["."], setup="ulimit -n 50")
        pane.wait_row(1, "   1/200 tables")
        pane.press("End")
        rows = pane.wait_row(1, " 200/200 tables")
        self.assertEqual(cells(rows[23])[:2], ["t199.dbf", "4"])
        pane.press("Enter")
        pane.wait_row(1, " 1/4 page 1/1")
        pane.press("Escape")
        pane.wait_row(1, " 200/200 tables")
        pane.press("Escape")
        self.assertEqual(pane.ended()[0], 0)


if __name__ == "__main__":
    require_programs()
    unittest.main()
