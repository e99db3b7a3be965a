#!/usr/bin/python3
"""Writes the bundled sample table sample.dbf with its dBase III memo file sample.dbt.

A member list of a fictional rowing club: 40 fields (three pages on an 80 x 24 screen),
character, numeric, date, logical and memo fields, letters of code page 437 beyond ASCII,
long memos with paragraphs, a few deleted records. The table is written by python3-dbf
(Debian package python3-dbf); the records come from a fixed seed, and the header date is
set to 2024-01-15, so a rerun writes the same bytes.

Run: /usr/bin/python3 samples/make_sample.py
"""
import datetime
import os
import random

import dbf

HERE = os.path.dirname(os.path.abspath(__file__))

FIELDS = '; '.join([
    'ID N(6,0)', 'FIRSTNAME C(15)', 'LASTNAME C(20)', 'COMPANY C(30)', 'TITLE C(20)',
    'STREET C(30)', 'HOUSENO C(6)', 'ZIP C(8)', 'CITY C(20)', 'COUNTRY C(20)',
    'PHONE C(18)', 'MOBILE C(18)', 'EMAIL C(40)', 'WEBSITE C(40)', 'BIRTHDAY D',
    'JOINED D', 'LASTVISIT D', 'ACTIVE L', 'NEWSLETTER L', 'VIP L',
    'PAID L', 'FEE N(8,2)', 'BALANCE N(10,2)', 'DISCOUNT N(5,1)', 'VISITS N(5,0)',
    'POINTS N(9,0)', 'RATING N(3,0)', 'HEIGHT N(5,2)', 'LANGUAGE C(10)', 'CURRENCY C(3)',
    'CATEGORY C(12)', 'SECTION C(10)', 'BOAT C(20)', 'LOCKER N(4,0)', 'CARDNO C(16)',
    'SOURCE C(15)', 'REMARKS C(60)', 'PREFERENCE C(30)', 'NOTES M', 'HISTORY M',
])

PEOPLE = [
    ('Anna', 'Müller', 'Zürich', 'Switzerland', 'de'),
    ('José', 'Gómez', 'Málaga', 'Spain', 'es'),
    ('Françoise', 'Lefèvre', 'Besançon', 'France', 'fr'),
    ('Åsa', 'Ångström', 'Göteborg', 'Sweden', 'sv'),
    ('Björn', 'Öberg', 'Malmö', 'Sweden', 'sv'),
    ('Zoë', 'Brontë', 'Haworth', 'England', 'en'),
    ('Jürgen', 'Straßer', 'Köln', 'Germany', 'de'),
    ('Iñigo', 'Núñez', 'Logroño', 'Spain', 'es'),
    ('Kevin', "O'Brien", 'Dublin', 'Ireland', 'en'),
    ('Chloé', 'Dubois', 'Genève', 'Switzerland', 'fr'),
    ('Ümit', 'Çelik', 'Izmir', 'Turkey', 'tr'),
    ('Mary', 'Smith', 'Springfield', 'USA', 'en'),
    ('Hans', 'Gruber', 'Wien', 'Austria', 'de'),
    ('Inès', 'Martín', 'Cádiz', 'Spain', 'es'),
    ('Lukas', 'Bäcker', 'München', 'Germany', 'de'),
    ('Élodie', 'Rousseau', 'Orléans', 'France', 'fr'),
    ('Sören', 'Kierkegaard', 'Århus', 'Denmark', 'da'),
    ('Paul', 'Walker', 'Cork', 'Ireland', 'en'),
    ('Nuño', 'Peña', 'Mallorca', 'Spain', 'es'),
    ('Grete', 'Größ', 'Düsseldorf', 'Germany', 'de'),
    ('Li', 'Wei', 'Singapore', 'Singapore', 'en'),
    ('Ahmed', 'Al-Farsi', 'Muscat', 'Oman', 'ar'),
]

STREETS = ['Seestrasse', 'Harbour Road', 'Rue du Lac', 'Kanalweg', 'Calle del Río',
           'Riverside Drive', 'Strandvägen', 'Am Bootshaus']
BOATS = ['Single scull', 'Double scull', 'Coxless pair', 'Coxed four', 'Quad scull', 'Eight']
CATEGORIES = ['Senior', 'Junior', 'Masters', 'Honorary', 'Student']
SOURCES = ['Open day', 'Friend', 'Website', 'Regatta', 'Newspaper']
PREFERENCES = ['Early mornings', 'Weekends only', 'Evening training', 'Long distance',
               'Sprint races', 'Coaching juniors']

NOTE_SENTENCES = [
    'Joined after the open day and has trained with the early group ever since.',
    'Prefers the stroke seat; steady rhythm, good technique at the catch.',
    'Helped to repair the boathouse roof after the storm in March.',
    'Asked about a locker near the door because of a knee injury.',
    'Coaches the juniors on Saturday mornings and writes the training plans.',
    'Took part in the head race on the river and finished in the first third.',
    'Pays the fee by standing order; reminder letters are not needed.',
    'Would like to try sculling next season and has booked two lessons.',
]

HISTORY_LINES = [
    'Novice course, passed the swimming test.',
    'First regatta, coxed four, second place in the heat.',
    'Moved to the masters group.',
    'Club championship: winner of the single sculls.',
    'Elected to the committee as secretary.',
    'Boat "Morning Mist" named at the spring party.',
    'Coach licence, level 1.',
    'Long-distance tour of 120 km on the lake, 3 days.',
]


def paragraphs(rng, count):
    """Paragraphs of sentences separated by CR LF, long enough to wrap."""
    return '\r\n'.join(' '.join(rng.sample(NOTE_SENTENCES, rng.randint(2, 6)))
                       for _ in range(count))


def history(rng, joined):
    year = joined.year
    lines = []
    for line in rng.sample(HISTORY_LINES, rng.randint(3, len(HISTORY_LINES))):
        year += rng.randint(0, 2)
        lines.append('%d: %s' % (year, line))
    return '\r\n'.join(lines)


def main():
    rng = random.Random(1851)
    path = os.path.join(HERE, 'sample.dbf')
    for stale in (path, os.path.join(HERE, 'sample.dbt')):
        if os.path.exists(stale):
            os.remove(stale)
    table = dbf.Table(path, FIELDS, dbf_type='db3', codepage='cp437')
    table.open(mode=dbf.READ_WRITE)
    for number, (first, last, city, country, language) in enumerate(PEOPLE, start=1):
        birthday = datetime.date(1950, 1, 1) + datetime.timedelta(days=rng.randint(0, 20000))
        joined = datetime.date(1990, 1, 1) + datetime.timedelta(days=rng.randint(0, 12000))
        last_visit = joined + datetime.timedelta(days=rng.randint(0, 3000))
        company = rng.choice(['', 'Bootsbau AG', 'Lakeside Ltd.', 'Café "Zur Mühle"',
                              'Ingeniería Núñez S.L.', 'Smith & Sons'])
        notes = '' if number % 7 == 0 else paragraphs(rng, rng.randint(1, 6))
        if number == 3:
            # One long memo: many paragraphs, a path and a web address longer
            # than a memo line.
            notes = paragraphs(rng, 25) + '\r\nScans: C:\\CLUB\\MEMBERS\\SCANS\\' + \
                'LEFEVRE_FRANCOISE_APPLICATION_FORM_1998_SIGNED_AND_STAMPED.PDF' + \
                '\r\nhttps://www.example.org/rowing-club/members/archive/1998/' + \
                'lefevre-francoise/application-form-signed.pdf'
        table.append((
            number, first, last, company, rng.choice(['', 'Dr.', 'Prof.', 'Ing.']),
            rng.choice(STREETS), str(rng.randint(1, 250)), str(rng.randint(1000, 99999)),
            city, country,
            '+%d %d %07d' % (rng.randint(1, 99), rng.randint(10, 999), rng.randint(0, 9999999)),
            '' if number % 4 == 0 else '+%d %d %07d' % (rng.randint(1, 99), rng.randint(100, 999),
                                                        rng.randint(0, 9999999)),
            '%s.%s@example.org' % (first.lower(), last.lower().replace("'", '')),
            '' if number % 3 else 'https://www.example.org/~%s' % last.lower().replace("'", ''),
            birthday, joined, None if number % 5 == 0 else last_visit,
            number % 6 != 0, rng.random() < 0.6, number % 9 == 0, rng.random() < 0.8,
            rng.choice([120, 240, 360.5, 60]), round(rng.uniform(-500, 1500), 2),
            rng.choice([0, 5, 10, 12.5]), rng.randint(0, 400), rng.randint(0, 5000000),
            rng.randint(1, 10), round(rng.uniform(1.5, 2.05), 2), language,
            rng.choice(['EUR', 'CHF', 'GBP', 'SEK', 'USD']), rng.choice(CATEGORIES),
            rng.choice(['A', 'B', 'C', 'Juniors', 'Masters']), rng.choice(BOATS),
            rng.randint(1, 300), '%016d' % rng.randint(0, 10**16 - 1), rng.choice(SOURCES),
            rng.choice(['', 'Prefers e-mail.', 'Key for the boathouse: yes (no. 12).',
                        'Pays 50% of the fee as a student.', 'Back from injury in "spring".']),
            rng.choice(PREFERENCES), notes, history(rng, joined),
        ))
    for number in (5, 12, 18):
        dbf.delete(table[number - 1])
    table.close()
    with open(path, 'r+b') as f:
        f.seek(1)
        f.write(bytes([124, 1, 15]))


if __name__ == '__main__':
    main()
