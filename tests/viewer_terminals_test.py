"""The viewer on terminals other than tmux's own type, in tmux: on terminal
types of 8 colours (xterm, screen, linux) and of none (vt100) the search
hit, the top and status bars, the prompts' edit field, the info screen's bar
and the export menu's choices stay apart from what surrounds them; a quit gives the terminal its own cursor shape back and
leaves the screen cleared also where there is no alternate screen.
"""

import os
import re
import unittest

import dbf

from viewer_tmux import ViewerTest, require_programs

# Terminal types whose colours collapse: 8 colours, or none at all.
FEW_COLOUR_TERMS = ["xterm", "screen", "linux", "vt100"]

# DECSCUSR, the cursor-shape sequence: ESC [ n SP q.
CURSOR_SHAPE = re.compile(rb"\x1b\[(\d*) q")


class Terminals(ViewerTest):
    folder_prefix = "orvel-terminals-"

    def setUp(self):
        super().setUp()
        table = dbf.Table(os.path.join(self.dir, "city.dbf"), "CITY C(10); NOTE C(10)",
                          dbf_type="db3", codepage="cp437")
        table.open(dbf.READ_WRITE)
        for record in [("Bern", "old town"), ("Basel", "river"), ("Chur", "hills")]:
            table.append(record)
        table.close()

    def start(self, term, **kwargs):
        return super().start(["city.dbf"], term=term, **kwargs)

    def test_hit_bars_and_edit_field_stay_apart_with_few_colours(self):
        # Only cells with characters written are compared: these terminal
        # types erase with the background colour, and tmux leaves erased
        # cells at a row's end out of its capture.
        for term in FEW_COLOUR_TERMS:
            with self.subTest(term=term):
                pane = self.start(term)
                pane.wait_row(1, " 1/3")
                pane.wait_row(25, " F1 Help")
                looks = pane.looks()
                value = looks[3][12]  # "Bern" of CITY, in the page's colours
                self.assertNotEqual(looks[0][1], value, "top bar")
                self.assertNotEqual(looks[24][4], value, "status bar")

                pane.press("F7")
                pane.wait_text("[ enter string to find")
                pane.type("river")
                pane.press("Enter")
                pane.wait_row(1, " 2/3")
                looks = pane.wait_for_looks(lambda looks: looks[4][12] != looks[3][12],
                                            "the hit in NOTE to stand out")
                self.assertEqual(looks[3][12], value, "CITY holds no hit")
                self.assertEqual(looks[4][21], looks[4][12], "the hit's last cell")

                pane.press("F5")
                rows = pane.wait_text("Goto record number:")
                row = next(i for i, r in enumerate(rows) if "Goto record number:" in r)
                label = rows[row].index("Goto")
                field = label + len("Goto record number: ")
                looks = pane.looks()
                self.assertNotEqual(looks[row][field], looks[row][label], "the field's start")
                self.assertNotEqual(looks[row][field + 5], looks[row][field + 6],
                                    "the field's end")
                pane.press("Escape")
                pane.wait_for(lambda rows: "Goto record number" not in "".join(rows),
                              "the prompt to close")
                pane.press("Escape")
                self.assertEqual(pane.ended()[0], 0)

    def test_info_bar_and_export_choices_stand_out_without_colours(self):
        # The structure list's bar and the export menu's keys differ from the text beside
        # them on every terminal type, vt100 (no colours at all) among them.
        for term in FEW_COLOUR_TERMS:
            with self.subTest(term=term):
                pane = self.start(term)
                pane.wait_row(25, " F1 Help")
                pane.press("F2")
                pane.wait_text("[ Structure info ]")
                # The bar on the first field (row 4), the second field's line below it.
                looks = pane.wait_for_looks(lambda looks: looks[3][47] != looks[4][47],
                                            "the bar to stand out of the structure list")
                bar, line = looks[3][47], looks[4][47]
                pane.press("Down")
                looks = pane.wait_for_looks(lambda looks: looks[4][47] == bar,
                                            "the bar on the second field")
                self.assertEqual(looks[3][47], line)
                pane.press("Escape")
                pane.wait_for(lambda rows: "Structure info" not in "".join(rows),
                              "the info screen to close")
                pane.press("F3")
                rows = pane.wait_text("mySQL")
                row = next(i for i, r in enumerate(rows) if "mySQL" in r)
                column = rows[row].index("mySQL")
                looks = pane.looks()
                self.assertEqual(rows[row][column - 2], "1")
                self.assertNotEqual(looks[row][column - 2], looks[row][column], "the choice 1")
                self.assertNotEqual(looks[row + 1][column - 2], looks[row + 1][column],
                                    "the choice 2")
                pane.press("Escape")
                pane.wait_for(lambda rows: "mySQL" not in "".join(rows), "the menu to close")
                pane.press("F10")
                self.assertEqual(pane.ended()[0], 0)

    def test_quit_gives_the_terminal_its_own_cursor_shape_back(self):
        # tmux does not tell the cursor's shape: the bytes the program wrote
        # to the terminal are read instead. tmux-256color and xterm-256color
        # reset the shape with the block (2); only 0 is the terminal's own.
        cases = [("tmux-256color", ["F5", "Escape"], [b"4", b"0"]),
                 ("xterm-256color", ["F7", "Escape"], [b"4", b"0"]),
                 ("tmux-256color", [], []),          # the cursor never shown
                 ("screen-256color", ["F5", "Escape"], [])]  # no shapes known
        for term, keys, shapes in cases:
            with self.subTest(term=term, keys=keys):
                pane = self.start(term, record_output=True)
                pane.wait_row(1, " 1/3")
                # Each key waits for its prompt to open, or to close again.
                for key in keys:
                    pane.press(key)
                    if key == "Escape":
                        pane.wait_for(lambda rows: "Goto record" not in "".join(rows)
                                      and "enter string" not in "".join(rows),
                                      "the prompt to close")
                    else:
                        pane.wait_text({"F5": "Goto record", "F7": "enter string"}[key])
                pane.press("F10")
                self.assertEqual(pane.ended()[0], 0)
                self.assertEqual(CURSOR_SHAPE.findall(pane.output()), shapes)

    def test_quit_clears_the_screen_without_an_alternate_screen(self):
        for term in ["linux", "vt100"]:
            with self.subTest(term=term):
                pane = self.start(term)
                pane.wait_row(1, " 1/3")
                pane.press("PgDn")
                pane.wait_row(1, " 2/3")
                pane.press("Escape")
                status, _, rows = pane.ended()
                self.assertEqual(status, 0)
                self.assertEqual(pane.display("#{alternate_on}"), "0")
                shown = [row.rstrip() for row in rows if row.strip()]
                self.assertTrue(shown[0].startswith("status 0"), "\n".join(rows))


if __name__ == "__main__":
    require_programs()
    unittest.main(verbosity=2)
