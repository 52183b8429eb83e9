"""What the program's pointers, references and vectors of traced objects refer to: for a
statement's frame, each such local or parameter and the live objects it reaches."""

import re

import gdb  # pylint: disable=import-error

from walks import frame_symbols, is_vector, unreadable

INDIRECT = {gdb.TYPE_CODE_PTR: "pointer", gdb.TYPE_CODE_REF: "reference", gdb.TYPE_CODE_RVALUE_REF: "reference"}


class Pointees:
    def __init__(self, tracer):
        self.tracer = tracer
        # (function, file, line) of a statement -> [(symbol, kind, class)] in scope there; the
        # function tells apart a template's instances and the lambdas of one line.
        self.scopes = {}
        self.held = {}  # (frame key, name, line) of a local pointer -> (address, uid) last seen
        self.texts = {}  # frame key -> the text of its last statement
        self.dead = {}  # (address, class) -> (its death's count of events, the uid that died there)

    def candidates(self, frame, place):
        """Those in scope at a statement: looked for at its first stop, so that a statement
        without any costs no call of gdb's."""
        found = self.scopes.get(place)
        if found is None:
            found = self.scopes[place] = list(self.scan(frame))
        return found

    def scan(self, frame):
        traced = self.tracer.naming.traced_class
        for symbol in frame_symbols(frame):
            if symbol.name == "this" or symbol.name.startswith("__"):
                # The object whose member runs, and the compiler's own variables (a range-for's
                # __for_range, __range1): none is a variable of the program's.
                continue
            symbol_type = symbol.type.strip_typedefs()
            if symbol_type.code in INDIRECT:
                target = symbol_type.target().strip_typedefs().unqualified()
                if traced(target):
                    yield symbol, INDIRECT[symbol_type.code], target.name
                elif symbol_type.code != gdb.TYPE_CODE_PTR and self.vector_of_traced(target):
                    yield symbol, "vector", target.template_argument(0).strip_typedefs().unqualified().name
                elif target.code == gdb.TYPE_CODE_PTR and symbol_type.code != gdb.TYPE_CODE_PTR:
                    # A reference to a pointer (release(Rational*& p)): the pointer it refers to.
                    pointee = target.target().strip_typedefs().unqualified()
                    if traced(pointee):
                        yield symbol, "reference to pointer", pointee.name
            elif self.vector_of_traced(symbol_type):
                yield symbol, "vector", symbol_type.template_argument(0).strip_typedefs().unqualified().name
            elif symbol_type.code == gdb.TYPE_CODE_STRUCT and not traced(symbol_type):
                # An aggregate's reference member (struct Holder { const Item& ref; }): listed as
                # holder.ref, so that a death while the aggregate lives can tell it dangles.
                for field in symbol_type.fields():
                    field_type = field.type.strip_typedefs()
                    if field.name and field_type.code in INDIRECT and field_type.code != gdb.TYPE_CODE_PTR and \
                            traced(field_type.target().strip_typedefs().unqualified()):
                        yield symbol, ("reference member", field.name), \
                            field_type.target().strip_typedefs().unqualified().name

    def vector_of_traced(self, gdb_type):
        return (
            gdb_type.code == gdb.TYPE_CODE_STRUCT
            and is_vector(gdb_type)
            and self.tracer.naming.traced_class(gdb_type.template_argument(0).strip_typedefs().unqualified())
        )

    def of(self, frame, key, path, line, text):
        """[{"name", "kind", "object" (or "objects" for a vector)}] for the frame's variables
        that refer to traced objects, as the statement at line (its text) begins, or None for
        none. A local declared on that line or below is not set yet: its bytes are the stack's."""
        lifetimes = self.tracer.lifetimes
        found = self.candidates(frame, (key[0], path, line))
        if not found:
            return None
        previous, self.texts[key] = self.texts.get(key, ""), text
        if not lifetimes.live:
            return None
        result = []
        for symbol, kind, class_name in found:
            if not symbol.is_argument and symbol.line >= line:
                continue
            try:
                value = symbol.value(frame)
                if kind == "vector":
                    if value.type.strip_typedefs().code in INDIRECT:  # a reference to a vector
                        value = value.referenced_value()
                    elements = self.tracer.naming.vector_elements(value, value.type.strip_typedefs(), "")
                    uids = [lifetimes.live.get((address, element))
                            for _, address, element, role, _ in elements if role == "element"]
                    result.append({"name": symbol.name, "kind": kind, "objects": uids})
                    continue
                name = symbol.name
                if isinstance(kind, tuple):
                    name = f"{symbol.name}.{kind[1]}"
                    value = value[kind[1]]
                if kind == "reference" or isinstance(kind, tuple):
                    if unreadable(value.referenced_value()):
                        continue
                    address = int(value.referenced_value().address)
                elif kind == "reference to pointer":
                    address = int(value.referenced_value())
                else:
                    address = int(value)
            except gdb.error:
                continue  # optimised out or not readable here
            uid = lifetimes.find(address, class_name) if address else None
            if kind == "pointer" and not symbol.is_argument:
                uid = self.still_held(key, symbol, address, uid, previous)
            entry = {"name": name, "kind": kind[0] if isinstance(kind, tuple) else kind, "object": uid}
            if isinstance(kind, tuple) and uid is None and (address, class_name) in lifetimes.died:
                entry["died"] = self.last_dead(address, class_name)
            result.append(entry)
        return result or None

    def last_dead(self, address, class_name):
        """The last object that died at the address, for --why to tell a reference member
        there: looked for once per death, as a loop may list a dangling one at every step."""
        place = (address, class_name)
        when = self.tracer.lifetimes.died[place]
        if self.dead.get(place, (None,))[0] != when:
            self.dead[place] = (when, max(uid for uid, at in self.tracer.lifetimes.addresses.items() if at == place))
        return self.dead[place][1]

    def still_held(self, key, symbol, address, uid, previous):
        """A local pointer left as it was, at an object that died, dangles: an object born
        later at that address (the allocator gives freed memory again) is not the one it
        points to, unless the statement before set it (delete p; p = new T)."""
        pointer_key = (key, symbol.name, symbol.line)
        last = self.held.get(pointer_key)
        if last is not None and last[0] == address and last[1] != uid:
            if not re.search(rf"(?<![\w.>]){re.escape(symbol.name)}\s*=(?!=)", previous):
                uid = None
        self.held[pointer_key] = (address, uid)
        return uid
