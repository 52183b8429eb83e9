"""Where each statement of a source file begins and ends.

The line table says on which lines code begins; this module reads the source
from there to the statement's end, so that a note gives all its lines. The
source is read as code only: comments, string and character literals are
masked first, so that no bracket or semicolon inside them counts.
"""

import re


def masked(text, literals):
    """The text with comments (and, when literals, the contents of string and character
    literals) replaced by blanks: the same length, the same lines."""
    out = list(text)
    index, length = 0, len(text)

    def blank(begin, end):
        out[begin:end] = ["\n" if char == "\n" else " " for char in text[begin:end]]

    while index < length:
        special = SPECIAL.search(text, index)  # plain code up to the next comment or quote
        if special is None:
            break
        index = special.start()
        if text.startswith("//", index):
            end = text.find("\n", index)
            end = length if end < 0 else end
            blank(index, end)
            index = end
        elif text.startswith("/*", index):
            end = text.find("*/", index + 2)
            end = length if end < 0 else end + 2
            blank(index, end)
            index = end
        elif text[index] == "'" and in_number(text, index):
            index += 1  # a digit separator (1'000), not a character literal
        elif text[index] == '"' and RAW_PREFIX.search(text, max(0, index - 3), index):
            delimiter = text[index + 1 : text.find("(", index, index + 18)]
            end = text.find(f"){delimiter}\"", index)
            end = length if end < 0 else end + len(delimiter) + 1
            if literals:
                blank(index + 1, end)  # a raw string's quotes and backslashes are its text
            index = end + 1
        elif text[index] in "\"'":
            quote, end = text[index], index + 1
            while end < length and text[end] not in (quote, "\n"):
                end += 2 if text[end] == "\\" else 1
            if literals:
                blank(index + 1, min(end, length))  # the quotes stay
            index = end + 1
        else:
            index += 1
    return "".join(out)


# A lambda's head from its capture's ']' to its body's '{': parameters (with a nested pair
# of parentheses at most), specifiers and a trailing return type.
LAMBDA = re.compile(
    r"\]\s*(?:\([^()]*(?:\([^()]*\)[^()]*)*\))?\s*(?:(?:mutable|constexpr|consteval|noexcept)\s*)*"
    r"(?:->\s*[\w:<>,\s*&]+?)?\s*\{"
)
# Where a comment or a literal may begin.
SPECIAL = re.compile(r"//|/\*|[\"']")
# R, u8R, uR, UR or LR just before a '"' begins a raw string literal.
RAW_PREFIX = re.compile(r"(?<![\w])(?:u8|u|U|L)?R$")


def in_number(text, index):
    """Whether the ' at index is inside a number: a pp-number begins with a digit (or a
    '.' and a digit) and goes on with letters, digits, '.' and separators."""
    start = index
    while start > 0 and (text[start - 1].isalnum() or text[start - 1] in "_.'"):
        start -= 1
    token = text[start:index]
    return bool(token) and (token[0].isdigit() or (token[0] == "." and token[1:2].isdigit()))


class Source:
    """A file's statements, found by reading the bodies of the functions that the debug
    information places in it."""

    def __init__(self, lines):
        self.lines = lines
        whole = "\n".join(lines)
        self.code = masked(whole, literals=True).split("\n")
        self.uncommented = masked(whole, literals=False).split("\n")
        self.found = {}  # a function's first line -> its (first line, column, last line, end column)
        self.separate = set()  # (line, column) of the statements noted on their own on a shared line
        self.answers = {}  # statement()'s arguments, with the counts that date them -> its answer

    def chars(self, line, column):
        """(line, column, char) of each code character from a position to the file's end."""
        for number in range(line, len(self.code) + 1):
            code = self.code[number - 1]
            for index in range(column if number == line else 0, len(code)):
                if not code[index].isspace():
                    yield number, index, code[index]

    def add_function(self, line):
        """Reads the body of the function declared on line (from 1) into statements."""
        if line in self.found or not 0 < line <= len(self.code):
            return
        self.found[line] = []
        depth = 0
        body = None
        for number, index, char in self.chars(line, 0):
            if char in "([":
                depth += 1
            elif char in ")]":
                depth -= 1
            elif char == ";" and depth == 0:
                # A declaration, or a statement with a lambda in it (an argument of a call,
                # `[] { ... }` without parameters): the lambda's body, the function of this line.
                body = self.lambda_body(line)
                break
            elif char == "{":
                if depth == 0 and self.opens_block(self.code[number - 1][:index]):
                    body = (number, index + 1)
                    break
                depth += 1  # a braced initializer, or a lambda's body inside parentheses
            elif char == "}":
                depth -= 1
        if body is not None:
            self.read_block(self.found[line], *body)

    def lambda_body(self, line):
        """(line, column) after the '{' of the first lambda on the line, or None."""
        found = LAMBDA.search(self.code[line - 1])
        return None if found is None else (line, found.end())

    def read_block(self, found, line, column):
        """Records the statements from after a block's '{' to its '}', nested blocks included."""
        blocks = 1
        depth = 0
        start = None
        for number, index, char in self.chars(line, column):
            if start is None:
                start = (number, index)
                if char == "}":
                    found.append((number, index, number, index + 1))
                    start = None
                    blocks -= 1
                    if blocks == 0:
                        return
                    continue
            if char in "([":
                depth += 1
            elif char in ")]":
                depth -= 1
                if char == ")" and depth == 0 and self.heads_body(start, number, index):
                    # An if's or a loop's body without braces is a statement of its own
                    # (`if (done) continue;`, `for (...) say(i);`), noted when it runs.
                    found.append((*start, number, index + 1))
                    start = None
            elif char == "{":
                if depth == 0 and self.heads_block(self.text_between(start, (number, index))):
                    found.append((*start, number, index + 1))
                    start = None
                    blocks += 1
                else:  # a braced initializer, or a lambda's body inside the statement
                    depth += 1
            elif char == "}":
                if depth > 0:
                    depth -= 1
                else:  # a block's end after a statement without its ';'
                    found.append((*start, number, index))
                    found.append((number, index, number, index + 1))
                    start = None
                    blocks -= 1
                    if blocks == 0:
                        return
            elif char == ";" and depth == 0:
                found.append((*start, number, index + 1))
                start = None

    def heads_body(self, start, line, column):
        """Whether the ')' at (line, column) ends the head of an if, a for, a while or a
        switch whose body is a single statement without braces: the next code is neither
        '{' nor the ';' of an empty body or of a do-while's end."""
        if not re.match(r"^(?:else\s+)?(if|for|while|switch)\b", self.code[start[0] - 1][start[1]:]):
            return False
        if not self.heads_block(self.text_between(start, (line, column + 1))):
            return False
        following = next(self.chars(line, column + 1), None)
        return following is not None and following[2] not in "{;"

    def text_between(self, start, end):
        """The code from start to end, both (line, column), on one line."""
        (first, column), (last, stop) = start, end
        if first == last:
            return self.code[first - 1][column:stop]
        pieces = [self.code[first - 1][column:]] + self.code[first : last - 1] + [self.code[last - 1][:stop]]
        return " ".join(pieces)

    @staticmethod
    def heads_block(statement):
        """Whether a statement that reaches a '{' is the head of a block: if, for, while,
        switch or catch with its condition, else, try or do, or nothing (a block alone)."""
        statement = " ".join(statement.split())
        if statement in ("", "else", "try", "do"):
            return True
        keyword = re.match(r"^(?:\}\s*)?(?:else\s+)?(if|for|while|switch|catch)\b", statement)
        return keyword is not None and statement.endswith(")")

    @staticmethod
    def opens_block(before):
        """In a function's head, a '{' after ')', const, noexcept, override or final opens
        its body; any other begins a braced initializer (a member's, in a constructor)."""
        before = before.rstrip()
        return before.endswith(")") or re.search(r"\b(else|try|do|const|noexcept|override|final)$", before) is not None

    def statement(self, line, function_line=None, column=None):
        """statement_at's answer, kept: a loop asks the same at each pass. The functions read
        and the lines that hold several statements only grow, so their counts date it."""
        key = (line, function_line, column, len(self.found), len(self.separate))
        if key not in self.answers:
            self.answers[key] = self.statement_at(line, function_line, column)
        return self.answers[key]

    def statement_at(self, line, function_line=None, column=None):
        """(first line, last line, text, rest, column) of the statement that the line's code
        belongs to, in the function declared on function_line when it was read: the one
        that begins on the line at column (from 0), else the first that begins on the line,
        else the one that goes on over it; rest is the code that follows it on its last line,
        often empty, up to the next statement there that has a note of its own."""
        candidates = self.found.get(function_line) or [found for each in self.found.values() for found in each]
        chosen = None
        if column is not None:
            chosen = next((found for found in candidates if found[:2] == (line, column)), None)
        if chosen is None:
            on_line = [found for found in candidates if found[0] == line]
            # `} catch (E e) {`: the code marked with the line is the handler's, not the brace's.
            chosen = next((found for found in on_line[1:2] if on_line[0][1] < found[1]
                           and self.code[line - 1][found[1]:].startswith("catch")
                           and self.code[line - 1][on_line[0][1]] == "}"), on_line[0] if on_line else None)
        if chosen is None:
            chosen = next((found for found in candidates if found[0] < line <= found[2]), None)
        if chosen is None:
            code = self.uncommented[line - 1]
            return line, line, code.strip(), "", len(code) - len(code.lstrip())
        first, column, last, end = chosen
        pieces = []
        for number in range(first, last + 1):
            begin = column if number == first else 0
            stop = end if number == last else len(self.lines[number - 1])
            pieces.append(self.uncommented[number - 1][begin:stop].rstrip())
        text = dedent_first("\n".join(piece for piece in pieces if piece.strip()))
        rest = self.uncommented[last - 1][end:]
        if self.separate:  # up to the next statement there that has a note of its own
            noted = [found[1] for found in candidates
                     if found[0] == last and found[1] >= end and found[:2] in self.separate]
            rest = rest[: min(noted) - end] if noted else rest
        return first, last, text, rest.strip(), column

    def block_end(self, line, function_line):
        """The line of the '}' that closes the block whose head is the statement that begins
        on the line (a loop's body), or None when that statement heads no block."""
        head = next((found for found in self.found.get(function_line, []) if found[0] == line), None)
        if head is None or self.code[head[2] - 1][head[3] - 1 : head[3]] != "{":
            return None
        depth = 1
        for number, _, char in self.chars(head[2], head[3]):
            depth += {"{": 1, "}": -1}.get(char, 0)
            if depth == 0:
                return number
        return None

    def shared_lines(self, function_line):
        """{line: [(column, last line, end column)]} of the lines on which two or more
        statements of the function begin (a block's closing brace is none), in order."""
        on_line = {}
        for first, column, last, end in self.found.get(function_line, []):
            if self.code[first - 1][column] != "}":
                on_line.setdefault(first, []).append((column, last, end))
        return {line: sorted(each) for line, each in on_line.items() if len(each) > 1}

    def begins_on(self, line, function_line):
        """Whether a statement of the function declared on function_line begins on the line."""
        return any(found[0] == line for found in self.found.get(function_line, []))


def dedent_first(text):
    """The first line without its indentation; the others keep theirs relative to it."""
    lines = text.split("\n")
    if not lines:
        return text
    indent = len(lines[0]) - len(lines[0].lstrip())
    result = [lines[0].strip()]
    for line in lines[1:]:
        result.append(line[indent:] if line[:indent].strip() == "" else line.strip())
    return "\n".join(result)
