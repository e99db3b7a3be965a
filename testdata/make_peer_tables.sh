#!/usr/bin/env bash
# Writes the tables of this folder that come from other DBF writers: python3-dbf
# (a dBase III table with a memo file, code page 437) and GDAL's ogr2ogr (the
# attribute table of a shapefile). Run from anywhere; the files land beside
# this script. Their header dates are set to 2024-01-15 so that a rerun
# writes the same bytes.
set -euo pipefail
cd "$(dirname "$0")"

/usr/bin/python3 - <<'PY'
import datetime
import dbf

table = dbf.Table(
    'pydbf_people.dbf',
    'NAME C(20); CITY C(15); AMOUNT N(10,2); QTY N(5,0); SINCE D; ACTIVE L; NOTES M',
    dbf_type='db3', codepage='cp437')
table.open(mode=dbf.READ_WRITE)
long_note = ' '.join('Paragraph %d of the notes, written by python3-dbf to check wrapping.' % i
                     for i in range(1, 41))
rows = [
    ('Müller', 'Zürich', 1234.5, 3, datetime.date(1999, 5, 1), True, 'First line\r\nSecond line'),
    ("O'Brien", 'Dublin', -0.75, 0, datetime.date(2024, 2, 29), False, long_note),
    ('Say "hi"', 'C:\\temp', 50, 12, None, None, '50% off_sale'),
    ('Ñandú', 'Málaga', None, None, datetime.date(1900, 1, 1), True, ''),
    ('Straße', 'Köln', 99999.99, 99999, datetime.date(2000, 12, 31), False, 'ß and é'),
]
for row in rows:
    table.append(row)
dbf.delete(table[2])
table.close()
PY

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/places.csv" <<'CSV'
id,name,population,area,founded
1,Springfield,30720,"12.5",1838-03-01
2,Shelbyville,8042,"7.25",1840-06-15
3,Ogdenville,120,"0.5",
4,North Haverbrook,-1,"1234567.125",1901-01-01
CSV
printf '"Integer","String(20)","Integer64","Real(12.3)","Date"\n' > "$tmp/places.csvt"
ogr2ogr -f 'ESRI Shapefile' "$tmp/out" "$tmp/places.csv" 2>/dev/null
cp "$tmp/out/places.dbf" ogr_places.dbf

# Header bytes 1..3: the date of the last update, 2024-01-15.
for f in pydbf_people.dbf ogr_places.dbf; do
  printf '\x7c\x01\x0f' | dd of="$f" bs=1 seek=1 conv=notrunc status=none
done
