"""The viewer shows the long names a Visual FoxPro database container gives a table: on the
record page, and on the info screen with the table's long name and each field's stored name
beside its long one; a missing container leaves the stored names and says why on the info
screen."""
import os
import unittest

import vfp_database as vfp
from viewer_tmux import ViewerTest, require_programs

FIELDS = [('CUSTOMERNU', 'I', 4), ('SOCIALSECU', 'C', 11)]
RECORDS = [[7, '123-45-6789']]


class LongNames(ViewerTest):
    def test_the_page_and_the_info_screen_show_the_containers_names(self):
        vfp.write_vfp_table(os.path.join(self.dir, 'cust.dbf'), FIELDS, RECORDS, 'sales.dbc')
        vfp.write_container(os.path.join(self.dir, 'sales.dbc'),
                            [('customer_accounts', 'cust.dbf',
                              ['customernumber', 'socialsecuritynumber'])])
        pane = self.start(['cust.dbf'])
        # The page has room for ten characters of a name before the values.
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


if __name__ == '__main__':
    require_programs()
    unittest.main()
