"""The viewer shows the long names a Visual FoxPro database container gives a table: on the
record page, and on the info screen with the table's long name and each field's stored name
beside its long one; a missing container leaves the stored names and says why on the info
screen. dBase 7 names of up to 31 characters widen the name column of the record page, of the
info screen's structure list and of the structure listing."""
import os
import subprocess
import unittest

import dbase7_writer as d7
import vfp_database as vfp
from viewer_tmux import ORVEL_EXPORT, ViewerTest, require_programs

FIELDS = [('CUSTOMERNU', 'I', 4), ('SOCIALSECU', 'C', 11)]
RECORDS = [[7, '123-45-6789']]


class LongNames(ViewerTest):
    def test_the_page_and_the_info_screen_show_the_containers_names(self):
        vfp.write_vfp_table(os.path.join(self.dir, 'cust.dbf'), FIELDS, RECORDS, 'sales.dbc')
        vfp.write_container(os.path.join(self.dir, 'sales.dbc'),
                            [('customer_accounts', 'cust.dbf',
                              ['customernumber', 'socialsecuritynumber'])])
        pane = self.start(['cust.dbf'])
        # The page's name column is as wide as the longest name shown, up to 31 characters.
        page = pane.wait_text('123-45-6789')
        self.assertTrue(any(row.strip().startswith('socialsec') for row in page), page)
        pane.press('F2')
        rows = pane.wait_text('Structure info')
        screen = '\n'.join(rows)
        self.assertIn('customer_accounts', screen)
        self.assertIn('2  SOCIALSECU  C  11,0  socialsecuritynumber', screen)
        pane.press('Escape')
        pane.wait_text('123-45-6789')
        pane.press('F10')
        self.assertEqual(pane.ended()[0], 0)

    def test_a_missing_container_is_named_on_the_info_screen(self):
        vfp.write_vfp_table(os.path.join(self.dir, 'cust.dbf'), FIELDS, RECORDS, 'gone.dbc')
        pane = self.start(['cust.dbf'])
        page = pane.wait_text('123-45-6789')
        self.assertTrue(any(row.strip().startswith('SOCIALSECU') for row in page), page)
        pane.press('F2')
        rows = pane.wait_text('Structure info')
        # The warning is wrapped at a blank to the window's width.
        self.assertIn('database container not found: gone.dbc',
                      ' '.join(row[4:40].strip() for row in rows))
        pane.press('Escape')
        pane.wait_text('123-45-6789')
        pane.press('F10')
        self.assertEqual(pane.ended()[0], 0)

    def quit_cleanly(self, pane, key):
        pane.press(key)
        self.assertEqual(pane.ended()[0], 0)

    def test_long_field_names_widen_the_name_column(self):
        # dBase 7 names reach 31 characters: the record page, the info screen's structure
        # list and the listing make their name column that wide, the values get the rest.
        long_name = "TOTAL_VALUE_OF_THE_ORDER_IN_EUR"
        d7.write_table(os.path.join(self.dir, "long.dbf"),
                       [d7.Field(long_name, "C", 8), d7.Field("ID", "C", 3)],
                       [["12.50", "x"]])
        pane = self.start(["long.dbf"])
        rows = pane.wait_row(1, " 1/1")
        self.assertEqual(rows[3].rstrip(), " " + long_name + " 12.50")
        self.assertEqual(rows[4].rstrip(), " ID" + " " * 30 + "x")
        pane.press("F2")
        rows = pane.wait_text("[ Structure info ]")
        lines = [row for row in rows if long_name + "  C" in row]
        self.assertEqual(len(lines), 1, "\n".join(rows))
        self.assertIn("    1  " + long_name + "  C   8,0", lines[0])
        self.assertIn("    2  " + " " * 29 + "ID  C   3,0", "\n".join(rows))
        self.assertEqual(lines[0].rstrip()[-1], "\u2551")  # the window's right border
        pane.press("Escape")
        pane.wait_for(lambda rows: "Structure info" not in "".join(rows), "the info screen to close")
        self.quit_cleanly(pane, "Escape")
        listing = subprocess.run([ORVEL_EXPORT, "info", "long.dbf"], cwd=self.dir,
                                 capture_output=True, check=True, timeout=60).stdout
        self.assertIn(b"    1  " + long_name.encode() + b"  C   8,0\r\n", listing)
        self.assertIn(b"    2  " + b" " * 29 + b"ID  C   3,0\r\n", listing)


if __name__ == '__main__':
    require_programs()
    unittest.main()
