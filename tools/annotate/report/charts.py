"""One SVG per check of a traced run: the check's transcript lines down the left,
one bar per object beside them from its construction line to its destructor
line, an arrow from each copy's source to the copy (dashed from a move's), a
mark on an object's bar at each assignment to it (with an arrow from its source
where that is traced), heap values in their own colour. Nothing in a chart depends on addresses, so a run gives the same
charts every time."""

import html
import os
import shlex

from .notes import Lines, Objects

ROW = 16  # height of one transcript line
CHAR = 7.3  # width of one character of 12px monospace, for the layout only
MARGIN = 12
COLUMN = 26  # width of one object's column
BAR = 12


def escape(text):
    """Text for an SVG element's content: &, < and > escaped; quotes need it only in attributes.
    (xml.sax.saxutils.escape does the same, but its module imports urllib: some 30 ms of start.)"""
    return html.escape(text, quote=False)


KINDS = {
    # kind: (fill, stroke, dash, legend)
    "variable": ("#5b8def", "#2f5fb8", "", "a variable or a parameter"),
    "temporary": ("#c9d3e3", "#7d8ba3", "", "a temporary (no name gdb can tell)"),
    "heap": ("#f0a04b", "#b86a16", "4 2", "a heap value"),
}


class Life:
    """One object's bar: rows are line numbers within the section, from 0; a bar covers
    [first, end), where end is the row after the destructor line."""

    def __init__(self, uid, objects, first, end):
        described = objects.described[str(uid)]
        self.uid = uid
        self.number = objects.number(uid)
        self.label = short_label(described["names"], described["storage"])
        self.full_label = objects.label(uid)
        if described["storage"] == "heap":
            self.kind = "heap"
        else:
            self.kind = "variable" if described["names"] else "temporary"
        self.first = first
        self.end = end
        self.copy_of = described["copy_of"]
        self.source_number = None if self.copy_of is None else objects.number(self.copy_of)
        self.moved_from = described.get("moved_from")
        self.moved_number = None if self.moved_from is None else objects.number(self.moved_from)
        self.assignments = []  # (row, source uid or None, "copy" or "move")


# The last words of the names of what a growing vector left in its old storage.
LEFT_BEHIND = ("-from heap value", "-from object")


def short_label(names, storage):
    """A few characters for the column's head: its variables, without where they are."""
    if not names:
        return "heap value" if storage == "heap" else "temporary"
    short = []
    for name in names:
        words = name.split(" ")
        if name.startswith("heap value of "):
            short.append("*" + words[3])
        elif name.startswith("parameter "):
            short.append(words[1])
        elif name.startswith("member ") and name.endswith(LEFT_BEHIND):
            short.append(name.rsplit(" of ", 1)[1].split(" ")[0])  # 'moved-from'
        else:
            short.append(words[0])
    return ", ".join(short)


def rows_of_sections(trace, lines):
    """section index -> (its first line, the line after its last) in the output."""
    spans = {}
    for event in trace["events"]:
        section = event["section"]
        if section is not None:
            start, end = spans.get(section, (event["at"], event["at"]))
            spans[section] = (min(start, event["at"]), max(end, event["at"]))
    return {
        section: (lines.index_of(start), lines.index_of(end - 1) + 1 if end > start else lines.index_of(start))
        for section, (start, end) in spans.items()
    }


def lives_of_section(trace, lines, section, first_row):
    objects = Objects(trace)
    born = {}
    assigned = {}
    lives = []
    for event in trace["events"]:
        if event["section"] != section or event["kind"] not in ("born", "dies", "assigned"):
            continue
        uid = event["object"]
        wrote = event["at"] > event["start"]
        if event["kind"] == "assigned":
            # On the line the assignment wrote, or where it happened if it wrote none.
            row = lines.index_of(event["at"] - 1) if wrote else row_at(lines, event["at"])
            assigned.setdefault(uid, []).append((row - first_row, event.get("source"), event.get("how") or "copy"))
            continue
        if event["kind"] == "born":
            # The construction line, or where the object began if it wrote none.
            born[uid] = lines.index_of(event["start"]) if wrote else row_at(lines, event["at"])
            continue
        end = lines.index_of(event["at"] - 1) + 1 if wrote else row_at(lines, event["at"])
        lives.append((uid, born.pop(uid, None), end))
    lives += [(uid, first, None) for uid, first in born.items()]  # still alive when the section ended
    result = [
        Life(uid, objects, first - first_row, None if end is None else end - first_row)
        for uid, first, end in lives
        if first is not None  # born before this section
    ]
    for life in result:
        life.assignments = assigned.get(life.uid, [])
    result.sort(key=lambda life: life.number)
    return result


def row_at(lines, offset):
    """The row that begins where a note at offset would go: a boundary between lines."""
    return lines.index_of(lines.start_at_or_after(offset))


def number(value):
    """Coordinates as integers or with one decimal, the same text on every run."""
    text = f"{value:.1f}"
    return text[:-2] if text.endswith(".0") else text


def chart(check, program, transcript_lines, lives, first_line=1, command=None):
    """The SVG text. Its rows are numbered from first_line, the run's own number of the
    section's first line; its root tells a page where rows begin (data-rows-top) and how
    tall they are (data-row-height), for a cursor. command: the words of the command that
    prints these lines, shown under the title (by default, the program given the check's name)."""
    what = "Each bar is one object, from the line of its construction to the line of its destruction."
    subtitle = shlex.join(command or ["tools/annotate-run", program, check])
    heads = [f"#{life.number} {life.label}" for life in lives]
    key_lines = [
        f"#{life.number} {life.full_label}"
        + (f", copy of #{life.source_number}" if life.copy_of is not None else "")
        + (f", moved from #{life.moved_number}" if life.moved_from is not None else "")
        for life in lives
    ]
    legends = [KINDS[kind][3] for kind in KINDS] + ["copied from", "moved from", "assigned (from)"]
    text_width = max(len(line) for line in transcript_lines + [""]) * CHAR
    text_left = MARGIN + 4 * CHAR  # after the line numbers
    columns_left = text_left + text_width + MARGIN
    top = MARGIN + 3 * ROW + max(len(head) for head in heads + [""]) * CHAR + 16
    rows = len(transcript_lines)
    column_x = {life.uid: columns_left + index * COLUMN + COLUMN / 2 for index, life in enumerate(lives)}
    key_top = top + rows * ROW + ROW
    legend_top = key_top + len(key_lines) * ROW + ROW // 2
    height = legend_top + len(legends) * ROW + MARGIN
    width = max(
        columns_left + len(lives) * COLUMN + MARGIN,
        2 * MARGIN + max(len(line) for line in key_lines + [subtitle, what]) * CHAR,
        2 * MARGIN + BAR + 4 + max(len(legend) for legend in legends) * CHAR,
    )

    out = []
    add = out.append
    add(
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{number(width)}" height="{number(height)}" '
        f'viewBox="0 0 {number(width)} {number(height)}" font-family="monospace" font-size="12" '
        f'data-rows-top="{number(top)}" data-row-height="{ROW}" role="img" aria-labelledby="chart-name">'
    )
    # One image to a screen reader, named by its title: the lines it shows are the output's.
    add(f'<title id="chart-name">{escape(program)} {escape(check)}: each object from birth to death</title>')
    add(
        "<defs>"
        '<marker id="arrow" viewBox="0 0 8 8" refX="7" refY="4" markerWidth="7" markerHeight="7" orient="auto">'
        '<path d="M0,0 L8,4 L0,8 z" fill="#333"/></marker>'
        '<marker id="assign" viewBox="0 0 8 8" refX="7" refY="4" markerWidth="7" markerHeight="7" orient="auto">'
        '<path d="M0,0 L8,4 L0,8" fill="none" stroke="#8a1c7c" stroke-width="1.5"/></marker>'
        "</defs>"
    )
    add(f'<rect width="{number(width)}" height="{number(height)}" fill="#ffffff"/>')
    add(
        f'<text x="{MARGIN}" y="{MARGIN + 12}" font-size="14" font-weight="bold">'
        f"{escape(program)} {escape(check)}</text>"
    )
    add(f'<text x="{MARGIN}" y="{MARGIN + 12 + ROW}">{escape(what)}</text>')
    add(f'<text x="{MARGIN}" y="{MARGIN + 12 + 2 * ROW}" fill="#555">{escape(subtitle)}</text>')
    for row, line in enumerate(transcript_lines):
        y = top + row * ROW
        if row % 2 == 0:
            add(f'<rect x="{MARGIN}" y="{y}" width="{number(width - 2 * MARGIN)}" height="{ROW}" fill="#f3f5f8"/>')
        add(f'<text x="{MARGIN}" y="{y + 12}" fill="#666">{first_line + row:>3}</text>')
        add(f'<text x="{number(text_left)}" y="{y + 12}" xml:space="preserve">{escape(line)}</text>')
    for life in lives:
        fill, stroke, dash, _ = KINDS[life.kind]
        x = column_x[life.uid]
        end = rows if life.end is None else life.end
        bar_top = top + life.first * ROW + 2
        bar_height = max((end - life.first) * ROW - 4, 4)
        dash_attribute = f' stroke-dasharray="{dash}"' if dash else ""
        add(
            f'<rect class="life {life.kind}" x="{number(x - BAR / 2)}" y="{bar_top}" width="{BAR}" '
            f'height="{bar_height}" rx="3" fill="{fill}" stroke="{stroke}"{dash_attribute}>'
            f"<title>{escape(life.full_label)}</title></rect>"
        )
    # Each column's head says from which row down its object lives (data-from), so that a
    # step page can hide the heads of objects still to come.
    for life, head in zip(lives, heads):
        add(
            f'<text class="head" data-from="{top + life.first * ROW}" '
            f'transform="translate({number(column_x[life.uid] + 4)},{number(top - 6)}) rotate(-90)">'
            f"{escape(head)}</text>"
        )
    for life in lives:
        source = life.copy_of if life.copy_of is not None else life.moved_from
        if source is None or source not in column_x:
            continue
        y = top + life.first * ROW + ROW / 2
        dash = "" if life.copy_of is not None else ' stroke-dasharray="4 2"'
        kind = "copy" if life.copy_of is not None else "move"
        add(arrow(kind, column_x[source], column_x[life.uid], y, "#333", "arrow", dash))
    for life in lives:
        x = column_x[life.uid]
        for row, source, how in life.assignments:
            y = top + row * ROW + ROW / 2
            dash = ' stroke-dasharray="4 2"' if how == "move" else ""
            add(
                f'<rect class="assignment {how}" x="{number(x - BAR / 2 - 2)}" y="{number(y - 2)}" '
                f'width="{BAR + 4}" height="4" fill="#8a1c7c"><title>assigned ({escape(how)})</title></rect>'
            )
            if source in column_x and source != life.uid:
                add(arrow(f"assign {how}", column_x[source], x, y, "#8a1c7c", "assign", dash))
    for index, line in enumerate(key_lines):
        add(f'<text x="{MARGIN}" y="{key_top + index * ROW + 12}" xml:space="preserve">{escape(line)}</text>')
    for index, (fill, stroke, dash, legend) in enumerate(KINDS.values()):
        y = legend_top + index * ROW
        dash_attribute = f' stroke-dasharray="{dash}"' if dash else ""
        add(
            f'<rect x="{MARGIN}" y="{y + 2}" width="{BAR}" height="{BAR}" rx="3" fill="{fill}" '
            f'stroke="{stroke}"{dash_attribute}/>'
        )
        add(f'<text x="{MARGIN + BAR + 4}" y="{y + 12}">{escape(legend)}</text>')
    for index, (marker, colour, dash) in enumerate(
        (("arrow", "#333", ""), ("arrow", "#333", ' stroke-dasharray="4 2"'), ("assign", "#8a1c7c", ""))
    ):
        y = legend_top + (len(KINDS) + index) * ROW + ROW / 2
        add(
            f'<line x1="{MARGIN}" y1="{number(y)}" x2="{MARGIN + BAR}" y2="{number(y)}" stroke="{colour}" '
            f'stroke-width="1.5"{dash} marker-end="url(#{marker})"/>'
        )
        add(f'<text x="{MARGIN + BAR + 4}" y="{number(y + 4)}">{escape(legends[len(KINDS) + index])}</text>')
    add("</svg>")
    return "\n".join(out) + "\n"


def arrow(kind, source_x, target_x, y, colour, marker, dash):
    """A horizontal arrow from the source's column to the target's bar."""
    towards = 1 if target_x > source_x else -1
    from_x, to_x = source_x + towards * BAR / 2, target_x - towards * (BAR / 2 + 1)
    return (
        f'<line class="{kind}" x1="{number(from_x)}" y1="{number(y)}" x2="{number(to_x)}" y2="{number(y)}" '
        f'stroke="{colour}" stroke-width="1.5"{dash} marker-end="url(#{marker})"/>'
    )


def write_charts(trace, output, directory, program, commands=None):
    """Writes DIRECTORY/<check>.svg for each check that ran, <check>-run2.svg for its second
    run and so on; returns the files' names. commands: {check: the words of the command that
    prints its lines}, for the charts' subtitles."""
    commands = commands or {}
    lines = Lines(output)
    text = output.decode("utf-8", errors="replace").split("\n")
    sections = [event for event in trace["events"] if event["kind"] == "section"]
    os.makedirs(directory, exist_ok=True)
    written = []
    for section, (first, end) in rows_of_sections(trace, lines).items():
        name, run = sections[section]["name"], sections[section]["run"]
        lives = lives_of_section(trace, lines, section, first)
        file_name = f"{name}.svg" if run == 1 else f"{name}-run{run}.svg"
        with open(os.path.join(directory, file_name), "w", encoding="utf-8", newline="\n") as out:
            out.write(chart(name, program, text[first:end], lives, first + 1, commands.get(name)))
        written.append(file_name)
    return written
