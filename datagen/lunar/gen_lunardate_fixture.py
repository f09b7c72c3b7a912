#!/usr/bin/python3
"""Month starts of the Chinese calendar 1900-2099 from Debian's python3-lunardate.

Writes tests/fixtures/lunardate_months_1900_2099.csv: one line per lunar month
that begins between 1900-01-31 and 2099-12-31 (solar date of its first day,
lunar year, month, leap flag). Every day of the sweep follows from these lines:
a day belongs to the month of the last line at or before it.

    /usr/bin/python3 datagen/lunar/gen_lunardate_fixture.py
"""
import datetime
import os

import lunardate

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, '..', '..', 'tests', 'fixtures', 'lunardate_months_1900_2099.csv'))


def main():
    day = datetime.date(1900, 1, 31)
    end = datetime.date(2099, 12, 31)
    lines = ['date,year,month,leap']
    while day <= end:
        ld = lunardate.LunarDate.fromSolarDate(day.year, day.month, day.day)
        if ld.day == 1:
            lines.append('%s,%d,%d,%d' % (day.isoformat(), ld.year, ld.month, 1 if ld.isLeapMonth else 0))
        day += datetime.timedelta(days=1)
    with open(OUT, 'w', encoding='utf-8', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
