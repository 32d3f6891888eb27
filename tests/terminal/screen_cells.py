#!/usr/bin/env python3
"""Reads what `tmux capture-pane -e -p` prints and reports cells of the pane.

    screen_cells.py ROW COLUMN LENGTH < capture

prints the text of the cells and their foreground and background as PC colour numbers
(0-15), "d" for the terminal's default colour, or "mixed" when the cells differ:

    TEXT<TAB>FOREGROUND<TAB>BACKGROUND

Rows and columns count from 1.
"""
import re
import sys

# ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to PC order.
PC_COLOUR = [0, 4, 2, 6, 1, 5, 3, 7]
SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b[\[\]][^a-zA-Z]*[a-zA-Z]")


def apply(parameters, state):
    codes = [int(p) if p else 0 for p in re.split(r"[;:]", parameters)] if parameters else [0]
    i = 0
    while i < len(codes):
        c = codes[i]
        if c == 0:
            state.update(fg="d", bg="d", bold=False)
        elif c == 1:
            state["bold"] = True
        elif c == 22:
            state["bold"] = False
        elif 30 <= c <= 37:
            state["fg"] = PC_COLOUR[c - 30]
        elif 90 <= c <= 97:
            state["fg"] = PC_COLOUR[c - 90] + 8
        elif 40 <= c <= 47:
            state["bg"] = PC_COLOUR[c - 40]
        elif 100 <= c <= 107:
            state["bg"] = PC_COLOUR[c - 100] + 8
        elif c == 39:
            state["fg"] = "d"
        elif c == 49:
            state["bg"] = "d"
        elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            n = codes[i + 2]
            value = PC_COLOUR[n] if n < 8 else (PC_COLOUR[n - 8] + 8 if n < 16 else "x%d" % n)
            state["fg" if c == 38 else "bg"] = value
            i += 2
        i += 1


def parse(text):
    state = {"fg": "d", "bg": "d", "bold": False}
    rows = []
    for line in text.split("\n"):
        cells = []
        at = 0
        while at < len(line):
            if line[at] == "\x1b":
                m = SGR.match(line, at)
                if m:
                    apply(m.group(1), state)
                    at = m.end()
                    continue
                m = OTHER_ESCAPE.match(line, at)
                at = m.end() if m else at + 1
                continue
            fg = state["fg"]
            if state["bold"] and isinstance(fg, int) and fg < 8:
                fg += 8
            cells.append((line[at], fg, state["bg"]))
            at += 1
        rows.append(cells)
    return rows


def main():
    row, column, length = (int(a) for a in sys.argv[1:4])
    rows = parse(sys.stdin.read())
    cells = rows[row - 1] if row - 1 < len(rows) else []
    picked = [cells[c] if c < len(cells) else (" ", "d", "d") for c in range(column - 1, column - 1 + length)]

    def uniform(values):
        return str(values[0]) if all(v == values[0] for v in values) else "mixed"

    text = "".join(c[0] for c in picked)
    print("%s\t%s\t%s" % (text, uniform([c[1] for c in picked]), uniform([c[2] for c in picked])))


if __name__ == "__main__":
    main()
