"""The viewer in a real terminal (tmux, C.UTF-8) on tables whose texts are not in code
page 437: the real table testdata.dbf (language driver 0x58, code page 1252), tables that
python3-dbf writes in code pages 866 and 1251, a table whose .cpg file says UTF-8, and the
option -c. Checked: the letters on the browse screen, F7 finding a word typed with a letter
beyond ASCII, and the usage error of an unknown code page.
"""

import os
import shutil
import unittest

import dbf

from viewer_tmux import ViewerTest, require_programs

TESTDATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testdata")


def make_table(path, code_page, names):
    table = dbf.Table(path, "NAME C(20); CITY C(12)", dbf_type="db3", codepage=code_page)
    table.open(dbf.READ_WRITE)
    for name in names:
        table.append((name, "x"))
    table.close()


class CodePageScreen(ViewerTest):
    folder_prefix = "orvel-codepages-"

    def quit(self, pane):
        pane.press("F10")
        status, _, _ = pane.ended()
        self.assertEqual(status, 0)

    def test_testdata_dbf_shows_its_letters_and_f7_finds_a_typed_accented_word(self):
        shutil.copy(os.path.join(TESTDATA, "realworld", "testdata.dbf"), self.dir)
        pane = self.start(["testdata.dbf"])
        rows = pane.wait_row(1, "  1/30")
        self.assertEqual(rows[5].rstrip(), " FIRSTNAME  Aur\u00e9lie")
        pane.press("F7")
        pane.wait_text("enter string to find")
        pane.type("r\u00e9lie")
        pane.wait_text("r\u00e9lie ")
        pane.press("Enter")
        pane.wait_for(lambda rows: "enter string" not in "".join(rows), "the prompt to close")
        self.assertEqual(pane.attribute(13, 6), 0x9F)  # the hit: FIRSTNAME of record 1
        pane.press("S-F7")
        rows = pane.wait_row(1, "  2/30")
        self.assertEqual(rows[5].rstrip(), " FIRSTNAME  Aur\u00e9lie")
        self.quit(pane)

    def test_cyrillic_tables_and_a_utf8_table_show_their_letters(self):
        cases = [
            ("cp866", "\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440"),
            ("cp1251", "\u0401\u043b\u043a\u0430 \u0438 \u0451\u0436"),
        ]
        for code_page, name in cases:
            with self.subTest(code_page=code_page):
                make_table(os.path.join(self.dir, code_page), code_page, [name])
                pane = self.start([code_page + ".dbf"])
                rows = pane.wait_row(1, " 1/1")
                self.assertEqual(rows[3].rstrip(), " NAME       " + name)
                self.quit(pane)
        with self.subTest(code_page="UTF-8 in a .cpg file"):
            make_table(os.path.join(self.dir, "utf8"), "cp437", ["x"])
            with open(os.path.join(self.dir, "utf8.dbf"), "r+b") as f:
                f.seek(32 + 2 * 32 + 1 + 1)  # the first record's NAME
                f.write("Gr\u00fc\u00dfe \u20ac \u65e5\u672c".encode("utf-8"))
            with open(os.path.join(self.dir, "utf8.cpg"), "w") as f:
                f.write("UTF-8\n")
            pane = self.start(["utf8.dbf"])
            rows = pane.wait_row(1, " 1/1")
            self.assertEqual(rows[3].rstrip(), " NAME       Gr\u00fc\u00dfe \u20ac \u65e5\u672c")
            self.quit(pane)

    def test_f7_takes_every_letter_of_the_code_page_and_folds_its_case(self):
        # Record 2 holds the word; the prompt gets it typed in the other case.
        cases = [
            ("cp866", "\u041f\u0440\u0438\u0432\u0435\u0442", "\u043f\u0440\u0438\u0432\u0435\u0442"),
            ("cp1251", "\u0401\u041b\u041a\u0410", "\u0451\u043b\u043a\u0430"),
            ("utf8", "Gr\u00fc\u00dfe \u03a9", "GR\u00dc\u00dfE \u03c9"),
        ]
        for code_page, stored, typed in cases:
            with self.subTest(code_page=code_page):
                if code_page == "utf8":
                    make_table(os.path.join(self.dir, code_page), "cp437", ["none", "x"])
                    with open(os.path.join(self.dir, "utf8.dbf"), "r+b") as f:
                        f.seek(32 + 2 * 32 + 1 + 33 + 1)  # the second record's NAME
                        f.write(stored.encode("utf-8"))
                    with open(os.path.join(self.dir, "utf8.cpg"), "w") as f:
                        f.write("UTF-8\n")
                else:
                    make_table(os.path.join(self.dir, code_page), code_page, ["none", stored])
                pane = self.start([code_page + ".dbf"])
                pane.wait_row(1, " 1/2")
                pane.press("F7")
                pane.wait_text("enter string to find")
                pane.type(typed)
                pane.wait_text(typed + " ")
                pane.press("Enter")
                rows = pane.wait_row(1, " 2/2")
                self.assertEqual(rows[3].rstrip(), " NAME       " + stored)
                pane.wait_for_looks(lambda looks: looks[3][12][:2] == (15, 9),
                                    "the hit in the hit colour")
                self.quit(pane)

    def test_option_c_names_the_code_page_or_ends_with_a_usage_error(self):
        make_table(os.path.join(self.dir, "ru"), "cp1251", ["\u0414\u0430"])
        pane = self.start(["-c", "866", "ru.dbf"])
        rows = pane.wait_row(1, " 1/1")
        # The bytes of code page 1251 read as code page 866.
        self.assertEqual(rows[3].rstrip(), " NAME       " + "\u0414\u0430".encode("cp1251").decode("cp866"))
        self.quit(pane)
        pane = self.start(["-c", "KLINGON", "ru.dbf"])
        status, _, rows = pane.ended()
        self.assertEqual(status, 1)
        self.assertIn('unknown code page "KLINGON"', "".join(rows))


if __name__ == "__main__":
    require_programs()
    unittest.main(verbosity=2)
