"""Where each statement of a line that holds several begins in the code.

gdb's line table gives a line, not a column, so `a = b; c = d;` is one place to it.
The DWARF line table (line_columns.py) gives each row's column too: a row belongs to
the statement whose text holds its column, and the first code of each statement gets
a breakpoint of its own. Only the lines that hold two statements or more are read so;
no other line gets a breakpoint more. This module needs no gdb: it is given the rows
and the functions' address ranges.
"""

import os
import struct

import line_columns


def program_rows(program):
    """The DWARF line table's rows of the program, or None where it cannot be read (then
    a shared line is noted as one statement, as without columns)."""
    try:
        return line_columns.rows(program)
    except (OSError, line_columns.LineTableError, IndexError, ValueError, struct.error):
        return None


def same_file(listed, path):
    """Whether a line table's file name is the file at path (a relative name, of DWARF 4,
    is relative to the compilation folder, which the line table does not give)."""
    if os.path.isabs(listed):
        return os.path.normpath(listed) == path
    return path.endswith("/" + os.path.normpath(listed))


def load_bias(gdb_lines, rows, path):
    """What to add to the file's addresses to get the running program's: the offset that
    puts every row of gdb's line table ({pc: line}) for path onto a DWARF row of the same
    line; None where none does (the tables do not agree, or a row has no column)."""
    own = {}
    for row in rows:
        if not row.end_sequence and same_file(row.file, path):
            own[row.address] = row.line
    lines = {pc: line for pc, line in gdb_lines.items() if line != 0}
    own_lines = [address for address, line in own.items() if line != 0]
    if not lines or not own_lines:
        return None
    bias = min(lines) - min(own_lines)
    if any(own.get(pc - bias) != line for pc, line in lines.items()):
        return None
    if all(row.column == 0 for row in rows if same_file(row.file, path) and row.line in lines.values()):
        return None  # a compiler that records no columns
    return bias


def ranges(rows, path, bias):
    """(start, end, line, column) of each run of code that one row of path's begins,
    running addresses; a row that another at its address follows has no code."""
    found = []
    for row, following in zip(rows, rows[1:]):
        if row.end_sequence or following.address <= row.address or not same_file(row.file, path):
            continue
        found.append((row.address + bias, following.address + bias, row.line, row.column))
    return found


def statement_at(statements, column):
    """The column (from 0) where the statement begins that code marked with the column
    (from 1) of its line belongs to, of the line's statements [(column, last line, end
    column)]: the last that begins before it, whose block's end (`{ Tally t; }`, where t
    dies) is its own; None before the first (column 0 is none)."""
    for start, _, _ in reversed(statements):
        if start < column:
            return start
    return None


def placements(code, functions, loops=frozenset()):
    """For functions [(start, end, {line: [(column, last line, end column)]})], each with the
    lines on which several of its statements begin, and code from ranges(): (starts, spans).
    starts: (pc, line, column) where the code of each of those statements first begins,
    after code that is not its own, and for a loop's head in loops, (line, column), each
    time it begins again (its test, after the body); spans: (start, end, line, column) of
    all their code. Code of a statement met again otherwise is its clean-up."""
    starts, spans = [], []
    for start, end, shared in functions:
        previous = None
        met = set()
        for begin, stop, line, row_column in sorted(run for run in code if start <= run[0] < end):
            place = None
            if line in shared:
                column = statement_at(shared[line], row_column)
                if column is not None:
                    place = (line, column)
                    spans.append((begin, stop, line, column))
            if place is not None and place != previous and (place not in met or place in loops):
                met.add(place)
                starts.append((begin, *place))
            previous = place
    return starts, spans
