"""What the program's own code calls each object: the variables, parameters, elements
and members at its address, and the pointers that hold a heap value's."""

import gdb  # pylint: disable=import-error

from walks import data_members, display_name, frame_symbols, frames_outward, is_vector, plain_name

# More elements than any learner's vector holds: a vector not yet constructed.
MOST_ELEMENTS = 100000


def symbol_role(symbol):
    return "parameter" if symbol.is_argument else "variable"


class Naming:
    def __init__(self, tracer, classes):
        self.tracer = tracer
        self.classes = classes  # the traced classes, by gdb's names
        self.pointers = {}  # (frame key, name, line) of a pointer to a traced class -> its value

    def traced_class(self, gdb_type):
        gdb_type = gdb_type.strip_typedefs()
        return gdb_type.code == gdb.TYPE_CODE_STRUCT and gdb_type.name in self.classes

    def label(self, frame, symbol, part=""):
        """The name of a variable, or of a part of it ('[0]', '.first'), as the notes give it."""
        function = display_name(frame.function().name)
        if symbol.is_argument:
            return f"parameter {symbol.name}{part} of {plain_name(function)}"
        if plain_name(function) in self.tracer.sections.names:
            return symbol.name + part
        return f"{symbol.name}{part} in {function}"

    def add_name(self, uid, name, role):
        described = self.tracer.document.objects[uid]
        if name not in described["names"]:
            described["names"].append(name)
        if described["role"] == "temporary" or (described["role"] == "heap value" and role == "element"):
            described["role"] = role

    def parts(self, value, name, role, levels=3):
        """(name, address, role) of each traced object that a variable's value is or holds,
        its name a suffix to the variable's: itself (''), an array's elements ('[0]'), an
        aggregate's members ('.first'); a std::array's elements are its _M_elems
        (libstdc++) or __elems_ (libc++)."""
        value_type = value.type.strip_typedefs()
        if self.traced_class(value_type):
            yield name, int(value.address), role
        elif levels == 0:
            return
        elif value_type.code == gdb.TYPE_CODE_ARRAY:
            low, high = value_type.range()
            if self.holds_traced(value_type.target()):
                for index in range(low, high + 1):
                    yield from self.parts(value[index], f"{name}[{index}]", "element", levels - 1)
        elif value_type.code == gdb.TYPE_CODE_STRUCT and is_vector(value_type):
            yield from self.vector_elements(value, value_type, name)
        elif value_type.code == gdb.TYPE_CODE_STRUCT and (value_type.name or "").startswith("std::"):
            for field in value_type.fields():
                if field.name in ("_M_elems", "__elems_"):
                    yield from self.parts(value[field.name], name, role, levels)
        elif value_type.code == gdb.TYPE_CODE_STRUCT:
            for field in data_members(value_type):
                yield from self.parts(value[field.name], f"{name}.{field.name}", "member", levels - 1)

    def vector_elements(self, value, value_type, name):
        """A std::vector's elements of a traced class, from its first and past-the-end
        pointers: libstdc++'s _M_impl._M_start and _M_finish, libc++'s __begin_ and __end_."""
        element = value_type.template_argument(0)
        if not self.traced_class(element):
            return
        try:
            first, end = value["_M_impl"]["_M_start"], value["_M_impl"]["_M_finish"]
        except gdb.error:
            first, end = value["__begin_"], value["__end_"]
        first, end, size = int(first), int(end), element.sizeof
        # Before its constructor has run, a vector's pointers are whatever the stack held.
        if not size or end < first or (end - first) % size or (end - first) // size > MOST_ELEMENTS:
            return
        for index in range((end - first) // size):
            yield f"{name}[{index}]", first + index * size, "element"

    def holds_traced(self, gdb_type, levels=2):
        gdb_type = gdb_type.strip_typedefs()
        if self.traced_class(gdb_type):
            return True
        if levels == 0:
            return False
        if gdb_type.code == gdb.TYPE_CODE_ARRAY:
            return self.holds_traced(gdb_type.target(), levels - 1)
        if gdb_type.code == gdb.TYPE_CODE_STRUCT:
            return any(self.holds_traced(field.type, levels - 1) for field in data_members(gdb_type))
        return False

    def from_frame(self, frame):
        """Names that the frame's variables give to live objects: a variable or a by-value
        parameter at an object's address, a pointer holding a heap value's address."""
        live = self.tracer.lifetimes.live
        for symbol in frame_symbols(frame):
            try:
                value = symbol.value(frame)
                value_type = value.type.strip_typedefs()
                if value_type.code != gdb.TYPE_CODE_PTR:
                    for part, address, role in self.parts(value, "", symbol_role(symbol)):
                        uid = live.get(address)
                        if uid is not None:
                            self.add_name(uid, self.label(frame, symbol, part), role)
                elif self.traced_class(value_type.target()):
                    # Only a pointer that the last statement set names what it points to:
                    # one left pointing where a deleted object was names nothing.
                    pointer_key = (self.tracer.stops.cache.frame_key(frame), symbol.name, symbol.line)
                    held = int(value)
                    changed = self.pointers.get(pointer_key) != held
                    self.pointers[pointer_key] = held
                    uid = live.get(held)
                    if changed and uid is not None and self.tracer.document.objects[uid]["storage"] == "heap":
                        self.add_name(uid, "heap value of " + self.label(frame, symbol), "heap value")
            except gdb.error:
                continue  # optimised out or not readable here
        self.unnamed_parameter(frame)

    def unnamed_parameter(self, frame):
        """A by-value first parameter without a name has no symbol. On x86-64 its address
        comes in rdi, which the -O0 prologue leaves as it was: that names the object."""
        function = frame.function()
        if frame.architecture().name() != "i386:x86-64" or frame.level() != 0:
            return
        parameters = function.type.fields()
        named = [symbol for symbol in frame_symbols(frame) if symbol.is_argument]
        if not parameters or len(named) == len(parameters) or not self.traced_class(parameters[0].type):
            return
        uid = self.tracer.lifetimes.live.get(int(frame.read_register("rdi")))
        if uid is not None and not self.tracer.document.objects[uid]["names"]:
            self.add_name(uid, f"unnamed parameter of {plain_name(function.name)}", "parameter")

    def at_birth(self, frame, address):
        """The variable being built, searched outward: a returned value built in place
        (r4 = -r2) is the caller's variable."""
        for outer in frames_outward(frame.older()):
            sal = outer.find_sal()
            if sal.symtab is None or not self.tracer.document.is_own(sal.symtab):
                continue  # a library's variable (std::swap's __tmp) is not what the program calls it
            for symbol in frame_symbols(outer):
                try:
                    value = symbol.value(outer)
                    if value.type.strip_typedefs().code == gdb.TYPE_CODE_PTR:
                        continue
                    for part, part_address, role in self.parts(value, "", symbol_role(symbol)):
                        if part_address == address:
                            return self.label(outer, symbol, part), role
                except gdb.error:
                    continue
        return None
