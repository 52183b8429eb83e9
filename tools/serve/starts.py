"""The starting points a learner picks: an empty program, each check of rational-demo and
each demonstration of friend-demo, cut from the project's own sources with a main that runs
it and the class's files beside it, and a file of the learner's own."""

import os
import re

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir))

EMPTY = """#include <iostream>

int main() {
    std::cout << "Hello" << std::endl;
}
"""

# Each program: where its checks are, the table that names them, and the files of the
# class they use, compiled alongside.
PROGRAMS = (
    {
        "program": "rational-demo",
        "source": "overload/rational/tests.cpp",
        "header": '"tests.h"',
        "table": re.compile(r'^\s*\{"(\w+)", "([^"]*)", (?:true|false), \w+\},', re.M),
        "files": ("overload/rational/Rational.h", "overload/rational/Rational.cpp"),
    },
    {
        "program": "friend-demo",
        "source": "friend/test.cpp",
        "header": '"test.h"',
        "table": re.compile(r'^\s*\{"(\w+)", "([^"]*)", \w+\},', re.M),
        "files": ("friend/Flower.h", "friend/Flower.cpp", "friend/bounded_text.h", "friend/bounded_text.cpp"),
    },
)

# What a file of a run may be called: a learner's own name, spaces, digits first and all,
# but no folder, no hidden file, and nothing that a compiler would read as an option.
FILE_NAME = re.compile(r"^\w[\w .+-]{0,63}\.(?:cpp|cc|cxx|h|hpp)$")
# The name a learner's file is given when its own is not one of those.
FALLBACK_NAME = "main.cpp"

# The head of a function defined at the file's top level.
HEAD = re.compile(r"^(?:bool|void|int) (\w+)\(")


def _functions(text):
    """Name: (position, text with the comment above it), for each function at the top level:
    one line, or its head to the closing brace in the first column."""
    lines = text.splitlines()
    found = {}
    index = 0
    while index < len(lines):
        head = HEAD.match(lines[index])
        if head is None or lines[index].endswith(";"):
            index += 1
            continue
        first = index
        while first > 0 and lines[first - 1].startswith("//"):
            first -= 1
        last = index
        if lines[index].count("{") != lines[index].count("}"):
            while last < len(lines) and lines[last] != "}":
                last += 1
        found[head.group(1)] = (index, "\n".join(lines[first : last + 1]))
        index = last + 1
    return found


def _needed(name, functions):
    """The function and those it calls, to the last one, in the file's order."""
    wanted, queue = set(), [name]
    while queue:
        current = queue.pop()
        if current in wanted:
            continue
        wanted.add(current)
        body = functions[current][1]
        queue += [other for other in functions if other not in wanted and re.search(rf"\b{other}\b", body)]
    return sorted(wanted, key=lambda each: functions[each][0])


def _read(relative):
    with open(os.path.join(ROOT, relative), encoding="utf-8") as source:
        return source.read()


def _one(program, name, shows, text, functions):
    includes = [line for line in text.splitlines() if line.startswith(("#include", "#undef"))
                and program["header"] not in line]
    main_name = f"{name}.cpp"
    body = "\n\n".join(functions[each][1] for each in _needed(name, functions))
    code = (f"// {name} of {program['program']} ({program['source']}): {shows}.\n"
            + "\n".join(includes) + "\n\n" + body + f"\n\nint main() {{ {name}(); }}\n")
    files = {main_name: code}
    for relative in program["files"]:
        files[os.path.basename(relative)] = _read(relative)
    return {"name": name, "group": program["program"], "main": main_name, "files": files,
            "stdin": "1 2 3 4\n" if name == "testStream" else ""}


def learner_point(path):
    """The starting point of a learner's file, with a note of what was made of it: a name
    that a run cannot take is replaced, and a file that is not UTF-8 is read as Latin-1."""
    with open(path, "rb") as mine:
        data = mine.read()
    given = os.path.basename(path)
    name = given if given.endswith(".cpp") else given + ".cpp"
    notes = []
    if not FILE_NAME.match(name) or name == "program":
        name = FALLBACK_NAME
        notes.append(f"{given} is called {name} here: a file's name is letters, digits, spaces and _ . + -, "
                     "up to 64, not starting with . or -, and ending .cpp.")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        # Every byte is a Latin-1 character: the file opens whatever it is.
        text = data.decode("latin-1")
        notes.append(f"{given} is not UTF-8: it is read as Latin-1 (ISO 8859-1), and runs as UTF-8.")
    point = {"name": name, "group": "your file", "main": name, "files": {name: text}, "stdin": ""}
    if notes:
        point["note"] = " ".join(notes)
    return point


def starting_points(learner_file=None):
    """Each starting point: name, group, main (the file the editor opens on), files
    (name: text), stdin, and for a learner's file a note of what was made of it, if anything."""
    points = [{"name": "empty", "group": "a program of your own", "main": "main.cpp", "files": {"main.cpp": EMPTY},
               "stdin": ""}]
    if learner_file is not None:
        points.insert(0, learner_point(learner_file))
    for program in PROGRAMS:
        text = _read(program["source"])
        functions = _functions(text)
        for name, shows in program["table"].findall(text):
            if name in functions:
                points.append(_one(program, name, shows, text, functions))
    return points
