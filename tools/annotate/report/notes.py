"""Places the notes of a traced run between the lines of the program's output.

A note is a line of its own that starts with '#', and it is only ever put
where a line of the output begins, so removing the lines that start with '#'
gives back the output byte for byte. Where the program wrote part of a line (a
label such as "r1 = ") when something happened, the note moves to a line
boundary: a statement's note back to the start of the line it writes into,
the note of a birth or a death forward to the end of the line it finished.
Notes never change their order.
"""

import bisect



class Objects:
    """The run's objects as the notes name them: numbered in order of birth, from 1 in each section."""

    def __init__(self, trace):
        self.described = trace["objects"]
        self.sections = [section_title(event) for event in trace["events"] if event["kind"] == "section"]

    def section(self, uid):
        return self.described[str(uid)]["section"]

    def number(self, uid):
        return self.described[str(uid)]["number"]

    def label(self, uid):
        described = self.described[str(uid)]
        if described["names"]:
            return ", then ".join(described["names"])
        return described["role"]

    def copy_of(self, uid):
        return self.described[str(uid)]["copy_of"]

    def moved_from(self, uid):
        return self.described[str(uid)]["moved_from"]

    def storage(self, uid):
        return self.described[str(uid)]["storage"]


def statement_note(event):
    """The statement's place and text; each further line of its text is a note line too."""
    text = f"# {event['file']}:{event['line']}  " + event["text"].replace("\n", "\n#   ")
    if event.get("rest_of_line"):
        text += f"  (then, on the same line: {event['rest_of_line']})"
    if event["continued"]:
        text += "  (after the call returns)"
    if event.get("thread_start"):
        text += "  (this thread's start)"
    return text


def section_title(event):
    if event["run"] == 1:
        return event["name"]
    return f"{event['name']} (run {event['run']})"


def thread_note(number):
    """The note before the notes of another thread than the last one's."""
    return "# -- in main's thread --" if number == 1 else f"# -- in thread {number} --"


def section_note(event):
    return f"# == {section_title(event)} =="


def fields_text(fields):
    """{'nom': '1', 'denom': '5'} -> '{nom = 1, denom = 5}', as gdb prints a value."""
    return "{" + ", ".join(f"{name} = {value}" for name, value in fields.items()) + "}"


def note_text(event, objects, with_fields=False):
    """The note of an event, or None for an event that gets none; with_fields adds the
    object's fields to the notes of births, deaths and assignments."""
    kind = event["kind"]
    if kind == "section":
        return section_note(event)
    if kind == "statement":
        return statement_note(event)
    if kind not in ("born", "dies", "assigned"):
        return None
    text = object_note(event, objects)
    if with_fields:
        text += " = " + fields_text(event["fields"])
    return text


def object_note(event, objects):
    kind = event["kind"]
    uid = event["object"]
    number = objects.number(uid)
    if kind == "assigned":
        source = "a value" if event["source"] is None else f"#{objects.number(event['source'])}"
        return f"#{number} = {source} ({event['how']} assignment)"
    if kind == "born":
        text = f"#{number} born: {objects.label(uid)}"
        if objects.copy_of(uid) is not None:
            text += f", copy of #{objects.number(objects.copy_of(uid))}"
        if objects.moved_from(uid) is not None:
            text += f", moved from #{objects.number(objects.moved_from(uid))}"
        if event.get("initialisation") == "aggregate":
            text += " (built by aggregate initialisation: no constructor ran)"
        elif event.get("constructor") == "none":
            text += " (no code of its own made it: a trivial copy, or an aggregate's initialisation)"
        return text
    text = f"#{number} dies: {objects.label(uid)}"
    if event.get("explicit"):
        text += " (explicit destructor call)"
    if event["where"] != "section":
        section = objects.sections[objects.section(uid)] if objects.section(uid) is not None else "no section"
        when = "after main returned" if event["where"] == "exit" else "outside it"
        if event.get("exit_from"):
            when = f"after exit() in {event['exit_from']}"
        text += f" (born in {section}; {when})"
    return text


def earlier_text(output, position, at, statement_position, statement_place):
    """A statement's note goes where its line begins. When that line begins with text that
    the statement before wrote, and that statement's note is on an earlier line, a note
    before it says so: in "4 destructor ...", under the note of '}', the "4" is not its."""
    if position >= at or statement_position == position or statement_place is None:
        return ""
    before = output[position:at].decode("utf-8", errors="replace")
    return f'# (the next line begins with "{before}", which {statement_place} wrote)'


class Lines:
    """Where the output's lines begin."""

    def __init__(self, output):
        self.output = output
        self.starts = [0] + [index + 1 for index, byte in enumerate(output) if byte == ord("\n")]

    def start_at_or_before(self, offset):
        return self.starts[bisect.bisect_right(self.starts, offset) - 1]

    def start_at_or_after(self, offset):
        index = bisect.bisect_left(self.starts, offset)
        if index < len(self.starts):
            return self.starts[index]
        # Past the start of an unfinished last line: the only place left that
        # keeps the output whole is before that line.
        return self.starts[-1]

    def index_of(self, offset):
        """The number (from 0) of the line holding the byte at offset."""
        return bisect.bisect_right(self.starts, offset) - 1


def placed_notes(trace, output, with_fields=False, with_why=False):
    """[(offset, note text)] in order: the offset is where the note's line goes; with_why
    adds a line of why under each note whose event has one."""
    lines = Lines(output)
    objects = Objects(trace)
    placed = []
    position = 0
    statement_position = None  # where the last statement's note went
    statement_place = None  # and its file:line
    thread = 1  # gdb's number of the thread of the last note: 1 is main's
    for event in trace["events"]:
        text = note_text(event, objects, with_fields)
        if text is None:
            continue
        if event["kind"] != "section" and event.get("thread", 1) != thread:
            thread = event.get("thread", 1)
            # Before the output of the event's own code: a constructor's from its start.
            begins = lines.start_at_or_before(event.get("start", event["at"]))
            position = max(position, begins)
            placed.append((position, thread_note(thread)))
        if event["kind"] in ("section", "statement"):
            wanted = lines.start_at_or_before(event["at"])
        else:
            wanted = lines.start_at_or_after(event["at"])
        position = max(position, wanted)
        if event["kind"] == "statement":
            remark = earlier_text(output, position, event["at"], statement_position, statement_place)
            if remark:
                placed.append((position, remark))
            statement_position, statement_place = position, f"{event['file']}:{event['line']}"
        placed.append((position, text))
        if with_why and event.get("why"):
            from report import why as why_module  # pylint: disable=import-outside-toplevel  (start-up time)

            text = why_module.explain(event["why"])
            if text:  # a why that would only repeat its note is left out
                placed.append((position, "#   why: " + text))
    return placed


def annotate(trace, output, with_fields=False, with_why=False):
    """The output as bytes with the notes between its lines."""
    pieces = []
    written = 0
    for position, text in placed_notes(trace, output, with_fields, with_why):
        pieces.append(output[written:position])
        pieces.append(text.encode("utf-8") + b"\n")
        written = position
    pieces.append(output[written:])
    return b"".join(pieces)
