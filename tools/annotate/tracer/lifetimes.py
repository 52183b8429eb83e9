"""The traced objects' lives: each construction, destruction and assignment of a traced
class, as the events born, dies and assigned, and which objects are alive where.

An object is told apart by its address and its class, for the time between its
constructor's end and its destructor's start: a traced member at offset 0 of a
traced object is an object of its own, a base class's part of a traced object is not."""

import re

import gdb  # pylint: disable=import-error

import member_kinds
import naming
import program
from walks import ANONYMOUS, display_name, frame_symbols, member_name, this_address

# A number, a character or a string, alone in braces.
LITERAL = re.compile(r"""\s*(?:[-+]?[0-9][\w.']*|'(?:[^'\\]|\\.)+'|"(?:[^"\\]|\\.)*")\s*""")
# A destructor called by name: p->~Cell(), cell.~Cell(), p->Shape::~Shape().
EXPLICIT_DESTRUCTOR = re.compile(r"(\.|->)\s*(\w+\s*::\s*)*~\s*\w+\s*\(")


class Lifetimes:
    def __init__(self, tracer):
        self.tracer = tracer
        self.live = {}  # (address, class name as gdb spells it) -> uid
        self.class_names = {}  # uid -> its class's name as gdb spells it
        self.under_way = {}  # (address, class) whose constructor or destructor runs -> uid
        self.numbers = {}  # section index -> the number of the last object born in it
        self.next_uid = 1
        self.pending = {}  # uid -> description of an object whose constructor runs
        self.addresses = {}  # uid -> (address, class name) of each object born
        self.unwinding = False  # between a throw and the catch that takes it
        self.unseen = set()  # the traced classes whose objects may be made without a call
        self.died = {}  # (address, class) of each object that died -> the number of events by then
        self.bases = {}  # class name -> {(offset, base class name)} of its bases, theirs included

    def set_breakpoints(self, classes):
        self.unseen = {name for name in classes if program.copies_unseen(name)}
        stops = self.tracer.stops
        for class_name in sorted(classes):
            short = member_name(class_name)
            for spec, handler in (
                (f"{class_name}::{short}", self.constructed),
                (f"{class_name}::~{short}", self.destroyed),
                (f"{class_name}::operator=", self.assigned),
            ):
                try:
                    stops.breakpoint(spec, lambda h=handler, c=class_name: h(gdb.newest_frame(), c))
                except gdb.error:
                    continue  # no such member

    def watch_exceptions(self):
        # A handler that takes the exception by value first copies it, before it begins the
        # catch: the runtime's __cxa_get_exception_ptr says which handler has it.
        for spec, handler in (("__cxa_throw", self.thrown), ("__cxa_rethrow", self.throws),
                              ("__cxa_get_exception_ptr", self.caught), ("__cxa_begin_catch", self.caught)):
            try:
                self.tracer.stops.breakpoint(spec, handler)
            except gdb.error:
                continue  # a program that never throws

    def throws(self):
        self.unwinding = True

    def thrown(self):
        """__cxa_throw(object, type, destructor): the object the runtime allocated is the
        exception object, not a heap value the program made (its address comes in rdi)."""
        frame = gdb.newest_frame()
        if frame.architecture().name() != "i386:x86-64":
            self.throws()
            return
        address = int(frame.read_register("rdi"))
        for (start, _), uid in self.live.items():
            described = self.described(uid)
            if start == address and described["role"] == "heap value" and not described["names"]:
                described["role"] = "exception object"
                described["names"].append("the exception object")
        if not any(start == address for start, _ in self.live):
            self.thrown_unseen(frame, address, int(frame.read_register("rsi")))
        self.throws()

    def thrown_unseen(self, frame, address, type_info):
        """An exception object of a traced class that no constructor made (throw Tag{4} of an
        aggregate, a trivial copy): born now, at the throw, its class read from the
        std::type_info that __cxa_throw is given."""
        try:
            described = gdb.execute(f"info symbol {type_info}", to_string=True)
        except gdb.error:
            return
        found = re.match(r"typeinfo for (.+?) in section ", described)
        class_name = found.group(1) if found else None
        if class_name not in self.unseen or (address, class_name) in self.under_way:
            return
        tracer = self.tracer
        document = tracer.document
        tracer.statements.resume(frame.older())
        uid = self.next_uid
        self.next_uid += 1
        section = document.section
        number = self.numbers.get(section, 0) + 1
        self.numbers[section] = number
        document.objects[uid] = {"class": class_name.replace(ANONYMOUS, ""), "section": section, "number": number,
                                 "names": ["the exception object"], "role": "exception object",
                                 "storage": tracer.memory.storage(address), "copy_of": None, "moved_from": None}
        self.class_names[uid] = class_name
        self.live[(address, class_name)] = uid
        self.addresses[uid] = (address, class_name)
        at = document.offset()
        event = {"kind": "born", "at": at, "object": uid, "start": at, "constructor": "none", "signature": None,
                 "fields": tracer.memory.fields(address, class_name), "frames": tracer.callpath.of_frame(frame)}
        if self.aggregate_throw(frame.older(), class_name):
            event["initialisation"] = "aggregate"
        document.add(event)

    def aggregate_throw(self, caller, class_name):
        """Whether the throw's line builds the class from a braced list of values (throw
        Tag{4}): as no constructor ran, that is an aggregate's initialisation (a class that
        is no aggregate needs a constructor for it), not a trivial copy (throw tag)."""
        sal = caller.find_sal() if caller is not None else None
        if sal is None or sal.symtab is None or not self.tracer.document.is_own(sal.symtab):
            return False
        lines = self.tracer.document.read_source(sal.symtab.fullname())
        if not 0 < sal.line <= len(lines):
            return False
        short = re.escape(member_name(class_name))
        braced = re.search(rf"\bthrow\s+[\w:]*\b{short}\s*{{([^{{}}]*)}}", lines[sal.line - 1])
        if braced is None or not braced.group(1).strip():
            return False  # Tag{} of a class that is no aggregate value-initialises it
        values = braced.group(1)
        if LITERAL.fullmatch(values) or re.sub(r"\([^()]*\)", "", values).count(",") > 0:
            return True  # a literal, or a list of several values
        alone = re.fullmatch(r"\s*([A-Za-z_]\w*)\s*", values)
        if alone is None:
            return False  # an expression, which could be of the class itself: no claim either way
        # Tag{other} of a Tag is a copy of it, Tag{code} of an int an aggregate's initialisation.
        try:
            named = caller.read_var(alone.group(1)).type.strip_typedefs()
        except (ValueError, gdb.error):
            return False  # not a variable the frame can read: no claim either way
        if named.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
            named = named.target().strip_typedefs()
        return named.code != gdb.TYPE_CODE_STRUCT

    def caught(self):
        """A catch took the exception: the calls between the throw and the catching frame
        are gone, a constructor's among them, and never return."""
        self.unwinding = False
        self.tracer.returns.unwound_to(gdb.newest_frame().older())

    # --- which object is at an address ------------------------------------------

    def base_parts(self, class_name):
        """{(offset, base class name)} of the class's bases, at any depth."""
        if class_name not in self.bases:
            found = set()
            for field in self.tracer.memory.class_type(class_name).strip_typedefs().fields():
                if field.is_base_class:
                    base = field.type.strip_typedefs().name
                    found.add((field.bitpos // 8, base))
                    found.update((field.bitpos // 8 + offset, name) for offset, name in self.base_parts(base))
            self.bases[class_name] = found
        return self.bases[class_name]

    def find(self, address, class_name):
        """The live object of that class at the address, or the live object whose base
        part it is (a reference to a base that refers to a derived object)."""
        uid = self.live.get((address, class_name))
        if uid is not None:
            return uid
        for (start, owner), uid in self.live.items():
            if (address - start, class_name) in self.base_parts(owner):
                return uid
        return None

    def base_of_under_way(self, address, class_name):
        """Whether the object is a base part of an object whose constructor or destructor runs."""
        return any((address - start, class_name) in self.base_parts(owner) for start, owner in self.under_way)

    def fields_of(self, uid):
        """The fields of an object, live or not: where it was, as it is now."""
        address, class_name = self.addresses[uid]
        return self.tracer.memory.fields(address, class_name)

    def described(self, uid):
        """The object's description, in the document once it is born."""
        return self.pending.get(uid) or self.tracer.document.objects[uid]

    def live_fields(self):
        """uid (as a string) -> fields of each live object."""
        fields = self.tracer.memory.fields
        return {str(uid): fields(address, self.class_names[uid]) for (address, _), uid in self.live.items()}

    # --- events -----------------------------------------------------------------

    def constructed(self, frame, class_name):
        tracer = self.tracer
        document = tracer.document
        address = this_address(frame)
        if (address, class_name) in self.under_way or self.base_of_under_way(address, class_name):
            return  # a constructor delegating to another, or a base's: one construction
        tracer.statements.resume(frame.older())
        tracer.threads.note_start()
        tracer.naming.parameters(frame)
        kind, source_address = member_kinds.constructor_kind(frame, tracer.memory.class_type(class_name))
        source = self.find(source_address, class_name) if source_address is not None else None
        uid = self.next_uid
        self.next_uid += 1
        storage = tracer.memory.storage(address)
        self.class_names[uid] = class_name
        section = document.section
        # Numbered when born, in the section it began in: a member before its owner.
        self.pending[uid] = {
            "class": class_name.replace(ANONYMOUS, ""),
            "section": section,
            "number": None,
            "names": [],
            "role": {"heap": "heap value", "static": "static"}.get(storage, "temporary"),
            "storage": storage,
            "copy_of": source if kind == "copy" else None,
            "moved_from": source if kind == "move" else None,
        }
        tracer.naming.name_at_birth(uid, frame, address, class_name)
        self.under_way[(address, class_name)] = uid
        start = document.offset()
        signature = frame.function().name.replace(ANONYMOUS, "")
        frames = tracer.callpath.of_frame(frame)

        def finished():
            tracer.writes.end_write()
            del self.under_way[(address, class_name)]
            self.live[(address, class_name)] = uid
            described = self.pending.pop(uid)
            described["number"] = self.numbers.get(section, 0) + 1
            self.numbers[section] = described["number"]
            document.objects[uid] = described
            self.addresses[uid] = (address, class_name)
            event = {
                "kind": "born",
                "at": document.offset(),
                "object": uid,
                "start": start,
                "constructor": kind,
                "signature": signature,
                "fields": tracer.memory.fields(address, class_name),
                "frames": frames,
            }
            if source is not None and kind in ("copy", "move"):
                event["source_fields"] = self.fields_of(source)
            document.add(event)

        def unwound():
            del self.under_way[(address, class_name)]  # never born
            del self.pending[uid]

        tracer.returns.when_returned(frame, finished, unwound)

    def destroyed(self, frame, class_name):
        tracer = self.tracer
        document = tracer.document
        address = this_address(frame)
        key = (address, class_name)
        if key in self.under_way or key not in self.live:
            return
        tracer.statements.resume(frame.older())
        uid = self.live.pop(key)
        self.died[key] = len(document.events)
        self.under_way[key] = uid
        start = document.offset()
        fields = tracer.memory.fields(address, class_name)
        if tracer.sections.main_returned:
            where = "exit"
        else:
            where = "section" if document.section == document.objects[uid]["section"] else "other section"

        exit_from = tracer.sections.exit_from if where == "exit" else None
        explicit = self.called_by_name(frame.older())
        frames = tracer.callpath.of_frame(frame)

        def finished():
            tracer.writes.end_write()
            del self.under_way[key]
            event = {"kind": "dies", "at": document.offset(), "object": uid, "start": start, "fields": fields,
                     "where": where}
            if exit_from is not None:
                event["exit_from"] = exit_from
            if explicit:
                event["explicit"] = True
            event["frames"] = frames
            document.add(event)

        def unwound():
            del self.under_way[key]

        tracer.returns.when_returned(frame, finished, unwound)

    def born_unseen(self, frame, line):
        """A statement begins on line: the variables declared above it that are objects of a
        class made without a call (a trivial copy, an aggregate's initialisation), and that
        no event made, were made by the statements before; they are born now, before it."""
        tracer = self.tracer
        for symbol in frame_symbols(frame):
            # A parameter is made before the body's first statement, on the function's line or not.
            if symbol.line >= line and not symbol.is_argument:
                continue
            if symbol.type.strip_typedefs().code == gdb.TYPE_CODE_PTR:
                continue
            try:
                parts = list(tracer.naming.parts(symbol.value(frame), "", naming.symbol_role(symbol)))
            except gdb.error:
                continue
            for part, address, class_name, role, _ in parts:
                key = (address, class_name)
                if class_name not in self.unseen or key in self.live or key in self.under_way:
                    continue
                if key in self.died and not self.declared_since(self.died[key], symbol, frame):
                    continue  # dead, and its declaration has not run again (clang's scopes reach past a handler)
                uid = self.next_uid
                self.next_uid += 1
                section = tracer.document.section
                storage = tracer.memory.storage(address)
                described = {"class": class_name.replace(ANONYMOUS, ""), "section": section,
                             "number": self.numbers.get(section, 0) + 1, "names": [], "role": role,
                             "storage": storage, "copy_of": None, "moved_from": None}
                self.numbers[section] = described["number"]
                tracer.document.objects[uid] = described
                tracer.naming.add_name(uid, tracer.naming.label(frame, symbol, part), role)
                self.class_names[uid] = class_name
                self.live[key] = uid
                self.addresses[uid] = key
                at = tracer.document.offset()
                tracer.document.add({"kind": "born", "at": at, "object": uid, "start": at, "constructor": "none",
                                     "signature": None, "fields": tracer.memory.fields(address, class_name),
                                     "frames": tracer.callpath.of_frame(frame)})

    def declared_since(self, start, symbol, frame):
        """Whether the statement that declares the variable was noted in the frame's function
        since the event numbered start: a loop's body makes it again."""
        function = display_name(frame.function().name)
        return any(event["kind"] == "statement" and event["line"] == symbol.line and event["function"] == function
                   for event in self.tracer.document.events[start:])

    def called_by_name(self, caller):
        """Whether the program's own code called the destructor by name, in the caller's line."""
        sal = caller.find_sal() if caller is not None else None
        if sal is None or sal.symtab is None or not self.tracer.document.is_own(sal.symtab):
            return False
        lines = self.tracer.document.read_source(sal.symtab.fullname())
        return 0 < sal.line <= len(lines) and EXPLICIT_DESTRUCTOR.search(lines[sal.line - 1]) is not None

    def assigned(self, frame, class_name):
        tracer = self.tracer
        document = tracer.document
        address = this_address(frame)
        uid = self.live.get((address, class_name))
        if uid is None:
            return
        tracer.statements.resume(frame.older())
        tracer.naming.parameters(frame)
        how, source_address = member_kinds.assignment_kind(frame, tracer.memory.class_type(class_name))
        source = self.find(source_address, class_name) if source_address is not None else None
        if how == "value":  # copy and swap: the parameter is a copy, or a move, of the source
            described = document.objects.get(source, {}) if source is not None else {}
            how = "move" if described.get("moved_from") is not None else "copy"
        start = document.offset()
        frames = tracer.callpath.of_frame(frame)

        def finished():
            tracer.writes.end_write()
            event = {
                "kind": "assigned",
                "at": document.offset(),
                "object": uid,
                "source": source,
                "how": how,
                "start": start,
                "fields": tracer.memory.fields(address, class_name),
                "frames": frames,
            }
            if source is not None:
                event["source_fields"] = self.fields_of(source)
            document.add(event)

        tracer.returns.when_returned(frame, finished)
