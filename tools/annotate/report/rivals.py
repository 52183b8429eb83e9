"""The rivals of each overloaded operator a program calls, and why each lost.

The AST says only that a call had several candidates. Compiling the unit again with the
chosen functions marked `= delete` makes clang++ refuse each call of them and list every
candidate with the reason it is not viable ("no known conversion from 'int' to 'Rational &'
for 1st argument"); a candidate listed without a reason, or as deleted when it is not the
one chosen, was viable and lost as a worse match. A deleted function takes part in overload
resolution as it did before ([dcl.fct.def.delete]/2), so one compile deletes every chosen
function of the unit at once. The sources are not touched: edited copies of the files that
declare them take their place through a virtual file system overlay.
"""

import concurrent.futures
import json
import os
import re
import tempfile

from report import processes

DIAGNOSTIC = re.compile(r"^(?P<file>.+?):(?P<line>\d+):(?P<col>\d+): (?P<level>error|note): (?P<text>.*)$")
NOT_VIABLE = "candidate function not viable: "
DELETED = "deleted"  # a viable candidate that the probe deleted


def edited(text, declarations, removed=()):
    """The declaring file's text with the functions deleted: '= delete' after each one's
    declarator, or in place of the body of one defined where it is declared; and each of
    removed (a later definition of a deleted function, which may not define it again) left
    out. Every line stays where it was, for clang's notes name lines of the edited text."""
    data = text.encode()
    edits = []

    def lines_of(first, last):
        return b"\n" * data[first:last].count(b"\n")

    for declaration in declarations:
        if declaration["body"] is not None and None not in declaration["body"]:
            first, last = declaration["body"]
            edits.append((first, last + 1, b"= delete;" + lines_of(first, last + 1)))
        elif declaration["end"] is not None:
            edits.append((declaration["end"], declaration["end"], b" = delete"))
    for declaration in removed:
        if declaration.get("begin") is not None and declaration["body"] is not None and None not in \
                declaration["body"]:
            first, last = declaration["begin"], declaration["body"][1] + 1
            edits.append((first, last, lines_of(first, last)))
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
                # A call in an edited file is reported under its replacement's name.
                file = os.path.normpath(os.path.join(directory, match["file"]))
                current = calls.setdefault((os.path.basename(originals.get(file, file)), int(match["line"]),
                                            int(match["col"])), [])
            continue
        if current is None:
            continue
        file = os.path.normpath(os.path.join(directory, match["file"]))
        file = originals.get(file, file)
        text = match["text"]
        if "explicitly deleted" in text or "implicitly deleted" in text:
            current.append((file, int(match["line"]), DELETED))  # the chosen one, or a viable rival
        elif text.startswith(NOT_VIABLE):
            current.append((file, int(match["line"]), text[len(NOT_VIABLE):]))
        elif text.startswith("candidate function"):
            current.append((file, int(match["line"]), None))
    return calls


def redeclarations(declared, declaration):
    """Every declaration in the unit of the function that declaration declares, the first
    one first: each later one names the one before it (previousDecl)."""
    def first(entry):
        seen = set()
        while entry.get("previous") in declared and entry["id"] not in seen:
            seen.add(entry["id"])
            entry = declared[entry["previous"]]
        return entry["id"]
    head = first(declaration)
    chain = [entry for entry in declared.values() if first(entry) == head]
    return [declared[head]] + [entry for entry in chain if entry["id"] != head]


def probe(clang, unit, declarations, declared=None):
    """The diagnostics of the unit compiled with the declarations deleted, parsed. A deleted
    definition must be the function's first declaration ([dcl.fct.def.delete]/4): the first
    is deleted, and later definitions are left out."""
    by_file, removed = {}, {}
    for declaration in declarations:
        chain = redeclarations(declared, declaration) if declared else [declaration]
        by_file.setdefault(os.path.normpath(chain[0]["file"]), []).append(chain[0])
        for later in chain[1:]:
            if later.get("file") and later["body"] is not None:
                removed.setdefault(os.path.normpath(later["file"]), []).append(later)
                by_file.setdefault(os.path.normpath(later["file"]), [])
    with tempfile.TemporaryDirectory(prefix="annotate-run.") as directory:
        replacements = {}
        for index, (original, deleted) in enumerate(sorted(by_file.items())):
            try:
                with open(original, encoding="utf-8", errors="replace", newline="") as source:
                    text = edited(source.read(), deleted, removed.get(original, ()))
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
        _, _, errors = processes.run(command, cwd=unit.directory)
        originals = {replacement: original for original, replacement in replacements.items()}
        return parse(errors.decode(errors="replace"), originals, unit.directory)


def declaration_of(facts, fact):
    declared = facts.declared[fact["unit"]] if fact.get("unit") is not None and fact["unit"] < len(facts.declared) \
        else {}
    declaration = declared.get(fact.get("declaration"))
    return declaration if declaration is not None and declaration.get("file") else None


def rivals_of(facts, fact, declaration, notes):
    """The candidates of one call, but the one chosen, named by their declarations."""
    by_place = {}
    for candidate in facts.declared[fact["unit"]].values():
        if candidate["name"] == declaration["name"] and candidate["file"]:
            by_place.setdefault((os.path.normpath(candidate["file"]), candidate["line"]), candidate)
    # Clang may name any declaration of the chosen function: none of them is its rival.
    chosen = {(os.path.normpath(entry["file"]), entry["line"])
              for entry in redeclarations(facts.declared[fact["unit"]], declaration) if entry.get("file")}
    return [{"type": by_place[(file, line)]["type"], "relation": by_place[(file, line)]["relation"],
             "reason": None if reason == DELETED else reason, "class": by_place[(file, line)].get("record")}
            for file, line, reason in notes if (file, line) in by_place and (file, line) not in chosen]


def deletable(facts, pending):
    """The pending calls whose functions one compile can delete without refusing the calls
    that are their operands: those evaluated before them on their line."""
    chosen, kept = [], set()
    for file, fact in pending:
        inner = {other["declaration"] for other in facts.facts(file, fact["line"])
                 if other["kind"] == "operator" and other["order"] < fact["order"]}
        if fact["declaration"] in kept or inner & {other["declaration"] for other in chosen}:
            continue
        chosen.append(fact)
        kept |= inner
    return [(None, fact) for fact in chosen]


def shared_by_instances(found, fact):
    """Whether the call is in a function template that several instantiations share: clang's
    notes name the place, not the instantiation, so whose candidates they list is not known."""
    return fact.get("instance") is not None and any(
        other["kind"] == "operator" and other.get("col") == fact.get("col") and other.get("instance") not in (
            None, fact["instance"]) for other in found)


def attach(facts, units, clang, jobs=None):
    """Adds `rivals` to each operator fact whose chosen function the probe could delete:
    [{"type", "relation", "reason"}], reason None for a viable candidate that lost. A call
    whose operand is itself a refused call gets no diagnostic of its own (clang recovers by
    dropping it): a further compile deletes only the functions of the calls still unheard."""
    pending = [(file, fact) for (file, _), found in facts.at.items() for fact in found
               if fact["kind"] == "operator" and declaration_of(facts, fact) is not None and
               not shared_by_instances(found, fact)]
    first = True
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs or os.cpu_count() or 1) as pool:
        while pending:
            by_unit = {}
            for _, fact in pending if first else deletable(facts, pending):
                by_unit.setdefault(fact["unit"], {})[fact["declaration"]] = declaration_of(facts, fact)
            first = False
            probes = sorted(by_unit.items())
            diagnosed = dict(zip([unit for unit, _ in probes], pool.map(
                lambda job: probe(clang, units[job[0]], list(job[1].values()), facts.declared[job[0]]), probes)))
            unheard = []
            for file, fact in pending:
                notes = diagnosed[fact["unit"]].get((file, fact["line"], fact["col"]))
                if notes is None:
                    unheard.append((file, fact))
                else:
                    fact["rivals"] = rivals_of(facts, fact, declaration_of(facts, fact), notes)
                    fact["class"] = declaration_of(facts, fact).get("record")
            heard = {(file, fact["line"], fact["declaration"]) for (file, _), found in facts.at.items()
                     for fact in found if "rivals" in fact}
            # An outer call of the function that an inner call of its line chose is refused
            # with it, whatever is deleted: it stays unheard.
            unheard = [(file, fact) for file, fact in unheard if (file, fact["line"], fact["declaration"]) not in heard]
            if len(unheard) == len(pending):
                break
            pending = unheard
