"""Where a function's definition stands in its source file: its head's first line and its
closing brace's line, found from any line of it. A member defined inside its class is a
definition of its own, not the class around it.

Read from the braces, with strings, character literals, comments and preprocessor lines
left out: a brace whose head is a class's, a struct's, a union's, an enum's, a namespace's
or an extern block's holds definitions; the outermost other brace around a line is the
body of the function that holds it."""

import re

HOLDER = re.compile(r"^(?:template\s*<.*>\s*)?(?:class|struct|union|enum|namespace)\b|^extern\s*\"|^namespace$|^$",
                    re.S)
LABEL = re.compile(r"^\s*(?:public|private|protected)\s*:(?!:)")


def braces(lines):
    """[(line, column, character)] of each brace outside strings, comments and preprocessor
    lines, lines counted from 1; and the same for ';', which ends a head."""
    found = []
    in_comment = False
    for number, text in enumerate(lines, start=1):
        column = 0
        if not in_comment and text.lstrip().startswith("#"):
            continue
        while column < len(text):
            if in_comment:
                end = text.find("*/", column)
                if end == -1:
                    break
                in_comment = False
                column = end + 2
                continue
            char = text[column]
            if text.startswith("//", column):
                break
            if text.startswith("/*", column):
                in_comment = True
                column += 2
                continue
            if char in "\"'":
                column = quoted_end(text, column)
                continue
            if char in "{};":
                found.append((number, column, char))
            column += 1
    return found


def quoted_end(text, start):
    """The column after the string or character literal that starts at start."""
    quote = text[start]
    column = start + 1
    while column < len(text) and text[column] != quote:
        column += 2 if text[column] == "\\" else 1
    return column + 1


def head_text(lines, start, end):
    """The text from (line, column) start up to (not including) end."""
    (first_line, first_column), (last_line, last_column) = start, end
    if first_line == last_line:
        return lines[first_line - 1][first_column:last_column]
    parts = [lines[first_line - 1][first_column:]]
    parts += lines[first_line : last_line - 1]
    parts.append(lines[last_line - 1][:last_column])
    return "\n".join(parts)


def bodies(lines):
    """[(head line, closing line)] of each function defined in lines, in order: the braces
    that hold no definitions and stand inside none but those that do."""
    found = []
    stack = []  # for each brace open: whether it holds definitions, where its head and the text before it begin
    previous_end = (1, 0)  # where the text before the next head begins
    for line, column, char in braces(lines):
        if char == "{":
            head = head_text(lines, previous_end, (line, column))
            holds = HOLDER.match(strip_head(head)) is not None and all(entry[0] for entry in stack)
            stack.append((holds, head_begins(previous_end, head), previous_end))
            previous_end = (line, column + 1)
        elif char == "}":
            # A braced initialiser in a head (a member's `size_{size}`) goes on with its head.
            in_head = lines[line - 1][column + 1 :].lstrip().startswith((",", "{", ")"))
            if stack:
                holds, head_start, before = stack.pop()
                if in_head:
                    previous_end = before
                elif not holds and all(entry[0] for entry in stack):
                    found.append((head_start[0], line))
            if not in_head:
                previous_end = (line, column + 1)
        else:
            previous_end = (line, column + 1)
    return found


def strip_head(head):
    """A head without its comments' lines and access labels, as HOLDER reads it."""
    kept = [line for line in head.split("\n") if not skipped(line)]
    return LABEL.sub("", "\n".join(kept)).strip()


def head_begins(start, head):
    """(line, column) of the head's first character that is not a blank, a comment or a label."""
    line, column = start
    for text in head.split("\n"):
        stripped = LABEL.sub("", text) if LABEL.match(text) else text
        if stripped.strip() and not skipped(stripped):
            return (line, column)
        line += 1
        column = 0
    return start


def skipped(line):
    """Whether a line of a head is no part of it: a comment's, a preprocessor line."""
    return line.strip().startswith(("//", "/*", "*", "#"))
