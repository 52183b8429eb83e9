"""The calls of the program's own functions that reach a live traced object through
`this`, a reference or a pointer parameter: call and return events, with the objects'
fields after the call. A traced class's constructors, destructor and assignment
operators are not among them: their births, deaths and assignments tell them."""

import gdb  # pylint: disable=import-error

from walks import ANONYMOUS, display_name, frame_symbols, member_name

REFERENCES = (gdb.TYPE_CODE_PTR, gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF)


class Calls:
    def __init__(self, tracer):
        self.tracer = tracer
        self.watched = set()  # entry addresses of the functions watched

    def special_member(self, function):
        """A traced class's constructor, destructor or assignment operator."""
        name = function.name.split("(")[0]
        owner, _, member = name.rpartition("::")
        if owner not in self.tracer.naming.classes:
            return False
        short = member_name(owner)
        return member in (short, "~" + short, "operator=")

    def reaches_traced(self, function):
        """Whether a parameter (`this` included) is a pointer or a reference to a traced class."""
        for field in function.type.fields():
            field_type = field.type.strip_typedefs()
            if field_type.code in REFERENCES and self.tracer.naming.traced_class(field_type.target()):
                return True
        return False

    def consider(self, block):
        """Watches the calls of the function of that block, if they can reach a traced object."""
        if block.start in self.watched:
            return
        self.watched.add(block.start)
        function = block.function
        if function.type is None or self.special_member(function) or not self.reaches_traced(function):
            return
        # After the prologue, where the parameters are in their places: the end of the
        # line-table row the function begins with.
        first = gdb.find_pc_line(block.start)
        entry = first.last + 1 if first.last is not None and block.start < first.last + 1 < block.end else block.start
        self.tracer.stops.breakpoint(f"*{entry}", lambda: self.entered(gdb.newest_frame()))

    def objects(self, frame):
        """The uids of the live traced objects that `this` and the parameters reach, `this` first."""
        lifetimes = self.tracer.lifetimes
        found = []
        for symbol in frame_symbols(frame):
            if not symbol.is_argument:
                continue
            symbol_type = symbol.type.strip_typedefs()
            if symbol_type.code not in REFERENCES or not self.tracer.naming.traced_class(symbol_type.target()):
                continue
            try:
                value = symbol.value(frame)
                address = int(value) if symbol_type.code == gdb.TYPE_CODE_PTR else int(value.address)
            except gdb.error:
                continue
            uid = lifetimes.find(address, symbol_type.target().strip_typedefs().name)
            if uid is not None and uid not in found:
                found.append(uid)
        return found

    def entered(self, frame):
        tracer = self.tracer
        uids = self.objects(frame)
        if not uids:
            return
        document = tracer.document
        function = display_name(frame.function().name).replace(ANONYMOUS, "")
        frames = tracer.callpath.of_frame(frame)
        start = document.offset()
        document.add({"kind": "call", "at": start, "function": function, "start": start, "objects": uids,
                      "frames": frames})

        def returned(unwound=False):
            tracer.writes.end_write()
            event = {"kind": "return", "at": document.offset(), "function": function, "objects": uids,
                     "fields": {str(uid): tracer.lifetimes.fields_of(uid) for uid in uids}, "frames": frames}
            if unwound:
                event["unwound"] = True
            document.add(event)

        tracer.returns.when_returned(frame, returned, lambda: returned(unwound=True))
