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

Documents whose events carry `frames`, `call` and `return` events and
`source_fields` give the whole call path and the fields after each call; older
documents, without them, still make pages from the statements alone. A statement's
`pointers` are shown beside the live objects, its callers' with them, and a run's `input`
with each step's `read` on the pages of the sections that read some of it.
"""

import hashlib
import json
import os
import re

from . import definitions, why

HERE = os.path.dirname(os.path.abspath(__file__))
TEMPLATE = os.path.join(HERE, "page")
LIFECYCLE = ("born", "dies", "assigned")
CALLS = ("call", "return")
CONSTRUCTOR = re.compile(r"^(?:\w+::)*(\w+)::\1(\(|$)")
DESTRUCTOR = re.compile(r"::~\w+(\(|$)")
# The library's types as a reader writes them: gdb gives their template's full name, with
# the library's inline namespace (libstdc++'s __cxx11, libc++'s __1).
STREAMS = re.compile(r"std::(?:__1::)?basic_(ostream|istream)<char, std::(?:__1::)?char_traits<char> ?>")
STRING = re.compile(
    r"std::(?:__cxx11::|__1::)?basic_string<char, std::(?:__1::)?char_traits<char> ?, std::(?:__1::)?allocator<char> ?>"
)
VECTOR = re.compile(r"std::(?:__1::)?vector<([^<>]+), std::(?:__1::)?allocator<\1 ?> ?>")


class Step:
    """One step of a page: the event it shows and the output it ends at."""

    def __init__(self, event, at, start):
        self.event = event
        self.kind = event["kind"]
        self.at = at  # byte offset in the whole output after this step
        self.start = start  # byte offset where the text this step wrote begins
        self.last_line = event.get("line")  # of the last write merged into this one
        self.read = event.get("read")  # the characters of the input read by then, if known
        # Read at the last write merged into this one: what the page shows as it ends.
        self.fields = event.get("fields")
        self.variables = event.get("variables")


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
STEP_KINDS = ("section", "statement", "born", "dies", "assigned", "write", "call", "return", "throw", "catch")
EXCEPTIONS = ("throw", "catch")


def steps_of(events, section_at, output):
    """The section's steps, from its events. The writes of one function that follow each
    other within a line are one step: `std::cout << r.getNom() << " / " << r.getDenom()`
    writes four times, and a constructor may write its line from two statements. A call
    that returns at once, with no event between, is one step: its return."""
    steps = []
    written = section_at
    for event in events:
        if event["kind"] not in STEP_KINDS:
            continue
        previous = steps[-1] if steps else None
        if event["kind"] == "write":
            same_place = (
                previous is not None
                and previous.kind == "write"
                and previous.at == event["start"]
                and (previous.event["function"], previous.event["file"]) == (event["function"], event["file"])
                and output[previous.at - 1 : previous.at] != b"\n"
                and previous.read == event.get("read")  # a write after a read is a step of its own
            )
            if same_place:
                previous.at = event["at"]
                previous.last_line = max(previous.last_line, event["line"])
                previous.fields = event.get("fields", previous.fields)
                previous.variables = event.get("variables", previous.variables)
                written = event["at"]
                continue
            steps.append(Step(event, event["at"], max(event["start"], written)))
        elif (
            event["kind"] == "return"
            and previous is not None
            and previous.kind == "call"
            and previous.event["function"] == event["function"]
            and previous.at == event["at"]
        ):
            frames = previous.event.get("frames") or event.get("frames")
            steps[-1] = Step(dict(event, frames=frames), event["at"], written)
            steps[-1].variables = previous.variables  # read as the call began
        else:
            steps.append(Step(event, event["at"], written))
        written = max(written, event["at"])
    return steps


def unwound_in_order(steps):
    """The steps with each function that an exception left moved back to where it was left:
    right after its own last step (the throw, or the call the exception came through), before
    the destructors that run in its callers' frames as the exception goes on. The tracer
    tells those exits after them."""
    result = list(steps)
    for step in steps:
        frames = step.event.get("frames")
        if step.kind != "return" or not step.event.get("unwound") or not frames:
            continue
        index = result.index(step)
        depth = len(frames) - 1
        last = index - 1
        while last >= 0 and frame_at(result[last], depth)[0] != frames[depth]["function"]:
            last -= 1
        if last < 0 or last == index - 1:
            continue
        moved = Step(step.event, result[last].at, result[last].at)
        moved.read = result[last].read
        del result[index]
        result.insert(last + 1, moved)
    return result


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
        self.bodies = {}

    def extent(self, file, first, last):
        """The lines (from 1, inclusive) of the definition holding lines first..last: from its
        head down to the brace that closes it, a member defined in its class's braces too;
        where the braces tell none, up to the head that starts at the line's first column."""
        if file not in self.bodies:
            self.bodies[file] = definitions.bodies(self.sources[file])
        for head, end in self.bodies[file]:
            if head <= first <= end:
                return head, max(end, last)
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


def statement_extents(document):
    """{file: {line: (first, last)}}: the lines of the statement that each line belongs to."""
    extents = {}
    for event in document["events"]:
        if event["kind"] == "statement":
            lines = extents.setdefault(event["file"], {})
            for line in range(event["line"], event["last_line"] + 1):
                lines.setdefault(line, (event["line"], event["last_line"]))
    return extents


def frames_of(steps, functions, extents):
    """For each step, the frames in view from the outermost: {function (its index in the
    page's functions), line, last_line}.
    An event's own `frames`, where the document has them, are the whole call path. Without
    them the statements give the stack; a write from a function that ran no statement of its
    own (a member of the class) shows that function, inside the frames of the statement that
    called it."""
    stack = []  # (depth, function, file, line, last line)
    result = []
    shown = []
    for step in steps:
        event = step.event
        before = shown
        shown = stack
        if event.get("frames"):
            shown = []
            for depth, frame in enumerate(event["frames"]):
                line = frame["line"]
                first, last = extents.get(frame["file"], {}).get(line, (line, line))
                if depth == len(event["frames"]) - 1 and step.kind == "write":
                    first, last = line, max(line, step.last_line)
                # A return is where the function stood last (its return statement), not its first line.
                if depth == len(event["frames"]) - 1 and step.kind == "return" and depth < len(before):
                    if before[depth][1:3] == (frame["function"], frame["file"]):
                        first, last = before[depth][3:]
                shown.append((depth, frame["function"], frame["file"], first, last))
        elif event["kind"] == "statement":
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
                {"function": functions.number(function, file, line, last), "line": line, "last_line": last}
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
            "role": role(described),
            "class": described["class"],
            "storage": described["storage"],
            "copy_of": self.number(described.get("copy_of")),
            "moved_from": self.number(described.get("moved_from")),
            "birth": birth_step,
        }


def role(described):
    """The object's kind as the page shows it: a function's local that is returned into a
    by-value parameter (`printRational(r++)`) is, in the end, that parameter."""
    names = described["names"]
    if names and re.match(r"(unnamed )?parameter ", names[-1]):
        return "parameter"
    return described["role"]


def member_label(steps, index, lives):
    """What wrote step index, as predict mode names it, and what kind of member that is:
    ('copy constructor, copying #1', 'copy'), ('destructor, destroying #3', 'destructor'),
    ('constructor Rational(int, int)', 'constructor'), or the function as the tracer names
    it ('Rational::operator+(Rational const&)', 'function'). A copy names its source and a
    destructor its own object, each said in words, so that neither reads as the other."""
    function = steps[index].event["function"]
    constructor = CONSTRUCTOR.match(function)
    if not constructor and not DESTRUCTOR.search(function):
        return reader_name(function), "function"
    found = enclosing_event(steps, index, "born" if constructor else "dies")
    if found is None:
        return reader_name(function), "function"
    if not constructor:
        return destroying(lives.number(found["object"])), "destructor"
    described = lives.objects[str(found["object"])]
    how = found.get("constructor")
    if how == "copy" and lives.number(described.get("copy_of")) is not None:
        return copying(lives.number(described["copy_of"])), "copy"
    if how == "move" and lives.number(described.get("moved_from")) is not None:
        return moving(lives.number(described["moved_from"])), "move"
    if how == "default":
        return "default constructor", "constructor"
    return constructor_label(found.get("signature") or function), "constructor"


def copying(number):
    return f"copy constructor, copying #{number}"


def moving(number):
    return f"move constructor, moving from #{number}"


def destroying(number):
    return f"destructor, destroying #{number}"


def constructor_label(signature):
    """'constructor Box(int, std::string)': the name without its class, the parameters whole."""
    name, paren, parameters = reader_name(signature).partition("(")
    return "constructor " + name.split("::")[-1] + paren + parameters


def base_name(function):
    """The name without its class and parameters: 'Rational::operator+(Rational const&)' -> 'operator+'."""
    return function.split("(")[0].split("::")[-1]


def reader_name(function):
    """The function's name with std::ostream, std::istream, std::string and std::vector<T>
    as a reader writes them."""
    named = STRING.sub("std::string", STREAMS.sub(lambda found: f"std::{found.group(1)}", function))
    return VECTOR.sub(lambda found: f"std::vector<{found.group(1)}>", named)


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


class Members:
    """The members and friends of the run that could have written a trace line: the
    rivals a question offers against the right answer. A function the run steps through
    (a learner's, in the class's file) is one too; main and the section's function are not."""

    def __init__(self, document, trace_files):
        self.functions = sorted(
            {
                reader_name(event["function"])
                for event in document["events"]
                if event["kind"] == "write"
                and event["file"] in trace_files
                and base_name(event["function"]) != "main"
                and not CONSTRUCTOR.match(event["function"])
                and not DESTRUCTOR.search(event["function"])
            }
        )
        born = [event for event in document["events"] if event["kind"] == "born"]
        self.constructors = sorted(
            {constructor_label(event["signature"]) for event in born if event.get("constructor") == "other"}
        )
        if any(event.get("constructor") == "default" for event in born):
            self.constructors.append("default constructor")
        self.moves = any(event.get("constructor") == "move" for event in born)

    def rivals(self, answer, kind, alive):
        """Groups of labels, nearest rivals first, each naming only objects in alive. Every
        kind of member comes last, so that a question with few objects alive (the last
        destructor of a section) still offers wrong answers of other kinds, not its answer
        beside the section's own code, which a reader soon learns to strike."""
        copies = [copying(number) for number in alive]
        moves = [moving(number) for number in alive] if self.moves else []
        deaths = [destroying(number) for number in alive]
        if kind == "function":
            same = [name for name in self.functions if base_name(name) == base_name(answer)]
            owner = answer.split("(")[0].rpartition("::")[0]
            kin = [name for name in self.functions if owner and name.startswith(owner + "::")]
            return [same, kin, self.functions, self.constructors + copies, deaths]
        if kind in ("copy", "move"):
            return [copies + moves, self.constructors, deaths, self.functions]
        if kind == "destructor":
            return [deaths, copies + moves, self.functions, self.constructors]
        return [self.constructors, copies + moves, self.functions, deaths]


def hashed(salt, label):
    return hashlib.sha256(f"{salt}\n{label}".encode()).hexdigest()


def choices(answer, groups, salt):
    """The right answer and up to three rivals, nearest groups first, in an order fixed by
    salt but unrelated to which is right."""
    chosen = []
    for group in groups:
        for label in sorted(set(group), key=lambda label: hashed(salt, label)):
            if label != answer and label not in chosen and len(chosen) < 3:
                chosen.append(label)
    return sorted(chosen + [answer], key=lambda label: hashed(salt, label))


def questions(steps, trace_files, lives, members, section_name, salt):
    """{step index: (index of the write, {"answer", "choices"})}: the steps before which
    predict mode asks which member writes the next trace line, for each first write of a
    member of the class (or of a friend, or a function of the class's files): the step that
    enters that member, so that the source pane does not show it before the reader chose.
    The choices name only the objects alive before that step; the section's own code, which
    writes lines too, is always a rival, and the answer where it writes."""
    own_code = f"no member: {section_name}'s own code"
    alive_before = []
    alive = set()
    for step in steps:
        alive_before.append(set(alive))
        number = lives.number(step.event.get("object")) if step.kind in ("born", "dies") else None
        if step.kind == "born":
            alive.add(number)
        elif step.kind == "dies":
            alive.discard(number)
    asked = {}
    for index, step in enumerate(steps):
        if step.kind != "write" or step.event["file"] not in trace_files or step.at == step.start:
            continue
        previous = next((other for other in reversed(steps[:index]) if other.kind not in CALLS), None)
        same_call = (
            previous is not None and previous.kind == "write" and previous.event["function"] == step.event["function"]
        )
        if same_call or wrote_before_in_call(steps, index):
            continue
        if base_name(step.event["function"]) == section_name:
            answer, kind = own_code, "own"
        else:
            answer, kind = member_label(steps, index, lives)
        entered = entering_step(steps, index)
        named = sorted(number for number in alive_before[entered] if number is not None)
        groups = [[own_code]] if kind == "own" else []
        # The section's function is its own code, offered in those words.
        rivals = members.rivals(answer, kind, named)
        groups += [[label for label in group if base_name(label) != section_name] for group in rivals] + [[own_code]]
        asked[entered] = (index, {"answer": answer, "choices": choices(answer, groups, f"{salt}:{index}")})
    return asked


def frame_at(step, depth):
    """The function of the step's frame at depth (from 0, the outermost), and whether that
    frame is the step's innermost; (None, False) where the step has no such frame. A
    statement is the innermost frame of its own depth."""
    event = step.event
    if event.get("frames"):
        frames = event["frames"]
        if depth >= len(frames):
            return None, False
        return frames[depth]["function"], depth == len(frames) - 1
    if step.kind == "statement" and event["depth"] - 1 >= depth:
        return (event["function"], True) if event["depth"] - 1 == depth else (None, False)
    return None, False


def wrote_before_in_call(steps, index):
    """Whether the call whose write is step index wrote an earlier line: the source pane
    shows it running then, and a question would give itself away."""
    frames = steps[index].event.get("frames")
    if not frames:
        return False
    depth = len(frames) - 1
    writer = frames[depth]["function"]
    for other in reversed(steps[:index]):
        function, innermost = frame_at(other, depth)
        if function != writer or (innermost and (other.kind in LIFECYCLE or other.kind == "return")):
            return False
        if innermost and other.kind == "write" and other.at > other.start:
            return True
    return False


def entering_step(steps, index):
    """The index of the first step of the call whose write is step index: its call, its
    first statement, what it called before it wrote; back to no step that writes, and to no
    birth, death or return at the call's own depth (the end of an earlier call)."""
    frames = steps[index].event.get("frames")
    if not frames:
        return index
    depth = len(frames) - 1
    writer = frames[depth]["function"]
    first = index
    while first > 0:
        other = steps[first - 1]
        if other.kind == "write" and other.at > other.start:
            break
        function, innermost = frame_at(other, depth)
        if function != writer:
            break
        if innermost and (other.kind in LIFECYCLE or other.kind == "return"):
            break
        first -= 1
    return first


def decoded(output, start, end):
    return output[start:end].decode("utf-8", errors="replace")


def explained(event):
    """The step's `why` as one line of text, or None. A producer may give it as text, or as
    data for report/why.py to put into words."""
    given = event.get("why")
    if given is None or isinstance(given, str):
        return given
    return why.explain(given)


def first_building_step(steps, index):
    """The index of the first step of the constructor (or destructor) that step index (a birth,
    or a death) ends: the steps whose call path passes through it from the offset where it
    began, where the events give call paths; else its writes, and the calls it made after
    them, from that offset. Another object's birth or death in a call of the same depth (the
    temporary a vector's element is moved from) is the end of another call, not this one's."""
    ended = steps[index].event
    begun = ended["start"]
    path = [frame["function"] for frame in ended.get("frames") or []]

    def inside(step):
        if path and step.event.get("frames"):
            frames = [frame["function"] for frame in step.event["frames"]]
            if step.kind in LIFECYCLE and len(frames) <= len(path):
                return False
            if step.kind == "write" and step.start < begun:
                return False
            return frames[: len(path)] == path
        if step.kind == "write":
            return step.start >= begun and step.at > step.start
        return step.kind in CALLS and step.at > begun

    first = index
    while first > 0 and inside(steps[first - 1]):
        first -= 1
    return first


def by_number(fields, lives):
    """{uid: fields} as {number: fields}, for this section's objects only."""
    return {str(lives.number(uid)): values for uid, values in (fields or {}).items() if lives.number(uid) is not None}


def pointers_of(steps, lives):
    """For each step, the pointers, references and vectors of traced objects in the frames
    of its statements still running, outermost first: [name, kind, target, function], the
    target an object's number, or null (a null pointer, or one to no live object), or for a
    vector a list of them; function, for a caller's frame, else null. A frame's come from
    its last statement; an object of another section is none of the page's, and its
    pointers are left out."""
    stack = []  # (depth, function, its entries)
    result = []
    for step in steps:
        event = step.event
        if step.kind == "statement":
            depth = event["depth"]
            stack = [frame for frame in stack if frame[0] < depth]
            entries = []
            for pointer in event.get("pointers") or []:
                if "objects" in pointer:
                    target = [lives.number(uid) for uid in pointer["objects"]]
                elif pointer["object"] is None or lives.number(pointer["object"]) is not None:
                    target = lives.number(pointer["object"])
                else:
                    continue
                entries.append({"name": pointer["name"], "kind": pointer["kind"], "target": target})
            stack.append((depth, event["function"], entries))
        # An event's call path, where it has one, tells which of those frames still run.
        running = {frame["function"] for frame in event.get("frames") or []}
        shown = [frame for frame in stack if not running or frame[1] in running]
        result.append(
            [
                dict(entry, caller=None if place == len(shown) - 1 else reader_name(frame[1]))
                for place, frame in enumerate(shown)
                for entry in frame[2]
            ]
        )
    return result


def learner_type(text, is_this=False):
    """gdb's spelling of a variable's type as a learner writes it: 'Purse * const' (this) ->
    'Purse*', 'const Rational &' -> 'const Rational&', the library's types by their names."""
    text = reader_name(text)
    if is_this:
        text = re.sub(r"\s*const$", "", text)
    return re.sub(r"\s+([*&]+)", r"\1", text)


def page_variables(variables, lives):
    """A frame's variables as the page shows them: each {name, type} with its value as text,
    or the number of the traced object it is or refers to, or its state."""
    shown = []
    for variable in variables:
        entry = {"name": variable["name"], "type": learner_type(variable["type"], variable["name"] == "this")}
        if "object" in variable:
            number = lives.number(variable["object"])
            if number is None:
                entry["value"] = "an object of no step of this page"
            else:
                entry["object"] = number
        elif "objects" in variable:  # a vector of traced objects: its elements
            entry["objects"] = [lives.number(uid) for uid in variable["objects"]]
        elif "value" in variable:
            entry["value"] = variable["value"]
        else:
            entry["state"] = variable.get("state", "unreadable")
        shown.append(entry)
    return shown


# The steps whose event reads the variables of its frames (a call, those of the called function).
READS_FRAMES = ("write", "throw", "catch", "call", "return")


def variables_of(steps, frames, sources, lives):
    """For each step, each frame's variables (a list, one per frame of the step's frames, or
    None where the run read none of that call's): read at a statement of its own, or at a
    write, a throw, a handler's start or its call's start while it ran. A frame keeps its list while the same call runs: from its call to its
    return, or to the step of the birth, death or assignment that a traced class's
    constructor, destructor or operator= ends with."""
    known = []  # per frame from the outermost: (function index, variables or None)
    result = []
    for index, step in enumerate(steps):
        shown = frames[index]
        kept = []
        for depth, frame in enumerate(shown):
            if depth < len(known) and known[depth][0] == frame["function"]:
                kept.append(known[depth])
            else:
                break
        known = kept + [(frame["function"], None) for frame in shown[len(kept) :]]
        if step.kind == "call" and known:
            known[-1] = (known[-1][0], None)  # a call begins: nothing read of it but what it reads now
        event = step.event
        if step.kind == "statement" and event.get("variables") is not None and known:
            known[-1] = (known[-1][0], page_variables(event["variables"], lives))
        elif step.kind in READS_FRAMES and step.variables is not None and event.get("frames"):
            # The event's frames, as frames_of keeps them: those of sources the page has;
            # None for a frame not read then, which keeps what it had.
            read = [
                variables
                for frame, variables in zip(event["frames"], step.variables)
                if frame["file"] in sources
            ]
            if len(read) == len(known):
                known = [
                    (function, had if variables is None else page_variables(variables, lives))
                    for (function, had), variables in zip(known, read)
                ]
        result.append([variables for _, variables in known])
        if step.kind in ("return", "born", "dies", "assigned") and known:
            known = known[:-1]  # that call is over (a death's step comes after its destructor's writes)
    return result


def shared_lines(events):
    """(file, line) of each line whose statements the events give one by one, by their
    columns: a step names its statement by its own text there, not by the line's."""
    columns = {}
    for event in events:
        if event["kind"] == "statement" and event.get("column") is not None:
            columns.setdefault((event["file"], event["line"]), set()).add(event["column"])
    return {place for place, seen in columns.items() if len(seen) > 1}


def page_data(document, output, section_index, section, events, program):
    """The JSON the page steps through."""
    section_at = section["at"]
    lives = Lives(document, section_index)
    # An object of another section (one born in an earlier check that dies in this one) is
    # not among this section's objects, nor are its events among its steps.
    events = [event for event in events if event["kind"] not in LIFECYCLE or lives.number(event["object"])]
    steps = unwound_in_order(cut_at_line_ends(steps_of(events, section_at, output), output))
    section_end = max([section_at] + [step.at for step in steps])
    functions = Functions(document.get("sources", {}))
    frames = frames_of(steps, functions, statement_extents(document))
    trace_files = class_files(document)
    salt = f"{section['name']}:{section.get('run', 1)}"
    asked = questions(steps, trace_files, lives, Members(document, trace_files), section["name"], salt)

    def offset(at):  # in characters of the section's text, as the page counts them
        return len(decoded(output, section_at, at))

    pointers = pointers_of(steps, lives)
    variables = variables_of(steps, frames, functions.sources, lives)
    read_variables = any(frame is not None for frames_variables in variables for frame in frames_variables)
    shared = shared_lines(events)
    # The input, on the pages of sections that read some of it.
    reads = [event["read"] for event in [section] + events if "read" in event]
    shows_input = "input" in document and bool(reads) and reads[-1] > reads[0]
    births = {}
    page_steps = []
    unwinding = False  # between a throw and the handler that takes it
    for index, step in enumerate(steps):
        event = step.event
        page_step = {"kind": step.kind, "at": offset(step.at), "start": offset(step.start), "frames": frames[index]}
        if pointers[index] != (pointers[index - 1] if index else []):
            page_step["pointers"] = pointers[index]  # given where they change, the page carries them on
        if read_variables and variables[index] != (variables[index - 1] if index else []):
            page_step["variables"] = variables[index]  # given where they change, as the pointers
        if shows_input:
            page_step["read"] = event.get("read", 0)
        if step.kind in LIFECYCLE:
            page_step["object"] = lives.number(event["object"])
            page_step["fields"] = {str(page_step["object"]): event.get("fields") or {}}
            if step.kind == "dies":
                if unwinding:
                    page_step["unwinding"] = True  # its destructor is run by the exception leaving its scope
                first = first_building_step(steps, index)
                if first < index:
                    page_step["dying_from"] = first + 1  # its destructor's first step, from 1
            if step.kind == "born":
                births.setdefault(str(event["object"]), index + 1)
                page_step["constructor"] = event.get("constructor")
                page_step["signature"] = event.get("signature")
                first = first_building_step(steps, index)
                if first < index:
                    page_step["building_from"] = first + 1  # as a step number, from 1
                described = lives.objects[str(event["object"])]
                source = described.get("copy_of") or described.get("moved_from")
            if step.kind == "assigned":
                page_step["source"] = lives.number(event.get("source"))
                page_step["how"] = event.get("how")
                source = event.get("source")
            if step.kind != "dies" and "source_fields" in event and lives.number(source) is not None:
                page_step["fields"][str(lives.number(source))] = event["source_fields"]
        elif step.kind == "statement":
            page_step["fields"] = by_number(event.get("fields"), lives)
            if (event["file"], event["line"]) in shared:
                page_step["text"] = event["text"]  # its own, not the whole line's
            if event.get("continued"):
                page_step["continued"] = True
        elif step.kind in EXCEPTIONS:
            unwinding = step.kind == "throw"
            if event.get("type"):
                page_step["type"] = reader_name(event["type"])
            if lives.number(event.get("exception")) is not None:
                page_step["exception"] = lives.number(event["exception"])
            if event.get("rethrow"):
                page_step["rethrow"] = True
        else:
            page_step["function"] = reader_name(event["function"])
            if step.kind == "write" and step.fields is not None:
                page_step["fields"] = by_number(step.fields, lives)  # as they are at the write
            if step.kind in CALLS:
                page_step["objects"] = [lives.number(uid) for uid in event.get("objects", []) if lives.number(uid)]
                page_step["fields"] = by_number(event.get("fields"), lives)
                if event.get("unwound"):
                    page_step["unwound"] = True
        why = explained(event)
        if why:
            page_step["why"] = why
        if index in asked:
            write, ask = asked[index]
            page_step["ask"] = ask
            # The answer's why: the write's own, or that of the birth, death or assignment it is part of.
            around = [enclosing_event(steps, write, kind) for kind in LIFECYCLE]
            reasons = [explained(steps[write].event)] + [explained(event) for event in around if event is not None]
            found = next((reason for reason in reasons if reason), None)
            if found:
                page_step["ask"] = dict(ask, why=found)
        page_steps.append(page_step)
    return {
        "program": program,
        "section": section["name"],
        "run": section.get("run", 1),
        # The run's number of the section's first line, as the chart and annotate-run number it.
        "first_line": output[:section_at].count(b"\n") + 1,
        "output": decoded(output, section_at, section_end),
        "functions": functions.shown,
        "objects": {
            str(lives.number(uid)): lives.described(uid, births[uid]) for uid in lives.numbers if uid in births
        },
        "steps": page_steps,
        **({"variables_read": True} if read_variables else {}),
        **({"input": document["input"], "read_before": reads[0]} if shows_input else {}),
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
    # The data holds the learner's output and source: inside a script element "</script" would
    # end it and "<!--" change how the rest is read, so no "<" is left as itself in it.
    embedded = json.dumps(data, separators=(",", ":"), ensure_ascii=False).replace("<", "\\u003c")
    title = f"{data['program']} {data['section']}"
    replacements = {
        "{{TITLE}}": escape_html(title),
        "{{STYLE}}": read("step.css"),
        "{{SCRIPT}}": read("step.js").replace("</", "<\\/"),
        "{{DATA}}": embedded,
        "{{CHART}}": chart_svg or '<p class="none">No chart for this run.</p>',
    }
    # In one pass: a placeholder's text may hold another's name (a learner's output may say
    # "{{CHART}}"), which stays as it is.
    pattern = "|".join(re.escape(placeholder) for placeholder in replacements)
    return re.sub(pattern, lambda found: replacements[found.group(0)], read("step.html"))


def escape_html(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def heading_anchor(heading):
    """The anchor of a heading of the guide: lower case, punctuation dropped, blanks as '-'. The guide's
    page is made by the same rule (headingAnchor in tools/guide-page/make_page.js), from the heading's
    text without its Markdown marks, which this rule drops anyway."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def guide_page(guide_path):
    """The guide's page, made from its Markdown and beside it: what the pages link to."""
    return os.path.splitext(guide_path)[0] + ".html"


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
    ending to its chart's SVG text; guide_path is the guide's Markdown, whose headings name
    the sections the pages link to on its page, guide_link the address they use for that
    page (by default its path from DIRECTORY)."""
    os.makedirs(directory, exist_ok=True)
    anchors = guide_sections(guide_path)
    written = []
    for section_index, section, events in sections_of(document):
        data = page_data(document, output, section_index, section, events, program)
        guide_href = None
        if section["name"] in anchors:
            link = guide_link or os.path.relpath(guide_page(guide_path), directory).replace(os.sep, "/")
            guide_href = f"{link}#{anchors[section['name']]}"
        name = page_name(section)
        chart_svg = (charts or {}).get(name[: -len(".html")])
        with open(os.path.join(directory, name), "w", encoding="utf-8", newline="\n") as out:
            out.write(render(data, chart_svg, guide_href))
        written.append(name)
    return written
