"""The traced objects' lives: each construction, destruction and assignment of a traced
class, as the events born, dies and assigned, and which objects are alive where."""

import gdb  # pylint: disable=import-error

from walks import ANONYMOUS, frame_symbols, member_name


class Lifetimes:
    def __init__(self, tracer):
        self.tracer = tracer
        self.live = {}  # address -> uid
        self.class_names = {}  # uid -> its class's name as gdb spells it
        self.under_way = set()  # addresses whose constructor or destructor is running
        self.numbers = {}  # section index -> the number of the last object born in it
        self.unwinding = False  # between a throw and the catch that takes it

    def set_breakpoints(self, classes):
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
        for spec, unwinding in (("__cxa_throw", True), ("__cxa_rethrow", True), ("__cxa_begin_catch", False)):
            try:
                self.tracer.stops.breakpoint(spec, lambda unwinding=unwinding: setattr(self, "unwinding", unwinding))
            except gdb.error:
                continue  # a program that never throws

    def live_fields(self):
        """uid (as a string) -> fields of each live object."""
        fields = self.tracer.memory.fields
        return {str(uid): fields(address, self.class_names[uid]) for address, uid in self.live.items()}

    def reference_parameter(self, frame):
        """(uid or None, 'copy' or 'move') of a member's parameter that refers to its class,
        or None when it has no such parameter."""
        for symbol in frame_symbols(frame):
            if symbol.is_argument and symbol.type.code in (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF):
                if self.tracer.naming.traced_class(symbol.type.target()):
                    how = "move" if symbol.type.code == gdb.TYPE_CODE_RVALUE_REF else "copy"
                    return self.live.get(int(symbol.value(frame).address)), how
        return None

    def constructed(self, frame, class_name):
        tracer = self.tracer
        document = tracer.document
        address = int(frame.read_var("this"))
        if address in self.under_way:
            return  # a constructor variant calling another: one construction
        tracer.statements.resume(frame.older())
        source = self.reference_parameter(frame)
        parameters = [symbol for symbol in frame_symbols(frame) if symbol.is_argument and symbol.name != "this"]
        if source is not None:
            constructor = source[1]
        else:
            constructor = "default" if not parameters else "other"
        uid = len(document.objects) + 1
        storage = tracer.memory.storage(address)
        self.class_names[uid] = class_name
        number = self.numbers.get(document.section, 0) + 1
        self.numbers[document.section] = number
        document.objects[uid] = {
            "class": class_name.replace(ANONYMOUS, ""),
            "section": document.section,
            "number": number,
            "names": [],
            "role": {"heap": "heap value", "static": "static"}.get(storage, "temporary"),
            "storage": storage,
            "copy_of": source[0] if source is not None and source[1] == "copy" else None,
            "moved_from": source[0] if source is not None and source[1] == "move" else None,
        }
        named = tracer.naming.at_birth(frame, address)
        if named is not None:
            tracer.naming.add_name(uid, *named)
        self.under_way.add(address)
        start = document.offset()
        signature = frame.function().name.replace(ANONYMOUS, "")

        def finished():
            tracer.writes.end_write()
            self.under_way.discard(address)
            self.live[address] = uid
            document.add(
                {
                    "kind": "born",
                    "at": document.offset(),
                    "object": uid,
                    "start": start,
                    "constructor": constructor,
                    "signature": signature,
                    "fields": tracer.memory.fields(address, class_name),
                }
            )

        tracer.returns.when_returned(frame, finished)

    def destroyed(self, frame, class_name):
        tracer = self.tracer
        document = tracer.document
        address = int(frame.read_var("this"))
        if address in self.under_way or address not in self.live:
            return
        tracer.statements.resume(frame.older())
        uid = self.live.pop(address)
        self.under_way.add(address)
        start = document.offset()
        fields = tracer.memory.fields(address, class_name)
        if tracer.sections.main_returned:
            where = "exit"
        else:
            where = "section" if document.section == document.objects[uid]["section"] else "other section"

        def finished():
            tracer.writes.end_write()
            self.under_way.discard(address)
            document.add(
                {"kind": "dies", "at": document.offset(), "object": uid, "start": start, "fields": fields, "where": where}
            )

        tracer.returns.when_returned(frame, finished)

    def assigned(self, frame, class_name):
        tracer = self.tracer
        document = tracer.document
        address = int(frame.read_var("this"))
        uid = self.live.get(address)
        if uid is None:
            return
        tracer.statements.resume(frame.older())
        source = self.reference_parameter(frame)
        start = document.offset()

        def finished():
            tracer.writes.end_write()
            document.add(
                {
                    "kind": "assigned",
                    "at": document.offset(),
                    "object": uid,
                    "source": None if source is None else source[0],
                    "how": "copy" if source is None else source[1],
                    "start": start,
                    "fields": tracer.memory.fields(address, class_name),
                }
            )

        tracer.returns.when_returned(frame, finished)
