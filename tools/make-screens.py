#!/usr/bin/env python3
"""Writes the two default screen pictures, screens/qfileid1.scr (area
selection) and screens/qfileid2.scr (description editor), as ANSI screens in
code page 437.

The pictures are laid out around the cells the program writes itself: every
field sits on a bright-white-on-cyan panel (0x3F), the list rows of screen 1
carry black-on-cyan separators (0x30) in columns 11 and 54, and nothing the
program draws over is needed to read the picture. Each row is placed with a
cursor position of its own, and the bottom-right cell is never written, so
the picture never scrolls.

    python3 tools/make-screens.py        # rewrites both files
"""
import os
import sys

COLS, ROWS = 80, 25

BODY = 0x3F      # bright white on cyan: the program's own fields
LABEL = 0x30     # black on cyan
ACCENT = 0x31    # blue on cyan
FRAME = 0x3F     # frame lines
BAND = 0x1F      # bright white on blue: title band and footer
BAND_TITLE = 0x1E  # yellow on blue
BAND_TEXT = 0x17   # light grey on blue
SEPARATOR = 0x30   # list column separators


class Picture:
    def __init__(self, fill_attr):
        self.cells = [[(' ', fill_attr) for _ in range(COLS)] for _ in range(ROWS)]
        self.fill_attr = fill_attr

    def put(self, col, row, text, attr):
        for i, ch in enumerate(text):
            c = col + i
            if 1 <= c <= COLS:
                self.cells[row - 1][c - 1] = (ch, attr)

    def fill(self, left, top, right, bottom, attr, ch=' '):
        for r in range(top, bottom + 1):
            self.put(left, r, ch * (right - left + 1), attr)

    def hline(self, left, right, row, attr, ends='──', line='─'):
        self.put(left, row, ends[0] + line * (right - left - 1) + ends[1], attr)

    def box(self, left, top, right, bottom, attr, title=None, title_attr=None):
        self.hline(left, right, top, attr, '┌┐')
        self.hline(left, right, bottom, attr, '└┘')
        for r in range(top + 1, bottom):
            self.put(left, r, '│', attr)
            self.put(right, r, '│', attr)
        if title:
            at = left + 2 if len(title) + 5 <= right - left + 1 else left + 1
            self.put(at, top, ' ' + title + ' ', title_attr or attr)

    def centre(self, left, right, row, text, attr):
        self.put(left + (right - left + 1 - len(text)) // 2, row, text, attr)

    def frame(self):
        """The outer double frame over rows 1..24; row 25 is the footer."""
        self.hline(1, COLS, 1, FRAME, '╔╗', '═')
        self.hline(1, COLS, 24, FRAME, '╚╝', '═')
        for r in range(2, 24):
            self.put(1, r, '║', FRAME)
            self.put(COLS, r, '║', FRAME)

    def divider(self, row, title=None):
        self.hline(1, COLS, row, FRAME, '╟╢')
        if title:
            self.put(3, row, ' ' + title + ' ', LABEL)

    def band(self, title, subtitle):
        self.fill(2, 2, COLS - 1, 4, BAND)
        self.centre(2, COLS - 1, 2, title, BAND_TITLE)
        self.centre(2, COLS - 1, 3, subtitle, BAND_TEXT)

    def footer(self, items):
        """Row 25 in the band colour: key names in yellow, their meaning after."""
        col = 2
        for key, meaning in items:
            self.put(col, 25, key, BAND_TITLE)
            col += len(key) + 1
            self.put(col, 25, meaning, BAND)
            col += len(meaning) + 2
        assert col - 2 <= COLS - 1, 'footer too long'

    def ansi(self):
        out = bytearray()
        out += b'\x1b[0m' + sgr(self.fill_attr) + b'\x1b[2J'
        current = self.fill_attr
        for r in range(1, ROWS + 1):
            last = COLS if r < ROWS else COLS - 1  # (80,25) would scroll the screen
            out += b'\x1b[%d;1H' % r
            for c in range(1, last + 1):
                ch, attr = self.cells[r - 1][c - 1]
                if attr != current:
                    out += sgr(attr)
                    current = attr
                out += ch.encode('cp437')
        out += b'\x1b[0m'
        return bytes(out)


VGA_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]  # text-mode colour bits -> ANSI colour number


def sgr(attr):
    parts = ['0']
    if attr & 0x08:
        parts.append('1')
    if attr & 0x80:
        parts.append('5')
    parts.append('3%d' % VGA_TO_ANSI[attr & 7])
    parts.append('4%d' % VGA_TO_ANSI[(attr >> 4) & 7])
    return ('\x1b[' + ';'.join(parts) + 'm').encode('ascii')


def screen1():
    p = Picture(BAND)
    p.fill(1, 1, COLS, 24, BODY)
    p.frame()
    p.band('R E Z E V O R I', 'File Area Maintenance')

    # Row 8: the area number field (33..35) and the key help line (41..74).
    p.centre(2, COLS - 1, 5, 'Type an area number, or pick a row of the list and press Enter', LABEL)
    p.box(3, 7, 37, 9, ACCENT, 'Area', LABEL)
    p.put(11, 8, 'Area number', LABEL)
    p.put(24, 8, '(', LABEL)
    p.put(30, 8, ')', LABEL)
    p.put(32, 8, '[', ACCENT)
    p.put(36, 8, ']', ACCENT)
    p.box(39, 7, 78, 9, ACCENT, 'Keys', LABEL)

    # The list: number 7..9, name 13..52, CD-ROM 57..61, bar 7..62, the mouse
    # column 63; separators in columns 11 and 54.
    p.hline(3, 64, 11, ACCENT, '┌┐')
    p.put(11, 11, '┬', ACCENT)
    p.put(54, 11, '┬', ACCENT)
    p.put(3, 12, '│', ACCENT)
    p.put(64, 12, '│', ACCENT)
    p.put(7, 12, 'No.', LABEL)
    p.put(11, 12, '│', SEPARATOR)
    p.put(13, 12, 'Area Name', LABEL)
    p.put(54, 12, '│', SEPARATOR)
    p.put(56, 12, 'CD-ROM', LABEL)
    for r in range(13, 18):
        p.put(3, r, '│', ACCENT)
        p.put(11, r, '│', SEPARATOR)
        p.put(54, r, '│', SEPARATOR)
        p.put(64, r, '│', ACCENT)
    p.hline(3, 64, 18, ACCENT, '└┘')
    p.put(11, 18, '┴', ACCENT)
    p.put(54, 18, '┴', ACCENT)

    # Area count at 69..71 of row 12, last area at 69..71 of row 17.
    p.box(66, 11, 78, 13, ACCENT, 'Areas', LABEL)
    p.box(66, 16, 78, 18, ACCENT, 'Last area', LABEL)
    p.put(68, 17, '[', ACCENT)
    p.put(72, 17, ']', ACCENT)

    # Messages: rows 20..22, columns 6..74.
    p.box(3, 19, 78, 23, ACCENT, 'Messages', LABEL)

    p.footer([('Esc', 'Exit'), ('Enter', 'Process'), ('PgUp/PgDn', 'Page'),
              ('Home/End', 'First/Last'), ('F3', 'Redisplay')])
    return p


def screen2():
    p = Picture(BAND)
    p.fill(1, 1, COLS, 24, BODY)
    p.frame()
    p.band('R E Z E V O R I', 'Description Editor')
    p.centre(2, COLS - 1, 5, 'Edit the description; F2 saves it with the file\'s new size and date', LABEL)

    # Row 8: the key help line (38..75).
    p.box(3, 7, 34, 9, ACCENT, 'Listing', LABEL)
    p.put(5, 8, 'F2', ACCENT)
    p.put(8, 8, 'Save', LABEL)
    p.put(14, 8, 'Esc', ACCENT)
    p.put(18, 8, 'Skip', LABEL)
    p.put(24, 8, 'F10', ACCENT)
    p.put(28, 8, 'Quit', LABEL)
    p.box(36, 7, 78, 9, ACCENT, 'Keys', LABEL)

    # Row 12: area number 7..9, name 13..52, CD-ROM 56..60, area count 69..71.
    p.hline(3, 78, 10, ACCENT, '┌┐')
    p.hline(3, 78, 13, ACCENT, '└┘')
    for r in (11, 12):
        p.put(3, r, '│', ACCENT)
        p.put(78, r, '│', ACCENT)
    for col in (11, 54, 63):
        p.put(col, 10, '┬', ACCENT)
        p.put(col, 11, '│', ACCENT)
        p.put(col, 12, '│', ACCENT)
        p.put(col, 13, '┴', ACCENT)
    p.put(6, 11, 'Area', LABEL)
    p.put(13, 11, 'Area Name', LABEL)
    p.put(55, 11, 'CD-ROM', LABEL)
    p.put(68, 11, 'Areas', LABEL)

    # The editor block, rows 16..20, columns 2..78: the file line in 2..33,
    # the description in 35..78; row 15 carries the mouse arrows and buttons.
    p.divider(14, 'File')
    p.put(35, 14, ' Description ', LABEL)
    p.put(3, 15, 'Name', LABEL)
    p.put(19, 15, 'Size', LABEL)
    p.put(25, 15, 'Date', LABEL)

    # Messages: rows 22 and 23, columns 6..74.
    p.divider(21, 'Messages')

    p.footer([('F2', 'Save'), ('Esc', 'Skip'), ('F3', 'Format'), ('F6', 'Re-read'),
              ('PgUp/PgDn', 'Page'), ('F10', 'Quit')])
    return p


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, '..', 'screens')
    for name, picture in (('qfileid1.scr', screen1()), ('qfileid2.scr', screen2())):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(picture.ansi())
    return 0


if __name__ == '__main__':
    sys.exit(main())
