"""The rivals of each overloaded operator a program calls, and why each lost.

The AST says only that a call had several candidates. Compiling the unit again with the
chosen function marked `= delete` makes clang++ refuse each call of it and list every
candidate with the reason it is not viable ("no known conversion from 'int' to 'Rational &'
for 1st argument"); a candidate listed without a reason was viable, and lost as a worse
match. The sources are not touched: the edited copy of the one file that declares the
function takes its place through a virtual file system overlay.
"""

import concurrent.futures
import json
import os
import re
import subprocess
import tempfile

DIAGNOSTIC = re.compile(r"^(?P<file>.+?):(?P<line>\d+):(?P<col>\d+): (?P<level>error|note): (?P<text>.*)$")
NOT_VIABLE = "candidate function not viable: "


def edited(text, declarations):
    """The declaring file's text with the functions deleted: '= delete' after each one's
    declarator, or in place of the body of one defined where it is declared."""
    data = text.encode()
    edits = []
    for declaration in declarations:
        if declaration["body"] is not None and None not in declaration["body"]:
            first, last = declaration["body"]
            edits.append((first, last + 1, b"= delete;"))
        elif declaration["end"] is not None:
            edits.append((declaration["end"], declaration["end"], b" = delete"))
    for first, last, replacement in sorted(edits, reverse=True):
        data = data[:first] + replacement + data[last:]
    return data.decode(errors="replace")


def overlay(directory, replacements):
    """A clang virtual file system overlay that reads each replacement for its original."""
    path = os.path.join(directory, "overlay.json")
    roots = [{"name": os.path.dirname(original), "type": "directory",
              "contents": [{"name": os.path.basename(original), "type": "file", "external-contents": replacement}]}
             for original, replacement in replacements.items()]
    with open(path, "w", encoding="utf-8") as out:
        json.dump({"version": 0, "roots": roots}, out)
    return path


def parse(diagnostics, originals, directory):
    """{(call's file base name, line, col): [(candidate's file, line, reason or None)]} from
    clang's diagnostics: each error at a call of the deleted function, with the notes under it."""
    calls = {}
    current = None
    for line in diagnostics.splitlines():
        match = DIAGNOSTIC.match(line)
        if not match:
            continue
        if match["level"] == "error":
            current = None
            if "deleted" in match["text"]:
                current = calls.setdefault((os.path.basename(match["file"]), int(match["line"]), int(match["col"])),
                                           [])
            continue
        if current is None:
            continue
        file = os.path.normpath(os.path.join(directory, match["file"]))
        file = originals.get(file, file)
        text = match["text"]
        if "explicitly deleted" in text:
            continue  # the chosen function itself
        if text.startswith(NOT_VIABLE):
            current.append((file, int(match["line"]), text[len(NOT_VIABLE):]))
        elif text.startswith("candidate function"):
            current.append((file, int(match["line"]), None))
    return calls


def probe(clang, unit, declarations):
    """The diagnostics of the unit compiled with the declarations deleted, parsed. No two of
    them have one name, so none is a candidate where another is chosen."""
    by_file = {}
    for declaration in declarations:
        by_file.setdefault(os.path.normpath(declaration["file"]), []).append(declaration)
    with tempfile.TemporaryDirectory(prefix="annotate-run.") as directory:
        replacements = {}
        for index, (original, deleted) in enumerate(sorted(by_file.items())):
            try:
                with open(original, encoding="utf-8", errors="replace", newline="") as source:
                    text = edited(source.read(), deleted)
            except OSError:
                continue
            replacement = os.path.join(directory, f"{index}-{os.path.basename(original)}")
            with open(replacement, "w", encoding="utf-8", newline="") as out:
                out.write(text)
            replacements[original] = replacement
        if not replacements:
            return {}
        command = [clang, *unit.options, "-fsyntax-only", "-fno-caret-diagnostics", "-fno-color-diagnostics",
                   "-ferror-limit=0", "-w", "-ivfsoverlay", overlay(directory, replacements), unit.source]
        done = subprocess.run(command, cwd=unit.directory, capture_output=True, text=True, errors="replace",
                              check=False)
        return parse(done.stderr, {replacement: original for original, replacement in replacements.items()},
                     unit.directory)


def rounds(wanted):
    """The probes to run: (unit, [declarations]), each deleting at most one function of a name."""
    by_unit = {}
    for (unit, _), declaration in wanted.items():
        by_unit.setdefault(unit, {}).setdefault(declaration["name"], []).append(declaration)
    probes = []
    for unit, by_name in sorted(by_unit.items()):
        for index in range(max(len(declarations) for declarations in by_name.values())):
            probes.append((unit, [declarations[index] for declarations in by_name.values()
                                  if index < len(declarations)]))
    return probes


def attach(facts, units, clang, jobs=None):
    """Adds `rivals` to each operator fact whose chosen function the probe could delete:
    [{"type", "relation", "reason"}], reason None for a viable candidate that lost."""
    wanted = {}
    for operator in (fact for found in facts.at.values() for fact in found if fact["kind"] == "operator"):
        declared = facts.declared[operator["unit"]] if operator["unit"] < len(facts.declared) else {}
        declaration = declared.get(operator.get("declaration"))
        if declaration is not None and declaration.get("file"):
            wanted.setdefault((operator["unit"], operator["declaration"]), declaration)
    if not wanted:
        return
    probes = rounds(wanted)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs or os.cpu_count() or 1) as pool:
        diagnosed = list(pool.map(lambda job: probe(clang, units[job[0]], job[1]), probes))
    results = {}
    for (unit, declarations), calls in zip(probes, diagnosed):
        for declaration in declarations:
            results[(unit, declaration["id"])] = calls
    for found in facts.at.values():
        for fact in found:
            key = (fact.get("unit"), fact.get("declaration"))
            if fact["kind"] != "operator" or key not in results:
                continue
            declaration = wanted[key]
            calls = results[key]
            place = next((candidates for (file, line, col), candidates in calls.items()
                          if line == fact["line"] and col == fact["col"]), None)
            if place is None:
                continue
            by_place = {}
            for candidate in facts.declared[fact["unit"]].values():
                if candidate["name"] == declaration["name"] and candidate["file"]:
                    by_place.setdefault((os.path.normpath(candidate["file"]), candidate["line"]), candidate)
            fact["rivals"] = [{"type": by_place[(file, line)]["type"], "relation": by_place[(file, line)]["relation"],
                               "reason": reason}
                              for file, line, reason in place if (file, line) in by_place]
