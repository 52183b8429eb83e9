"""One page per section of a traced run (a check or a demonstration), to step
through in a browser: the source with the current statement, the output so
far, the live objects with their fields, and the section's chart with a cursor.

The page is one self-contained HTML file: the template beside this module
(page/step.html, step.css, step.js) with the section's steps as JSON inside.
A step is one event of the tracer's document (tools/annotate/events.md), with
two changes that make a step something a reader can follow: the writes of one
function that follow each other within a line of output become one step, and
a step that would end a line and go on writing is cut after each end of line,
so that every line of the output ends on a step of its own.
"""

import json
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATE = os.path.join(HERE, "page")
LIFECYCLE = ("born", "dies", "assigned")
CONSTRUCTOR = re.compile(r"^(?:\w+::)*(\w+)::\1(\(|$)")
DESTRUCTOR = re.compile(r"::~\w+(\(|$)")
# The stream types as a reader writes them: gdb gives their template's full name.
STREAMS = re.compile(r"std::basic_(ostream|istream)<char, std::char_traits<char> ?>")


class Step:
    """One step of a page: the event it shows and the output it ends at."""

    def __init__(self, event, at, start):
        self.event = event
        self.kind = event["kind"]
        self.at = at  # byte offset in the whole output after this step
        self.start = start  # byte offset where the text this step wrote begins
        self.last_line = event.get("line")  # of the last write merged into this one


def sections_of(document):
    """[(section index, its section event, its other events)] in run order."""
    sections = []
    for event in document["events"]:
        if event["kind"] == "section":
            sections.append((event["section"], event, []))
        elif event.get("section") is not None and sections and event["section"] == sections[-1][0]:
            sections[-1][2].append(event)
    return sections


# The events that are steps; a consumer leaves out the kinds it does not know.
STEP_KINDS = ("section", "statement", "born", "dies", "assigned", "write")


def steps_of(events, section_at, output):
    """The section's steps, from its events. The writes of one function that follow each
    other within a line are one step: `std::cout << r.getNom() << " / " << r.getDenom()`
    writes four times, and a constructor may write its line from two statements."""
    steps = []
    written = section_at
    for event in events:
        if event["kind"] not in STEP_KINDS:
            continue  # a kind these pages do not step through (call, return)
        if event["kind"] == "write":
            previous = steps[-1] if steps else None
            same_place = (
                previous is not None
                and previous.kind == "write"
                and previous.at == event["start"]
                and (previous.event["function"], previous.event["file"]) == (event["function"], event["file"])
                and output[previous.at - 1 : previous.at] != b"\n"
            )
            if same_place:
                previous.at = event["at"]
                previous.last_line = max(previous.last_line, event["line"])
                written = event["at"]
                continue
            steps.append(Step(event, event["at"], max(event["start"], written)))
        else:
            steps.append(Step(event, event["at"], written))
        written = max(written, event["at"])
    return steps


def cut_at_line_ends(steps, output):
    """Each step that writes past an end of line becomes one step per line it ends."""
    result = []
    for step in steps:
        text = output[step.start : step.at]
        cut = step.start
        for index, byte in enumerate(text[:-1]):
            if byte == ord("\n"):
                piece = Step(step.event, step.start + index + 1, cut)
                piece.kind = "write"
                result.append(piece)
                cut = piece.at
        step.start = cut
        result.append(step)
    return result


class Functions:
    """The definitions the steps show, each as its lines in its source file."""

    def __init__(self, sources):
        self.sources = sources
        self.index = {}
        self.shown = []

    def extent(self, file, first, last):
        """The lines (from 1, inclusive) of the definition holding lines first..last: up to
        the head that starts at the line's first column, down to the brace that closes it."""
        lines = self.sources[file]
        head = first
        while head > 1 and not starts_definition(lines[head - 1]):
            head -= 1
        if head == last and lines[head - 1].rstrip().endswith("}"):
            return head, head  # a function on one line
        end = last
        while end < len(lines) and not lines[end - 1].startswith("}"):
            end += 1
        return head, end

    def number(self, function, file, first, last):
        """The index in the page's list of the definition holding lines first..last, added
        when first asked. Functions are told apart by where they are, not by name: the
        tracer names all constructors alike."""
        head, end = self.extent(file, first, last)
        key = (file, head)
        if key not in self.index:
            self.index[key] = len(self.shown)
            lines = self.sources[file][head - 1 : end]
            self.shown.append({"name": reader_name(function), "file": file, "first": head, "lines": lines})
        return self.index[key]


def starts_definition(line):
    return bool(line) and not line[0].isspace() and not line.startswith(("}", "//", "#", "/*", " *"))


def frames_of(steps, functions):
    """For each step, the frames in view from the outermost: [function index, line, last line].
    The statements give the stack; a write from a function that ran no statement of its own
    (a member of the class) shows that function, inside the frames of the statement that called it."""
    stack = []  # (depth, function, file, line, last line)
    result = []
    for step in steps:
        event = step.event
        shown = stack
        if event["kind"] == "statement":
            depth = event["depth"]
            stack = [frame for frame in stack if frame[0] < depth]
            stack.append((depth, event["function"], event["file"], event["line"], event["last_line"]))
            shown = stack
        elif event["kind"] == "write":
            inner = [index for index, frame in enumerate(stack) if frame[1] == event["function"]]
            if inner:
                stack = stack[: inner[-1] + 1]
                shown = stack
            else:
                depth = stack[-1][0] + 1 if stack else 0
                shown = stack + [(depth, event["function"], event["file"], event["line"], step.last_line)]
        result.append(
            [
                [functions.number(function, file, line, last), line, last]
                for _, function, file, line, last in shown
                if file in functions.sources
            ]
        )
    return result


class Lives:
    """Each object's number within the section and what the page says of it."""

    def __init__(self, document, section_index):
        self.objects = document["objects"]
        self.numbers = {
            uid: described["number"]
            for uid, described in self.objects.items()
            if described["section"] == section_index
        }

    def number(self, uid):
        return None if uid is None else self.numbers.get(str(uid))

    def described(self, uid, birth_step):
        described = self.objects[str(uid)]
        return {
            "number": self.number(uid),
            "names": described["names"],
            "role": described["role"],
            "class": described["class"],
            "storage": described["storage"],
            "copy_of": self.number(described.get("copy_of")),
            "moved_from": self.number(described.get("moved_from")),
            "birth": birth_step,
        }


def member_label(steps, index, lives):
    """What wrote step index, as predict mode names it: 'copy constructor of #1',
    'destructor of #3', 'constructor Rational(int, int)', or the function as the tracer
    names it ('Rational::operator+', 'operator+')."""
    function = steps[index].event["function"]
    constructor = CONSTRUCTOR.match(function)
    if not constructor and not DESTRUCTOR.search(function):
        return reader_name(function)
    found = enclosing_event(steps, index, "born" if constructor else "dies")
    if found is None:
        return reader_name(function)
    number = lives.number(found["object"])
    if not constructor:
        return f"destructor of #{number}"
    described = lives.objects[str(found["object"])]
    how = found.get("constructor")
    if how == "copy" and lives.number(described.get("copy_of")) is not None:
        return f"copy constructor of #{lives.number(described['copy_of'])}"
    if how == "move" and lives.number(described.get("moved_from")) is not None:
        return f"move constructor of #{lives.number(described['moved_from'])}"
    if how == "default":
        return "default constructor"
    signature = found.get("signature") or function
    return "constructor " + signature.split("::")[-1]


def reader_name(function):
    """The function's name with std::ostream and std::istream as a reader writes them."""
    return STREAMS.sub(lambda found: f"std::{found.group(1)}", function)


def enclosing_event(steps, index, kind):
    """The born (or dies) event nearest to step index whose constructor (or destructor)
    was running when that step was written."""
    written = steps[index].start
    for distance in range(len(steps)):
        for other in (index + distance, index - distance):
            if 0 <= other < len(steps) and steps[other].kind == kind:
                event = steps[other].event
                if event["start"] <= written < event["at"]:
                    return event
    return None


def class_files(document):
    """The source files that hold members of a traced class: what they write are trace lines."""
    classes = {described["class"] for described in document["objects"].values()}
    return {
        event["file"]
        for event in document["events"]
        if event["kind"] == "write" and (event["function"] or "").split("::")[0] in classes
    }


def questions(steps, trace_files, lives):
    """{step index: the member's label}: the steps before which predict mode asks which
    member runs next: each first write of a member of the class (or of a friend)."""
    asked = {}
    for index, step in enumerate(steps):
        if step.kind != "write" or step.event["file"] not in trace_files or step.at == step.start:
            continue
        previous = steps[index - 1] if index > 0 else None
        same_call = (
            previous is not None and previous.kind == "write" and previous.event["function"] == step.event["function"]
        )
        if not same_call:
            asked[index] = member_label(steps, index, lives)
    return asked


def choices(answer, labels, salt):
    """The right answer and up to three others from the section's own labels, in a fixed order."""
    others = sorted(label for label in labels if label != answer)
    if others:
        start = salt % len(others)
        others = (others[start:] + others[:start])[:3]
    return sorted([answer] + others)


def decoded(output, start, end):
    return output[start:end].decode("utf-8", errors="replace")


def page_data(document, output, section_index, section, events, program):
    """The JSON the page steps through."""
    section_at = section["at"]
    lives = Lives(document, section_index)
    # An object of another section (one born in an earlier check that dies in this one) is
    # not among this section's objects, nor are its events among its steps.
    events = [event for event in events if event["kind"] not in LIFECYCLE or lives.number(event["object"])]
    steps = cut_at_line_ends(steps_of(events, section_at, output), output)
    section_end = max([section_at] + [step.at for step in steps])
    functions = Functions(document.get("sources", {}))
    frames = frames_of(steps, functions)
    asked = questions(steps, class_files(document), lives)
    # The wrong choices: the section's other members, and its objects' copies and deaths.
    labels = set(asked.values())
    for number in lives.numbers.values():
        labels |= {f"copy constructor of #{number}", f"destructor of #{number}"}

    def offset(at):  # in characters of the section's text, as the page counts them
        return len(decoded(output, section_at, at))

    births = {}
    page_steps = []
    for index, step in enumerate(steps):
        event = step.event
        page_step = {"kind": step.kind, "at": offset(step.at), "start": offset(step.start), "frames": frames[index]}
        if step.kind in LIFECYCLE:
            page_step["object"] = lives.number(event["object"])
            page_step["fields"] = {str(page_step["object"]): event.get("fields") or {}}
            if step.kind == "born":
                births.setdefault(str(event["object"]), index + 1)
                page_step["constructor"] = event.get("constructor")
                page_step["signature"] = event.get("signature")
            if step.kind == "assigned":
                page_step["source"] = lives.number(event.get("source"))
                page_step["how"] = event.get("how")
        elif step.kind == "statement":
            page_step["fields"] = {
                str(lives.number(uid)): values
                for uid, values in (event.get("fields") or {}).items()
                if lives.number(uid) is not None
            }
            if event.get("continued"):
                page_step["continued"] = True
        else:
            page_step["function"] = reader_name(event["function"])
        if index in asked:
            page_step["ask"] = {"answer": asked[index], "choices": choices(asked[index], labels, index)}
        page_steps.append(page_step)
    return {
        "program": program,
        "section": section["name"],
        "run": section.get("run", 1),
        "output": decoded(output, section_at, section_end),
        "functions": functions.shown,
        "objects": {
            str(lives.number(uid)): lives.described(uid, births[uid]) for uid in lives.numbers if uid in births
        },
        "steps": page_steps,
    }


def page_name(section):
    run = section.get("run", 1)
    return f"{section['name']}.html" if run == 1 else f"{section['name']}-run{run}.html"


def render(data, chart_svg, guide_href):
    """The page's HTML: the template with its style, script, chart and data inside."""

    def read(name):
        with open(os.path.join(TEMPLATE, name), encoding="utf-8") as template:
            return template.read()

    data = dict(data, guide=guide_href)
    # Inside a script element, "</" could end it early; JSON allows "<\/" for the same text.
    embedded = json.dumps(data, separators=(",", ":"), ensure_ascii=False).replace("</", "<\\/")
    title = f"{data['program']} {data['section']}"
    replacements = {
        "{{TITLE}}": escape_html(title),
        "{{STYLE}}": read("step.css"),
        "{{SCRIPT}}": read("step.js").replace("</", "<\\/"),
        "{{DATA}}": embedded,
        "{{CHART}}": chart_svg or '<p class="none">No chart for this run.</p>',
    }
    page = read("step.html")
    for placeholder, text in replacements.items():
        page = page.replace(placeholder, text)
    return page


def escape_html(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def heading_anchor(heading):
    """The anchor a Markdown renderer gives a heading: lower case, punctuation dropped, blanks as '-'."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def guide_sections(guide_path):
    """{section name: anchor} for each heading of the guide that names a section in backticks."""
    sections = {}
    if guide_path is None or not os.path.exists(guide_path):
        return sections
    with open(guide_path, encoding="utf-8") as guide:
        for line in guide:
            heading = re.match(r"^#{2,4} (.*)$", line.rstrip("\n"))
            named = heading and re.search(r"`(\w+)`", heading.group(1))
            if named and named.group(1) not in sections:
                sections[named.group(1)] = heading_anchor(heading.group(1))
    return sections


def write_pages(document, output, directory, program, charts=None, guide_path=None, guide_link=None):
    """Writes DIRECTORY/<section>.html for each section of the run (<section>-run2.html for
    its second run); returns the files' names. charts maps a page's name without its
    ending to its chart's SVG text; guide_path is the guide whose sections the pages link
    to, guide_link the address they use for it (by default its path from DIRECTORY)."""
    os.makedirs(directory, exist_ok=True)
    anchors = guide_sections(guide_path)
    written = []
    for section_index, section, events in sections_of(document):
        data = page_data(document, output, section_index, section, events, program)
        guide_href = None
        if section["name"] in anchors:
            link = guide_link or os.path.relpath(guide_path, directory).replace(os.sep, "/")
            guide_href = f"{link}#{anchors[section['name']]}"
        name = page_name(section)
        chart_svg = (charts or {}).get(name[: -len(".html")])
        with open(os.path.join(directory, name), "w", encoding="utf-8", newline="\n") as out:
            out.write(render(data, chart_svg, guide_href))
        written.append(name)
    return written
