"""The why of each event: the compiler's reasons (facts.py) joined to the run's events.

attach() adds a `why` to events, as data (events.md says which keys); explain(why) puts one
in a line of English, for the notes and the step pages. An event is joined to the facts of
the place that made it: the frame that called its constructor, destructor or operator
(`frames`, when the document has them), or else the statement running; where several facts
share a line, the run's order picks them in the order the code evaluates them. A birth that
makes a callee's result takes the fact of the call in the frame below too: the reader needs
both, the construction and what the result becomes where the caller puts it.
"""

import concurrent.futures
import os
import re
import shutil
import sys

from report import ast, build_flags, rivals, facts as facts_module

SPECIAL = {"copy constructor": "copy_constructor", "move constructor": "move_constructor",
           "copy assignment operator": "copy_assignment", "move assignment operator": "move_assignment",
           "destructor": "destructor"}


class Unavailable(Exception):
    """No whys for this run: the reason, said once on standard error."""


def read_facts(program, names=None, clang="clang++", jobs=None):
    """The facts of the program's own sources. names, when given, are the base names of the
    files the events name: only the units whose source is one of them are parsed.
    Raises Unavailable."""
    if shutil.which(clang) is None:
        raise Unavailable(f"{clang} not found, so no whys (Debian: apt-get install clang)")
    clang = shutil.which(clang)
    try:
        units = build_flags.units(program)
    except OSError as error:
        raise Unavailable(f"cannot read the compilation units of {program}: {error}") from error
    if names is not None:
        units = [unit for unit in units if os.path.basename(unit.source) in names] or units
    if not units:
        raise Unavailable(f"{program} names no C++ source of its own in its debug information")
    workers = max(1, min(len(units), jobs or os.cpu_count() or 1))
    # Threads: the time is clang++'s, in processes of its own; the reader's share is small.
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        read = list(pool.map(read_unit, [clang] * len(units), units))
    # A unit clang++ cannot parse loses its own whys, not the others'.
    failed = [found for found in read if isinstance(found, ast.ParseError)]
    parsed = [(unit, found) for unit, found in zip(units, read) if not isinstance(found, ast.ParseError)]
    if not parsed:
        raise Unavailable(f"{failed[0]}; no whys")
    units = [unit for unit, _ in parsed]
    facts = facts_module.read([found for _, found in parsed], source_lines, units[0].options,
                              units[0].compiler == "gnu")
    facts.assumed = units[0].assumed
    facts.failed = [f"{error}; no whys for its code" for error in failed]
    rivals.attach(facts, units, clang, jobs)
    return facts


def read_unit(clang, unit):
    """The unit's own declarations, or the ParseError that clang++ gave."""
    try:
        return ast.read_unit(clang, unit, build_flags.is_own)
    except ast.ParseError as error:
        return error


def source_lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as source:
            return source.read().split("\n")
    except (OSError, TypeError):
        return None


class Sites:
    """The facts of each place, consumed in order as the run goes through it."""

    def __init__(self, facts):
        self.facts = facts
        self.used = {}
        self.statement = None  # the statement running, whose columns narrow its line's facts
        self.function = None  # the function of the frame that made the event, as gdb names it

    def restart(self, statement=None):
        """A section begins (all places afresh), or a statement: its own lines afresh, and no
        other's, since a call it makes may run other statements between its own births."""
        if statement is None:
            self.used = {}
            self.statement = None
            return
        self.statement = statement
        for line in range(statement["line"], statement.get("last_line", statement["line"]) + 1):
            self.used.pop((statement["file"], line), None)

    def take(self, place, accepts):
        """The first fact at place that accepts(fact) and this run of the place has not
        used; from the start again when all have been (the place runs once more)."""
        if place is None:
            return None
        found = self.instance(self.within(place, self.facts.facts(*place)))
        used = self.used.setdefault(place, set())
        for attempt in (0, 1):
            for fact in found:
                if fact["order"] not in used and accepts(fact):
                    used.add(fact["order"])
                    return fact
            if attempt == 0 and any(accepts(fact) for fact in found):
                used.clear()
        return None

    def instance(self, found):
        """The facts of the one instantiation of a function template whose frame made the
        event ('twice<Item>(Item const&)'), where the place has those of several."""
        instances = {fact.get("instance") for fact in found}
        if len(instances) < 2 or not self.function:
            return found
        running = plain_name(self.function)
        matching = [fact for fact in found if fact.get("instance") and (
            running == plain_name(fact["instance"]) or running.startswith(plain_name(fact["instance"]) + "("))]
        return matching or found

    def within(self, place, found):
        """The facts of a line that holds more than one statement, narrowed to the columns
        of the one running: A a = make(); A b = A(); are two statements of one line."""
        statement = self.statement
        if statement is None or statement.get("column") is None or not statement.get("text") or \
                (statement["file"], statement["line"]) != tuple(place) or \
                statement.get("last_line", statement["line"]) != statement["line"]:
            return found
        first = statement["column"]
        last = first + len(statement["text"])
        inside = [fact for fact in found if fact.get("col") is not None and first <= fact["col"] < last]
        return inside or found


def plain_name(name):
    """A function's name without spaces, anonymous namespaces nor the qualifiers of its class
    or namespace, to compare clang++'s and gdb's spellings."""
    text = re.sub(r"\s+", "", (name or "").replace("(anonymousnamespace)::", "").replace(
        "(anonymous namespace)::", ""))
    return text.replace("const&", "&").replace("const*", "*")


def place_of(event, statement):
    """(file, line) of the code that made the event, and that of its caller, or None."""
    frames = event.get("frames")
    if frames and len(frames) >= 2:
        caller = (frames[-3]["file"], frames[-3]["line"]) if len(frames) >= 3 else None
        return (frames[-2]["file"], frames[-2]["line"]), caller
    if statement is not None:
        return (statement["file"], statement["line"]), None
    return None, None


def makes_result(fact, facts):
    """Whether a construction in a callee makes the callee's result: the copy or prvalue of
    its return statement, or a local that the NRVO builds in the result's place."""
    if fact["context"]["kind"] == "return":
        return not fact.get("nrvo")
    if fact["context"]["kind"] != "variable":
        return False
    returned = [entry for entry in facts.functions.get(fact["function"], {}).get("returns", [])
                if entry.get("variable") == fact["context"].get("name")]
    return bool(returned) and all(entry["nrvo"] for entry in returned)


def result_of(frame_function, facts, caller):
    """Accepts the caller's fact of the result of the function of that frame (as gdb names
    it: 'Rational::operator+(Rational const&)'), or of any call when none at caller names it."""
    opening = parameters_start(frame_function)
    name = (frame_function[:opening] if opening else frame_function).split("::")[-1]
    named = any(f["kind"] == "result" and f["callee"] == name for f in facts.facts(*caller))
    return lambda f: f["kind"] == "result" and (f["callee"] == name or not named)


def shown(place, statement):
    """Whether the run's statement is the one at place: the callee's code is in the run."""
    return statement is not None and place is not None and statement["file"] == place[0] and \
        statement["line"] <= place[1] <= statement.get("last_line", statement["line"])


def final_context(why, facts):
    """What the object born is in the end, for its death: the role of the result it is, where
    it is built in place (C++17, or an elided copy), else what it was made as."""
    if why.get("made") == "result":
        if why.get("as", {}).get("kind") == "temporary":
            return why["as"]  # the result is that temporary itself, bound or discarded
        if why.get("in_place") is False and not facts.elide:
            return {"kind": "temporary", "cause": "discarded"}
        return why.get("as")
    if "result_as" in why and (why.get("in_place") is not False or facts.elide or why["result_as"].get(
            "kind") == "temporary"):
        return why["result_as"]
    if why.get("in_place") is False and not facts.elide:
        return {"kind": "temporary", "cause": "discarded"}
    return why.get("as")


def parameters_start(signature):
    """Where the parameter list of 'A::A(B<int (*)(int)> const&)' opens: at the parenthesis
    that matches the last one, or None."""
    if not signature.endswith(")"):
        return None
    depth = 0
    for index in range(len(signature) - 1, -1, -1):
        depth += {")": 1, "(": -1}.get(signature[index], 0)
        if depth == 0:
            return index
    return None


def constructor_of(event):
    """The kind of constructor that made the object, read from its signature as gdb names it
    ('Named::Named(Named&&)'), else as the event says."""
    signature = (event.get("signature") or "").replace("(anonymous namespace)::", "")
    opening = parameters_start(signature)
    if opening is not None:
        klass = facts_module.unqualified(signature[:opening].rsplit("::", 1)[0])
        parameters = facts_module.parameters_of(signature[opening:])
        gdb_style = [" ".join(p.replace("const", "").replace("&", " &").split()) for p in parameters]
        if not parameters:
            return "default"
        if len(parameters) == 1 and facts_module.unqualified(gdb_style[0]) in (klass + " &", klass + " & &"):
            return "move" if parameters[0].endswith("&&") else "copy"
        return "other"
    return event.get("constructor")


def birth_accepts(event, elide=True):
    """Whether a fact can be what made the object: elide is false under -fno-elide-constructors,
    where C++14's elidable copies do happen."""
    constructor = constructor_of(event)

    def accepts(fact):
        if fact["kind"] == "construct":
            elided = fact.get("nrvo") or (fact.get("elidable") and elide)
            return not elided and fact["constructor"] == constructor
        return fact["kind"] == "result"
    return accepts


def not_a_move(described, source):
    """Why a copy was made where a move might be: data."""
    if source.get("category") == "lvalue" and not source.get("moved"):
        return {"reason": "lvalue", **({"variable": source["variable"]} if "variable" in source else {})}
    if source.get("const"):
        return {"reason": "const", "moved": source.get("moved", False)}
    if described is None:
        return {"reason": "unknown"}
    move = described["move_constructor"]
    if move.get("userDeclared") and any(c["kind"] == "move" and c["deleted"] for c in described["constructors"]):
        return {"reason": "move constructor deleted"}
    if not move.get("exists") and not move.get("userDeclared"):
        because = [name for name, key in SPECIAL.items()
                   if key != "move_constructor" and described[key].get("userDeclared")]
        return {"reason": "no move constructor", "because": because}
    return {"reason": "unknown"}


def no_nrvo(facts, function, variable):
    """Why a returned local is not built in the result's place, as data, or None where the
    tool cannot tell. The NRVO is permitted, never required ([class.copy.elision]/1)."""
    if not facts.elide:
        return {"reason": "elision off"}
    returns = facts.functions.get(function, {}).get("returns", [])
    if any(entry.get("variable") == variable and entry.get("parameter") for entry in returns):
        return {"reason": "parameter"}  # the rule names a non-parameter object only
    names = sorted({entry["variable"] for entry in returns if entry.get("variable")})
    if len(names) > 1:
        return {"reason": "several", "variables": names}
    return None


def with_no_nrvo(nrvo, facts, function):
    because = no_nrvo(facts, function, nrvo.get("variable"))
    if because is not None:
        nrvo["because"] = because
    return nrvo


def result_why(fact, facts, signature, built=None):
    """A class value a function returned, as the place that called it sees it. built, when
    the event's frames show it, is the construction in the callee that made the result."""
    why = {"made": "result", "function": fact["callee"], "member": fact["member"], "as": fact["context"],
           "constructor": signature}
    if built is not None:
        why["built"] = {key: value for key, value in built.items() if key != "made"}
        nrvo = built.get("nrvo")
        if built["as"]["kind"] == "variable" and nrvo:
            why["nrvo"] = {"applied": nrvo["applied"], "variable": nrvo["variable"]}
        elif built["as"]["kind"] == "return" and nrvo:
            why["nrvo"] = with_no_nrvo({"applied": False, "variable": nrvo["variable"]}, facts,
                                       built["as"].get("function"))
            why["by"] = built["constructor"]
            if "not_move" in built:
                why["not_move"] = built["not_move"]
            # Before C++17 the result is a temporary of its own (C++14 [class.temporary]/1), which a
            # build without elision copies on to where it goes.
            why["in_place"] = facts.standard >= 17
            why["copied_on"] = facts.standard < 17 and not facts.elide
        else:
            why["in_place"] = facts.standard >= 17
        return why
    returns = [(name, entry) for name, entry in facts.functions.items() if name.split("::")[-1] == fact["callee"]]
    locals_returned = [(name, r) for name, entry in returns for r in entry["returns"] if r.get("local")]
    if locals_returned and all(r.get("nrvo") for _, r in locals_returned):
        why["nrvo"] = {"applied": True, "variable": locals_returned[0][1]["variable"]}
    elif locals_returned:
        name, first = locals_returned[0]
        why["nrvo"] = with_no_nrvo({"applied": False, "variable": first["variable"]},
                                   facts, name if len(returns) == 1 else None)
        why["in_place"] = facts.standard >= 17
        why["copied_on"] = facts.standard < 17 and not facts.elide
    else:
        # A prvalue returned: C++17 builds it where it goes; C++14 has a temporary, which
        # is copied unless the copy is elided.
        why["in_place"] = facts.standard >= 17
    return why


def construct_why(fact, facts, caller_fact):
    why = {"made": "construct", "class": fact["class"], "constructor": fact["constructor"],
           "parameters": fact["parameters"], "as": fact["context"]}
    described = facts.classes.get(fact["class"])
    if fact["constructor"] in ("copy", "move") and "source" in fact:
        why["source"] = fact["source"]
        if fact["constructor"] == "copy":
            why["not_move"] = not_a_move(described, fact["source"])
            if fact["context"]["kind"] == "return" and why["not_move"]["reason"] == "lvalue" and \
                    "variable" not in fact["source"]:
                # Only a returned name of a local or a parameter is first read as an rvalue.
                why["not_move"]["returned"] = facts.standard
        if fact["context"]["kind"] == "return":
            variable = fact["source"].get("variable")
            if variable:
                why["nrvo"] = with_no_nrvo({"applied": False, "variable": variable}, facts, fact["function"])
    if fact.get("cast"):
        why["cast"] = True
    if described and any(c["explicit"] and c["parameters"] == fact["parameters"] for c in described["constructors"]):
        why["explicit"] = True  # direct-initialisation may call it; copy-initialisation may not
    if fact["context"]["kind"] == "variable":
        returned = [entry for entry in facts.functions.get(fact["function"], {}).get("returns", [])
                    if entry.get("variable") == fact["context"].get("name")]
        if returned:
            why["nrvo"] = {"applied": all(entry["nrvo"] for entry in returned), "variable": fact["context"]["name"],
                           "function": fact["function"]}
            if not why["nrvo"]["applied"]:
                with_no_nrvo(why["nrvo"], facts, fact["function"])
    if "conversion" in fact:
        why["conversion"] = fact["conversion"]
        explicit = described and any(c["explicit"] and c["parameters"] == fact["parameters"]
                                     for c in described["constructors"])
        why["conversion"]["explicit"] = bool(explicit)
    if fact["context"]["kind"] == "return" and caller_fact is not None:
        why["in_place"] = facts.standard >= 17
        why["result_as"] = caller_fact["context"]
    elif why.get("nrvo", {}).get("applied") and caller_fact is not None:
        why["result_as"] = caller_fact["context"]  # the local is the result, which is this
    return why


def container_accepts(event, objects):
    """Accepts a container member's fact for an element's birth; a braced list's only for a
    copy of one of its array's elements, a temporary ([dcl.init.list]/5)."""
    described = objects.get(str(event["object"]), {})
    source = objects.get(str(described.get("copy_of")), {})

    def accepts(fact):
        if fact["kind"] == "list":
            return described.get("role") == "element" and source.get("role") == "temporary" and \
                constructor_of(event) == "copy"
        return fact["kind"] == "container"
    return accepts


def optional_assigns(fact):
    """An optional's operator= that builds its value, as it holds none ([optional.assign])."""
    return fact["kind"] == "operator" and fact["operator"] == "operator=" and "source" in fact and \
        (fact.get("object") or "").startswith("std::optional<")


def container_named(described):
    """The container whose element the object is first named as ("v" for "v[1]"), or None."""
    for name in described.get("names") or []:
        if "[" in name:
            return name.split("[", 1)[0]
    return None


def container_why(fact, event, objects, facts, first=False):
    """A birth inside a container's member: the element put in, or one moved or copied
    into new storage as the container grew: from an element of the same container (an
    element of an array given to push_back is the element put in). first: the call's first
    birth, which for push_back's or emplace_back's one argument is the element put in, built
    before a growth moves the old ones (v.push_back(v.back()) copies an element of v)."""
    uid = str(event["object"])
    described = objects.get(uid, {})
    source = described.get("copy_of") or described.get("moved_from")
    origin = objects.get(str(source), {}) if source is not None else {}
    grown = origin.get("role") == "element" and container_named(origin) == container_named(described) and \
        not (first and "argument" in fact)
    why = {"made": "element", "member": fact.get("member"), "growth": grown, "constructor": constructor_of(event)}
    klass = facts.classes.get(described.get("class"))
    if fact["kind"] == "list":
        why["list"] = True
        return why
    if not grown and "argument" in fact and why["constructor"] in ("copy", "move"):
        why["argument"] = fact["argument"]
        why["class"] = described.get("class")
        if why["constructor"] == "copy":
            why["not_move"] = not_a_move(klass, fact["argument"])
    if grown and klass is not None:
        declared = [c for c in klass["constructors"] if c["kind"] == "move" and not c["deleted"]]
        implicit = klass["move_constructor"]
        if declared:
            why["move_noexcept"] = declared[0]["noexcept"]
        elif implicit.get("exists") or implicit.get("needsImplicit"):
            # The compiler's own move: noexcept when trivial; otherwise as its members' are.
            why["move_noexcept"] = True if implicit.get("trivial") else None
        else:
            why["move_noexcept"] = None
            why["not_move"] = not_a_move(klass, {"category": "xvalue"})
    return why


END_OF = {"variable": "scope", "parameter": "call", "temporary": "full-expression", "new": "delete",
          "exception": "handler"}
ROLE_END = {"temporary": "full-expression", "parameter": "call", "heap value": "delete", "element": "container",
            "static": "exit"}


def closing(statement):
    """Whether the statement running is the closing brace of a block: where a block's
    variables die when it is left by its end, and not by an exception, break or return."""
    return statement is not None and (statement.get("text") or "").strip().startswith("}")


def death_why(event, objects, births, facts=None, statement=None):
    """Why an object dies where it does: from what its birth made it, else from its role;
    None where neither tells (a library's own objects: an optional's value, a map's node,
    std::swap's local)."""
    uid = str(event["object"])
    described = objects.get(uid, {})
    why = {"made": "death", "role": described.get("role")}
    context = births.get(uid)
    kind = context.get("kind") if context is not None else None
    if event.get("where") == "exit":
        why["end"] = "exit"
    elif kind == "variable" or (kind is None and described.get("role") == "variable"):
        if not closing(statement):
            return None  # left by an exception, a jump or a library's code: not known here
        why["end"] = "scope"
        name = context.get("name") if context else (described.get("names") or [None])[-1]
        if name:
            why["name"] = name
    elif kind == "new":
        # A heap value dies by delete, or by an explicit call of its destructor; the
        # facts of the place that destroyed it say which.
        place, _ = place_of(event, statement)
        found = {fact["kind"] for fact in facts.facts(*place)} if facts is not None and place else set()
        if "delete" in found:
            why["end"] = "delete"
        elif "destructor call" in found:
            why["end"] = "destructor call"
        else:
            return None
    elif kind == "exception" and not closing(statement):
        return None  # kept past its handler by a std::exception_ptr ([except.throw]/4)
    elif kind == "temporary" and context.get("held_in") and not context.get("variable") and \
            (event.get("frames") or [{}, {}])[-2:][0].get("function") not in (None, context["held_in"]):
        # Destroyed from another function than the one whose full-expression holds it: the
        # callee that built it was left by an exception before its result was whole.
        return None
    elif kind in END_OF:
        why["end"] = END_OF[kind]
        if kind == "temporary" and statement is not None and statement.get("text") and not closing(statement) \
                and shown(place_of(event, statement)[0], statement):
            # The statement running holds the full-expression: for a call's result, the caller's.
            why["in"] = statement["text"].strip()
        if kind == "temporary" and context.get("variable"):
            why["end"] = "reference"  # a reference extends the temporary's life to its own
            why["name"] = context["variable"]
            if context.get("member"):
                why["member"] = True
    elif kind is None and described.get("role") in ("parameter", "element", "static"):
        why["end"] = ROLE_END[described["role"]]
        if described["role"] == "element":
            why.update(element_end(event, described, facts, statement))
    else:
        return None
    return why


DESTROYING_MEMBERS = {"erase", "clear", "pop_back", "resize", "assign"}


def element_end(event, described, facts, statement):
    """What destroyed a container's element, where the run tells: the growth that moved or
    copied it into new storage (the tracer names the old one so), the one member called
    at the place that destroys elements, or the container's own death at its block's end."""
    names = described.get("names") or []
    last = names[-1] if names else ""
    for how in ("moved", "copied"):
        if last.startswith(f"{how}-from ") or f" of {how}-from " in last:
            return {"by": "growth", "how": how}
    place, _ = place_of(event, statement)
    if facts is not None and place is not None:
        members = [fact for fact in facts.facts(*place) if fact["kind"] == "container"]
        if len(members) == 1 and members[0]["member"] in DESTROYING_MEMBERS:
            return {"by": members[0]["member"], "vector": (members[0].get("container") or "").startswith(
                "std::vector<")}
    if closing(statement):
        holders = [entry["name"] for entry in statement.get("pointers") or []
                   if entry["kind"] == "vector" and event["object"] in (entry.get("objects") or [])]
        if len(holders) == 1:
            return {"by": "owner", "container": holders[0]}
    return {}


def assignment_why(fact, event, objects, facts):
    why = {"made": "assignment", "how": event.get("how"), "function": fact["operator"], "relation": fact["relation"],
           "type": fact.get("type")}
    source = event.get("source")
    if "source" in fact and event.get("how") == "copy":
        # What the right-hand side is, as the compiler saw it: a copy assignment of an rvalue
        # is made only when no move assignment can take it ([class.copy.assign]/4).
        klass = facts.classes.get(objects.get(str(event["object"]), {}).get("class"))
        reason = not_an_assignment_move(klass, fact["source"])
        if reason is not None:
            why["not_move"] = reason
    elif source is not None and event.get("how") == "copy":
        role = objects.get(str(source), {}).get("role")
        klass = facts.classes.get(objects.get(str(event["object"]), {}).get("class"))
        if role == "temporary" and klass is not None and not klass["move_assignment"].get("exists"):
            because = [name for name, key in SPECIAL.items()
                       if key not in ("move_assignment", "copy_assignment") and klass[key].get("userDeclared")]
            if klass["copy_assignment"].get("userDeclared"):
                because.insert(0, "copy assignment operator")
            why["not_move"] = {"reason": "no move assignment operator", "because": because}
        elif role != "temporary":
            why["not_move"] = {"reason": "lvalue"}
    return why


def not_an_assignment_move(klass, source):
    """Why a copy assignment was made where a move assignment might be: data, or None."""
    if source.get("category") == "lvalue" and not source.get("moved"):
        return {"reason": "lvalue", "assignment": True,
                **({"variable": source["variable"]} if "variable" in source else {})}
    if source.get("const"):
        return {"reason": "const", "moved": source.get("moved", False), "assignment": True}
    if klass is None:
        return None
    move = klass["move_assignment"]
    if not move.get("exists") and not move.get("userDeclared"):
        because = [name for name, key in SPECIAL.items() if key != "move_assignment" and klass[key].get("userDeclared")]
        return {"reason": "no move assignment operator", "because": because, "moved": source.get("moved", False)}
    return None


def single_assignment(facts, fact):
    """Whether an operator= call had one candidate: operator= is a member alone ([over.ass]/1),
    so its candidates are the class's operator= functions, declared or implicit."""
    if fact["operator"] != "operator=" or fact.get("relation") != "member":
        return False
    declared = facts.declared[fact["unit"]] if fact.get("unit") is not None and fact["unit"] < len(
        facts.declared) else {}
    chosen = declared.get(fact.get("declaration"))
    klass = facts.classes.get(chosen.get("record")) if chosen else None
    if klass is None:
        return False
    firsts = {rivals.redeclarations(declared, entry)[0]["id"] for entry in declared.values()
              if entry["name"] == "operator=" and entry.get("record") == chosen["record"]}
    implicit = (0 if klass["copy_assignment"].get("userDeclared") else 1) + (
        1 if klass["move_assignment"].get("exists") and not klass["move_assignment"].get("userDeclared") else 0)
    return len(firsts) + implicit == 1


def own_function(facts, fact):
    """Whether the function an operator call chose is declared in the program's own sources."""
    unit = fact.get("unit")
    if unit is None or unit >= len(facts.declared) or fact.get("declaration") is None:
        return True  # not known: kept, as before
    return fact["declaration"] in facts.declared[unit]


def templates_on(facts, statement):
    """The calls of the program's own function templates that the statement makes, with what
    each deduced, in the order the code evaluates them."""
    found = []
    for line in range(statement["line"], statement.get("last_line", statement["line"]) + 1):
        for fact in facts.facts(statement["file"], line):
            if fact["kind"] == "template":
                found.append({"name": fact["name"], "deduced": [list(pair) for pair in fact["deduced"]],
                              "forwarding": fact["forwarding"], "line": line, "col": fact["col"]})
    return found


def operators_on(facts, statement):
    found = []
    for line in range(statement["line"], statement.get("last_line", statement["line"]) + 1):
        for fact in facts.facts(statement["file"], line):
            if fact["kind"] == "operator" and not own_function(facts, fact):
                continue  # a library's operator (std::optional's operator=): not a choice of the program's
            if fact["kind"] == "operator":
                entry = {"operator": fact["operator"], "type": fact["type"], "relation": fact["relation"],
                         "line": line, "col": fact["col"], "operands": fact.get("operands")}
                if "rivals" in fact:
                    entry["rivals"] = fact["rivals"]
                    entry["class"] = fact.get("class")
                elif single_assignment(facts, fact):
                    entry["rivals"] = []  # none to list: the line would only repeat the code
                found.append(entry)
    return found


# What the tracer lists at a statement that may refer to a dying object; a reference, a
# reference member of an aggregate among them, is bound once and never set again.
REFERS = ("pointer", "reference", "reference to pointer", "reference member")
BOUND_ONCE = ("reference", "reference member")


class Frames:
    """The frames running, as the statements show them: each one's statements in order, the
    pointers and references each listed as it began, and the deaths while each ran."""

    SCOPE_EXITS = ("}", "return", "break", "continue", "goto", "throw")

    def __init__(self):
        self.stack = []  # [{"function", "depth", "statements": [{"event", "deaths"}]}], outermost first

    def restart(self):
        while self.stack:
            self.ended(self.stack.pop())

    @staticmethod
    def ended(frame):
        """A frame left: each pointer still waiting to be told dangled to its end."""
        for death, holder in frame["pending"]:
            dangling(death, holders=[holder])
        frame["pending"] = []

    def statement(self, event):
        depth = event.get("depth", 0)
        while self.stack and self.stack[-1]["depth"] > depth:
            self.ended(self.stack.pop())
        if self.stack and self.stack[-1]["depth"] == depth and self.stack[-1]["function"] != event.get("function"):
            self.ended(self.stack.pop())
        if not self.stack or self.stack[-1]["depth"] < depth:
            self.stack.append({"function": event.get("function"), "depth": depth, "statements": [], "pending": []})
        frame = self.stack[-1]
        if not event.get("continued") or not frame["statements"]:
            frame["statements"].append({"event": event, "deaths": []})
        self.settle(frame, event)
        frame.setdefault("listed", set())

    def settle(self, frame, event):
        """A pointer is told to dangle once a later statement of its frame lists it at no live
        object, or the frame ends with no statement naming it. One that sets it (p = nullptr)
        is not waited for: the learner sees it set; one that names it otherwise may set it."""
        waiting = []
        listed = {entry["name"]: entry for entry in event.get("pointers") or []}
        text = event.get("text") or ""
        for death, holder in frame["pending"]:
            name = re.escape(holder["name"])
            entry = listed.get(holder["name"])
            if re.search(rf"\b{name}\s*=(?!=)", text):
                continue
            if entry is not None and entry.get("object") is None:
                dangling(death, holders=[holder])
            elif entry is None and not re.search(rf"\b{name}\b", text):
                waiting.append((death, holder))
        frame["pending"] = waiting

    def wait(self, death, holder, depth):
        for frame in self.stack:
            if frame["depth"] == depth:
                frame["pending"].append((death, holder))

    def died(self, event):
        for frame in self.stack:
            if frame["statements"]:
                frame["statements"][-1]["deaths"].append(event)

    def holders(self, uid):
        """The pointers and references that still refer to the object dying: those its frames'
        statements listed as they began, in frames that go on after it. A pointer that the
        statement names may be set again by it, so only one it deletes counts."""
        found = []
        for index, frame in enumerate(reversed(self.stack)):
            if not frame["statements"]:
                continue
            running = frame["statements"][-1]["event"]
            text = (running.get("text") or "").strip()
            if index == 0 and text.startswith(self.SCOPE_EXITS):
                continue  # the frame's own block or call ends: its references may end with it
            for entry in running.get("pointers") or []:
                if entry.get("object") != uid or entry["kind"] not in REFERS:
                    continue
                others = re.sub(rf"\bdelete\s*(\[\s*\]\s*)?{re.escape(entry['name'])}\b", "", text)
                if entry["kind"] not in BOUND_ONCE and re.search(rf"\b{re.escape(entry['name'])}\b", others):
                    continue
                found.append({"name": entry["name"], "kind": entry["kind"], "depth": frame["depth"]})
        return found

    def members_at_dead(self, event):
        """For a statement: each reference member it lists first in its frame, at where an
        object died during an earlier statement of that frame (Holder h{pick(Item(1))};):
        [(the member as a holder, that death event)]."""
        frame = self.stack[-1] if self.stack else None
        if frame is None or event.get("continued"):
            return []
        deaths = {death["object"]: death for ran in frame["statements"][:-1] for death in ran["deaths"]}
        return [({"name": entry["name"], "kind": entry["kind"]}, deaths[entry["died"]])
                for entry in event.get("pointers") or []
                if entry["kind"] == "reference member" and entry["name"] not in frame["listed"]
                and entry.get("died") in deaths]

    def bound_then_dead(self, event, facts):
        """For a statement: each reference it lists first, at no live object, that an earlier
        statement of its frame bound, with no object alive in between to list it at, and the
        one death of that statement: [(reference's name, the death event)]."""
        frame = self.stack[-1] if self.stack else None
        if frame is None or event.get("continued"):
            return []
        earlier = frame["statements"][:-1]
        found = []
        listed, frame["listed"] = frame["listed"], frame["listed"] | {
            entry["name"] for entry in event.get("pointers") or []}
        for entry in event.get("pointers") or []:
            if entry["kind"] != "reference" or entry.get("object") is not None or entry["name"] in listed:
                continue  # listed before: its death was told then
            for at in range(len(earlier) - 1, -1, -1):
                ran = earlier[at]["event"]
                if any(fact["kind"] == "reference" and fact["name"] == entry["name"]
                       for fact in declared_by(ran, facts)):
                    between = earlier[at + 1:]
                    deaths = earlier[at]["deaths"]
                    if len(deaths) == 1 and not any("pointers" in later["event"] for later in between):
                        found.append((entry["name"], deaths[0]))
                    break
        return found


def declared_by(statement, facts):
    """The facts of a statement's own code: on its lines, and within its columns where its
    line holds other statements too (const A& r = a; f(); are two)."""
    found = [fact for line in range(statement["line"], statement.get("last_line", statement["line"]) + 1)
             for fact in facts.facts(statement["file"], line)]
    if statement.get("column") is None or not statement.get("text") or \
            statement.get("last_line", statement["line"]) != statement["line"]:
        return found
    first = statement["column"]
    return [fact for fact in found if fact.get("col") is not None and first <= fact["col"] < first + len(
        statement["text"])]


def dangling(event, holders=None, bound=None):
    """Adds to a death's why the references and pointers it leaves dangling."""
    why = event.get("why") or {"made": "death"}
    if holders:
        why.setdefault("dangling", []).extend({"name": holder["name"], "kind": holder["kind"]}
                                              for holder in holders)
    if bound:
        why["bound_dangling"] = bound
    event["why"] = why


def attach(trace, facts):
    """Adds `why` to the events of the trace that the facts explain; returns how many."""
    objects = trace.get("objects", {})
    sites = Sites(facts)
    threads = {}  # gdb's thread number -> its Frames: each thread's calls are its own
    # Which one object died in a statement holds only where no other thread ran meanwhile.
    one_thread = all(event.get("thread", 1) == 1 for event in trace.get("events", []))
    element_births = set()
    statement = None
    births = {}
    for event in trace.get("events", []):
        kind = event["kind"]
        why = None
        frames_of = event.get("frames") or []
        sites.function = frames_of[-2]["function"] if len(frames_of) >= 2 else None
        if kind == "section":
            sites.restart()
            for frames in threads.values():
                frames.restart()
        elif kind == "statement":
            statement = event
            running = threads.setdefault(event.get("thread", 1), Frames())
            running.statement(event)
            for holder, death in running.members_at_dead(event) if one_thread else ():
                if holder["name"] not in [told["name"] for told in death.get("why", {}).get("dangling", [])]:
                    dangling(death, holders=[holder])
            for name, death in running.bound_then_dead(event, facts) if one_thread else ():
                dangling(death, bound=name)
            # A statement that goes on after a call returned chose its operators already.
            operators = [] if event.get("continued") else operators_on(facts, event)
            templates = [] if event.get("continued") else templates_on(facts, event)
            if not event.get("continued"):
                sites.restart(event)
                element_births = set()  # the container calls whose first element was born
            if operators or templates:
                why = {"made": "statement", "operators": operators}
                if templates:
                    why["templates"] = templates
        elif kind == "born":
            place, caller = place_of(event, statement)
            fact = sites.take(place, container_accepts(event, objects))
            if fact is not None and objects.get(str(event["object"]), {}).get("role") == "element":
                if fact["kind"] == "container":
                    sites.used[place].discard(fact["order"])  # every element of a growth comes from it
                why = container_why(fact, event, objects, facts, fact["order"] not in element_births)
                element_births.add(fact["order"])
            else:
                fact = sites.take(place, birth_accepts(event, facts.elide))
                if fact is None and constructor_of(event) in ("copy", "move") and \
                        objects.get(str(event["object"]), {}).get("role") == "built in place":
                    # Built in the optional's own storage, not a by-value parameter of operator=.
                    held = sites.take(place, optional_assigns)
                    if held is not None:
                        why = {"made": "held", "owner": held["object"], "constructor": constructor_of(event),
                               "source": held["source"]}
                        if why["constructor"] == "copy":
                            why["not_move"] = not_a_move(facts.classes.get(
                                objects.get(str(event["object"]), {}).get("class")), held["source"])
                if fact is not None:
                    caller_fact = None
                    if fact["kind"] == "construct" and caller and makes_result(fact, facts):
                        caller_fact = sites.take(caller, result_of(event["frames"][-2]["function"], facts, caller))
                    if caller_fact is not None and not shown(place, statement):
                        # The callee's statements are not in the run: the reader sees the
                        # caller's, so the why is that of the call's result, built as it says.
                        why = result_why(caller_fact, facts, event.get("signature"),
                                         construct_why(fact, facts, None))
                    elif fact["kind"] == "result":
                        why = result_why(fact, facts, event.get("signature"))
                        if why.get("nrvo", {}).get("applied") is False:
                            # A callee whose statements the run does not show returns a local
                            # without the NRVO: its locals are born here first, then the copy
                            # or move into the result, which is the one this fact stands for.
                            if constructor_of(event) in ("copy", "move"):
                                why["by"] = constructor_of(event)
                            else:
                                why = {"made": "local", "function": fact["callee"], "nrvo": why["nrvo"]}
                                sites.used[place].discard(fact["order"])
                    else:
                        why = construct_why(fact, facts, caller_fact)
                    context = final_context(why, facts)
                    frames = event.get("frames") or []
                    if context is not None and context.get("kind") == "temporary" and len(frames) >= 3:
                        # The function whose full-expression holds the temporary: the caller's,
                        # for a callee's result built in place (or by the NRVO); else its own.
                        in_callee = why.get("made") == "result" or "result_as" in why
                        context = dict(context, held_in=frames[-3 if in_callee else -2].get("function"))
                    births[str(event["object"])] = context
        elif kind == "dies":
            why = death_why(event, objects, births, facts, statement)
            running = threads.setdefault(event.get("thread", 1), Frames())
            running.died(event)
            if why is not None:
                event["why"] = why
            for holder in running.holders(event["object"]):
                if holder["kind"] in BOUND_ONCE:
                    dangling(event, holders=[holder])  # a reference is never bound again
                else:
                    running.wait(event, holder, holder["depth"])
            why = None
        elif kind == "assigned":
            place, _ = place_of(event, statement)
            fact = sites.take(place, lambda f: f["kind"] == "operator" and f["operator"] == "operator=")
            if fact is not None:
                why = assignment_why(fact, event, objects, facts)
        elif kind == "call":
            place, _ = place_of(event, statement)
            name = event.get("function", "").split("(")[0].split("::")[-1]
            fact = sites.take(place, lambda f: f["kind"] == "operator" and f["operator"] == name)
            if fact is not None:
                why = {"made": "call", "operator": fact["operator"], "relation": fact["relation"],
                       "type": fact["type"]}
                if "rivals" in fact:
                    why["rivals"] = fact["rivals"]
        if why is not None:
            event["why"] = why
    for frames in threads.values():
        frames.restart()
    return sum(1 for event in trace.get("events", []) if "why" in event)


def add_whys(trace, program, clang="clang++", warn=None):
    """Attaches the whys to the trace; when they cannot be had, says why once through warn
    (by default on standard error) and leaves the trace as it was."""
    warn = warn or (lambda text: print(f"annotate-run: {text}", file=sys.stderr))
    names = set(trace.get("sources", {}))
    try:
        facts = read_facts(program, names or None, clang)
    except Unavailable as error:
        warn(str(error))
        return None
    for text in facts.failed:
        warn(text)
    if facts.assumed:
        # clang++ records its options only with -grecord-command-line.
        warn(f"{program} records no -std in its debug information: its whys take it as {facts.assumed}, "
             "with copy elision on")
    attach(trace, facts)
    return facts


# --- English ------------------------------------------------------------------

def as_text(context):
    kind = context.get("kind")
    if kind == "variable":
        init = {"c": "copy-initialised", "call": "direct-initialised", "list": "list-initialised",
                "default": "default-initialised"}.get(
            context.get("init"), "initialised")
        return f"variable {context.get('name')} ({init})"
    if kind == "parameter":
        return f"by-value parameter of {context.get('function')}"
    if kind == "return":
        return f"the result of {context.get('function')}"
    if kind == "exception":
        return "the exception object, which throw initialises from its operand"
    if kind == "new" and context.get("placement"):
        return "an object that placement new builds in the storage it is given"
    if kind == "new":
        return "a value on the heap (new)"
    if kind == "temporary":
        cause = context.get("cause")
        if cause == "exception copy":
            return "a temporary, materialised to be copied into the exception object"
        if cause == "member call":
            return f"a temporary, materialised as the object of the member call {context.get('function')}"
        if cause == "reference":
            target = context.get("function") or context.get("variable")
            if context.get("member"):
                return f"a temporary, materialised to bind to a reference member of {target}"
            return f"a temporary, materialised to bind to a reference parameter of {target}" if context.get(
                "function") else f"a temporary, materialised to bind to the reference {target}"
        return "a temporary, materialised because the value is discarded"
    if kind == "list":
        return ("an element of the array of const elements behind a std::initializer_list, copy-initialised "
                "from the braced list ([dcl.init.list]/5)")
    if kind == "discarded":
        return "a discarded value"
    if kind == "member":
        return "an element or member of the aggregate that its braced list initialises"
    if kind == "capture":
        return "a member of the lambda's closure object, which a capture by copy initialises"
    if kind == "field":
        return f"the member {context.get('name')}, which a mem-initializer of the constructor initialises"
    if kind == "base":
        return "a base class subobject, which a mem-initializer of the constructor initialises"
    if kind == "construction":
        return f"the argument of a {context.get('class')} constructor"
    return "an object"


def listed(names):
    """'the A', 'the A and the B', 'the A, the B and the C'."""
    names = [f"the {name}" for name in names]
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


def not_move_text(reason):
    kind = reason.get("reason")
    if kind == "lvalue":
        named = f" ({reason['variable']})" if reason.get("variable") else ""
        if reason.get("assignment"):
            return f"a copy assignment: the source is an lvalue{named}, to which a move assignment operator's && " \
                   "cannot bind"
        if reason.get("returned"):
            clause = "[class.copy.elision]/3" if reason["returned"] >= 17 else "[class.copy]/32"
            return ("a copy: the operand of return is not the name of a local or a parameter, so it is not first "
                    f"treated as an rvalue ({clause}); it is an lvalue, to which a move constructor's && cannot bind")
        return f"a copy: the source is an lvalue{named}, to which a move constructor's && cannot bind"
    if kind == "const" and reason.get("assignment"):
        return "a copy assignment: the source is const, and a const rvalue binds to the copy assignment " \
               "operator's const&, not to a move assignment operator's &&"
    if kind == "no move assignment operator":
        because = reason.get("because") or ["copy assignment operator"]
        verb = "is" if len(because) == 1 else "are"
        source = "std::move gives an xvalue, but " if reason.get("moved") else "the source is an rvalue, but "
        return f"a copy assignment, not a move: {source}no move assignment operator is declared, because " \
               f"{listed(because)} {verb} user-declared"
    if kind == "const":
        return "a copy: the source is const, and a const rvalue binds to the copy constructor's const&, " \
               "not to a move constructor's &&" + (" (std::move of a const object)" if reason.get("moved") else "")
    if kind in ("no move constructor", "no move assignment operator"):
        because = reason.get("because") or ["copy constructor"]
        verb = "is" if len(because) == 1 else "are"
        return f"a copy, not a move: no {kind[3:]} is declared, because {listed(because)} {verb} user-declared"
    if kind == "move constructor deleted":
        return "a copy: the move constructor is deleted"
    return ""  # a copy the note names already, for a reason the tool cannot tell


def argument_text(why):
    """Why push_back's or emplace_back's element is a copy or a move of its argument."""
    member, klass, argument = why["member"], why.get("class") or "T", why["argument"]
    named = f" {argument['variable']}" if argument.get("variable") else ""
    lvalue = argument.get("category") == "lvalue" and not argument.get("moved")
    if argument.get("const") and not lvalue and member == "push_back":
        # T&& binds no const rvalue ([dcl.init.ref]/5): push_back(const T&) takes it.
        moved = " (std::move of a const object)" if argument.get("moved") else ""
        return (f"a copy: the argument is a const rvalue{moved}, so push_back(const {klass}&) is chosen: "
                f"push_back({klass}&&) cannot bind it ([dcl.init.ref]/5)")
    rvalue = "an xvalue (std::move)" if argument.get("moved") else "a prvalue, materialised as a temporary" if \
        argument.get("category") == "prvalue" else "an rvalue"
    if member == "emplace_back":
        given = f"the lvalue{named}" if lvalue else rvalue
        text = f"emplace_back forwards its argument as it is given, {given}, to {klass}'s constructor"
    elif lvalue:
        text = (f"the argument{named} is an lvalue, so push_back(const {klass}&) is chosen: push_back({klass}&&) "
                "cannot bind it ([dcl.init.ref]/5)")
    else:
        text = f"the argument is {rvalue}, so push_back({klass}&&) is chosen ([over.ics.rank]/3.2.3)"
    if why["constructor"] == "move":
        return f"a move: {text}"
    reason = why.get("not_move", {})
    if reason.get("reason") == "lvalue":
        return f"a copy: {text}"
    because = not_move_text(reason)
    return f"{text}; {because}" if because else text


def no_nrvo_text(nrvo):
    """', because ...' for a local returned without the NRVO, or ''."""
    because = (nrvo or {}).get("because")
    if not because:
        return ""
    if because["reason"] == "elision off":
        return ": this build turns copy elision off (-fno-elide-constructors)"
    if because["reason"] == "parameter":
        return ": a parameter is never built in the result's place"
    names = ", ".join(because["variables"])
    return (f": the function returns different locals ({names}), and g++ and clang++ build a local in the "
            "result's place only when every return names that one")


def in_place_text(why):
    """What a returned prvalue built in a callee is in its caller."""
    if "result_as" not in why or "in_place" not in why:
        return ""
    if why["in_place"]:
        return f"; C++17 builds this prvalue in place: it is {as_text(why['result_as'])}"
    if why["result_as"].get("kind") == "temporary":
        return f"; before C++17 the result is a temporary itself: {as_text(why['result_as'])}"
    return f"; before C++17 a temporary, copied to {as_text(why['result_as'])} unless the copy is elided"


def declared_as(name, function_type):
    """A function as C++ declares it: 'Rational operator+(const Rational&) const' for
    operator+ of type 'Rational (const Rational &) const'."""
    text = function_type or ""
    qualifiers = ""
    closing_at = text.rfind(")")
    if closing_at < 0:
        return f"{name} {text}".strip()
    qualifiers = text[closing_at + 1:].strip()
    opening = parameters_start(text[:closing_at + 1])
    if opening is None:
        return f"{name} {text}".strip()

    def tidy(part):
        return re.sub(r"\s+([&*]+)", r"\1", part.strip())
    parameters = ", ".join(tidy(part) for part in facts_module.parameters_of(text[opening:closing_at + 1]))
    return f"{tidy(text[:opening])} {name}({parameters}) {qualifiers}".strip()


RELATION = {"member": "the member", "friend": "the friend", "free": "the non-member"}


def chosen_text(operator, function_type, relation):
    return f"{RELATION.get(relation, 'the')} {declared_as(operator, function_type)}"


def operands_of(function_type, relation):
    parameters = len(facts_module.parameters_of(function_type or ""))
    return parameters + (1 if relation == "member" else 0)


def operand_types(function_type, relation, klass):
    """The type each operand binds to, the implicit object parameter first for a member:
    'X&', or 'const X&' for a const member ([over.match.funcs]/4); None where unknown."""
    parameters = [re.sub(r"\s+([&*]+)", r"\1", part.strip()) for part in
                  facts_module.parameters_of(function_type or "")]
    if relation != "member":
        return parameters
    if not klass:
        return None
    qualifiers = (function_type or "")[(function_type or "").rfind(")") + 1:]
    if "&" in qualifiers:
        return None  # a ref-qualified member: another rule
    return [("const " if "const" in qualifiers else "") + klass + "&"] + parameters


def better_binding(chosen, rival, operator):
    """Why a viable rival lost, where the one difference is const on a reference: the
    operand where the chosen binds 'X&' and the rival 'const X&'. None where it is another."""
    ours = operand_types(chosen["type"], chosen["relation"], operator.get("class"))
    theirs = operand_types(rival.get("type"), rival.get("relation"), rival.get("class"))
    if not ours or not theirs or len(ours) != len(theirs) or len(ours) != operator.get("operands"):
        return None
    better = []
    for index, (mine, other) in enumerate(zip(ours, theirs)):
        if mine == other:
            continue
        if other == "const " + mine and mine.endswith("&") and not mine.endswith("&&"):
            better.append((index, "const"))
            continue
        implicit_object = index == 0 and "member" in (chosen["relation"], rival.get("relation"))
        if mine.endswith("&&") and other == "const " + mine[:-1] and not implicit_object:
            better.append((index, "rvalue"))
            continue
        return None  # a difference these rules do not rank
    if len(better) != 1 or len(ours) != 2:
        return None
    (index, rule), = better
    side = "left" if index == 0 else "right"
    if rule == "rvalue":
        return (f"viable, but a worse match: the {side} operand is an rvalue, which binds better to the chosen's "
                f"{ours[index]} than to its {theirs[index]} ([over.ics.rank]/3.2.3)")
    return (f"viable, but a worse match: for the {side} operand it binds a {theirs[index]}, the chosen a "
            f"{ours[index]}; of two bindings otherwise alike, the one that adds const is worse "
            "([over.ics.rank]/3.2.6)")


def rival_reason(rival, operator):
    """Why a rival lost, in the learner's words where clang counts its own way: its notes
    count an operator's operands differently for members and non-members ('requires 1
    argument, but 1 was provided' for a postfix ++ against ++r)."""
    reason = rival.get("reason")
    if reason is None:
        return better_binding(operator, rival, operator) or "viable, but a worse match"
    reason = reason.replace("(anonymous namespace)::", "")
    if not re.match(r"requires (single argument|\d+ arguments?)", reason):
        # Clang numbers a member's arguments after its object: its 1st is the right operand.
        ordinal = re.search(r" for (1st|2nd) argument$", reason)
        if ordinal and operator.get("operands") == 2:
            index = (1 if ordinal.group(1) == "1st" else 2) + (1 if rival.get("relation") == "member" else 0)
            if index in (1, 2):
                reason = reason[:ordinal.start()] + (" for the left operand" if index == 1 else
                                                     " for the right operand")
        return f"not viable: {reason}"
    name = operator["operator"]
    symbol = name[len("operator"):]
    theirs = operands_of(rival.get("type"), rival.get("relation"))
    ours = operator.get("operands")
    if symbol in ("++", "--"):
        # The postfix form is told apart by an int parameter ([over.inc]/1).
        if theirs == 2 and ours == 1:
            return f"not viable: the postfix form (x{symbol}), with its int parameter, and this {symbol} is prefix"
        if theirs == 1 and ours == 2:
            return f"not viable: the prefix form ({symbol}x), and this {symbol} is postfix"
    words = {1: "unary", 2: "binary"}
    if theirs in words and ours in words and theirs != ours:
        return f"not viable: a {words[theirs]} {name}, and this {symbol} is {words[ours]}"
    return "not viable: it takes another number of operands"


def operator_text(operator):
    """What an operator call chose, and what it did not; '' when it had no rival: with one
    candidate, 'chosen' says nothing the code does not."""
    rivals_found = operator.get("rivals")
    if rivals_found is not None and not rivals_found:
        return ""
    text = f"{operator['operator']} chosen: {chosen_text(operator['operator'], operator['type'], operator['relation'])}"
    if rivals_found:
        text += "; rivals: " + "; ".join(
            f"{chosen_text(operator['operator'], r['type'], r['relation'])} ({rival_reason(r, operator)})"
            for r in rivals_found)
    return text


def template_text(call):
    """What a call of a function template deduced ([temp.deduct.call]): 'twice<Item>, T = Item'."""
    arguments = ", ".join(argument for _, argument in call["deduced"])
    pairs = ", ".join(f"{name} = {argument}" for name, argument in call["deduced"])
    text = f"calls {call['name']}<{arguments}>: {pairs}, deduced from the call's arguments ([temp.deduct.call])"
    for name, argument in call["deduced"]:
        if name in call.get("forwarding", []) and argument.endswith("&") and not argument.endswith("&&"):
            text += (f"; {name}&& is a forwarding reference, and an lvalue argument deduces {name} as {argument} "
                     f"([temp.deduct.call]/3), so {name}&& collapses to {argument} ([dcl.ref]/6)")
    return text


def explain(why):
    """One line of English for a why: '' where it would say nothing the note does not."""
    made = why.get("made")
    if made == "statement":
        parts = [template_text(call) for call in why.get("templates", [])] + [
            operator_text(operator) for operator in why["operators"]]
        return "; ".join(part for part in parts if part)
    if made == "result":
        where = as_text(why["as"])
        owner = "member" if why["member"] else "non-member"
        # The construction inside the callee, when the frames show it: the reader does not see its code.
        built = why.get("built")
        constructor = f"{built.get('class', '')}({', '.join(built['parameters'])})" if built else ""
        if "nrvo" in why:
            nrvo = why["nrvo"]
            if nrvo["applied"] and built:
                return (f"{constructor} builds {why['function']}'s local {nrvo['variable']}, which the {owner} "
                        f"{why['function']} returns: built in the result's place (NRVO, which C++17 permits, not "
                        f"requires); that result is {where}")
            if nrvo["applied"]:
                return (f"returned by the {owner} {why['function']}: its local {nrvo['variable']} is built in the "
                        f"result's place (NRVO, which C++17 permits, not requires); that result is {where}")
            text = (f"the result of the {owner} {why['function']}, a {why.get('by', 'copy or move')} of its local "
                    f"{nrvo['variable']} (no NRVO{no_nrvo_text(nrvo)})")
            if "not_move" in why:
                text += "; " + not_move_text(why["not_move"]) if not_move_text(why["not_move"]) else ""
            if why.get("copied_on") and why["as"].get("kind") != "temporary":
                return text + f"; before C++17 that result is a temporary, copied on to {where}"
            return text + f"; that result is {where}"
        where_built = f"{constructor} in the return statement of the {owner} {why['function']}, " if built else \
            f"returned by the {owner} {why['function']} as "
        if built and built["constructor"] in ("copy", "move"):
            where_built = f"{built['constructor']} into the result of the {owner} {why['function']}"
            if "not_move" in built:
                where_built += "; " + not_move_text(built["not_move"]) if not_move_text(built["not_move"]) else ""
            where_built += "; that result is "
        if not why.get("in_place") and why["as"].get("kind") == "temporary":
            return f"{where_built}a prvalue: before C++17, a temporary itself: {where}"
        if not why.get("in_place"):
            return f"{where_built}a prvalue: before C++17, a temporary, copied to {where} unless the copy is elided"
        return f"{where_built}a prvalue, which C++17 builds in place: {where}, no copy"
    if made == "local":
        return f"a local of {why['function']}, which returns a local without NRVO{no_nrvo_text(why.get('nrvo'))}"
    if made == "construct":
        kind = why["constructor"]
        text = f"{why.get('class', '')}({', '.join(why['parameters'])})"
        if kind in ("copy", "move"):
            if why["as"]["kind"] == "parameter":
                text = f"{kind} for a {as_text(why['as'])}"
            elif why["as"]["kind"] == "return":
                text = f"{kind} into {as_text(why['as'])}"
                if "nrvo" in why:
                    text += f" (no NRVO for {why['nrvo']['variable']}{no_nrvo_text(why['nrvo'])})"
            elif why["as"]["kind"] == "variable" and why["as"].get("init") == "c":
                text = f"{kind} for the copy-initialisation of {why['as']['name']}"
            else:
                text = f"{kind} as {as_text(why['as'])}"
            if "not_move" in why:
                text += "; " + not_move_text(why["not_move"]) if not_move_text(why["not_move"]) else ""
            elif kind == "move":
                source = why.get("source", {})
                if source.get("moved"):
                    text += "; a move: std::move made the source an rvalue"
                elif why["as"]["kind"] == "return":
                    text += "; a move: a returned local is treated as an rvalue first"
                else:
                    text += "; a move: the source is an rvalue"
            return text + in_place_text(why)
        text += f", for {as_text(why['as'])}"
        if why.get("cast"):
            text += f"; {why.get('class', '')}(...) is written as a functional-notation cast: an explicit conversion"
        if why.get("explicit"):
            text += "; an explicit constructor, which direct-initialisation may call and an implicit conversion may not"
        if "nrvo" in why:
            nrvo = why["nrvo"]
            text += (f"; built in the place of {nrvo['function']}'s result (NRVO, permitted, not required)"
                     if nrvo["applied"] else f"; {nrvo['function']} returns it, without NRVO{no_nrvo_text(nrvo)}")
            if nrvo["applied"] and "result_as" in why:
                text += f", which is {as_text(why['result_as'])}"
        if "conversion" in why:
            text += f"; an implicit conversion from {why['conversion']['from']}"
        return text + in_place_text(why)
    if made == "element":
        if why["growth"]:
            if why.get("not_move") and not_move_text(why["not_move"]):
                return f"the container grew: the old element is copied, {not_move_text(why['not_move'])}"
            if why["constructor"] == "copy" and why.get("move_noexcept") is False:
                return ("the container grew: the old element is copied, not moved, because its move constructor "
                        "is not noexcept (std::move_if_noexcept keeps the strong guarantee)")
            if why["constructor"] == "copy":
                return ("the container grew: the old element is copied, not moved, as its move constructor may "
                        "throw (std::move_if_noexcept keeps the strong guarantee)")
            return "the container grew: the old element is moved into the new storage (its move is noexcept)"
        if why.get("list"):
            return ("copied from an element of the std::initializer_list's array, whose elements are const "
                    "([dcl.init.list]/5): a const element can only be copied, never moved")
        if "argument" in why:
            return argument_text(why)
        return f"an element that {why['member']} puts into the container ({why['constructor']} constructor)"
    if made == "held":
        text = (f"{why['constructor']} into {why['owner']}, whose operator= builds the value, as it holds none "
                "([optional.assign])")
        if "not_move" in why and not_move_text(why["not_move"]):
            return f"{text}; {not_move_text(why['not_move'])}"
        return text
    if made == "death":
        text = death_text(why)
        holders = why.get("dangling")
        if holders:
            names = [f"the pointer that the reference {holder['name']} refers to" if holder["kind"] ==
                     "reference to pointer" else f"the {holder['kind']} {holder['name']}" for holder in holders]
            verb = "still refer" if len(names) > 1 else "still refers" if holders[0]["kind"] in BOUND_ONCE else \
                "still points"
            text += joint(text) + (f"{listed_plain(names)} {verb} to it, and now "
                                   f"dangle{'s' if len(names) == 1 else ''}: its lifetime has ended ([basic.life])")
        if why.get("bound_dangling"):
            text += joint(text) + (
                f"it is the one object that dies in this statement, and once the statement ends the reference "
                f"{why['bound_dangling']}, which it binds, refers to no live object: {why['bound_dangling']} dangles "
                "([basic.life])")
        return text
    if made == "assignment":
        # Which operator= ran the note says; the statement's line says what it was chosen over.
        return not_move_text(why["not_move"]) if "not_move" in why else ""
    if made == "call":
        return operator_text({**why, "operands": None})
    return ""


def joint(text):
    """What joins a further clause to text: '; ', or a space after one that ends with its own."""
    return "" if not text else " " if text.endswith(";") else "; "


def listed_plain(names):
    """'A', 'A and B', 'A, B and C'."""
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


def death_text(why):
    """A death's own cause in words, '' where the note says it or the cause is not known."""
    end = why.get("end")
    if end is None:
        return ""
    name = f" {why['name']}" if why.get("name") else ""
    if end == "scope":
        return ""  # the note's own line, at the block's closing brace, says it
    if end == "reference" and why.get("member"):
        return (f"the temporary is bound to a reference member of{name}, and lives as long as{name} "
                "(aggregate initialisation extends it)")
    if end == "reference":
        return f"the temporary lives as long as the reference{name} bound to it, and dies with it"
    if end == "handler":
        return "the exception object dies as the handler that caught it ends, not by rethrowing"
    if end == "destructor call":
        return "an explicit call of its destructor ends its life; no delete runs, the storage is not freed"
    if end == "full-expression":
        where = f", in {why['in']}" if why.get("in") else ""
        return f"the temporary dies at the end of the full-expression that made it{where}"
    if end == "call":
        return ("the parameter dies after the call returned, at the end of the caller's full-expression "
                "(implementation-defined: g++ and clang++ choose that end, not the function's return)")
    if end == "delete":
        return "delete destroys the heap value"
    if end == "container" and why.get("by") == "growth":
        return (f"the old element: the vector {why['how']} its value into new storage as it reallocated, and "
                "destroys the old one")
    if end == "container" and why.get("by") == "owner":
        return f"the vector {why['container']} is destroyed as its block ends, and destroys its elements"
    if end == "container" and why.get("by") == "erase" and why.get("vector"):
        return ("erase destroys the element: a vector's erase moves each later element down by assignment, then "
                "destroys as many elements at its end as it erased ([vector.modifiers]/3)")
    if end == "container" and why.get("by"):
        return f"{why['by']} destroys the element"
    if end == "container":
        return "the container destroys its element (it is destroyed, or grew into new storage)"
    return "destroyed after main returned"
