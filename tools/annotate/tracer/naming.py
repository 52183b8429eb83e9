"""What the program's own code calls each object: the variables, parameters, elements
and members at its address, and the pointers that hold a heap value's."""

import re

import gdb  # pylint: disable=import-error

from walks import (ANONYMOUS, CLASS_CODES, data_members, display_name, frame_symbols, is_lambda_call, is_library_function, is_vector,
                   plain_name, unreadable)

# More elements than any learner's vector holds: a vector not yet constructed.
MOST_ELEMENTS = 100000
# A std::array's elements: libstdc++'s member, libc++'s.
STD_ARRAY_ELEMENTS = ("_M_elems", "__elems_")


def symbol_role(symbol):
    return "parameter" if symbol.is_argument else "variable"


class Naming:
    def __init__(self, tracer, classes):
        self.tracer = tracer
        self.classes = classes  # the traced classes, by gdb's names
        self.pointers = {}  # (frame key, name, line) of a pointer to a traced class -> its value
        self.holding = {}  # traced class -> whether a member of it is or holds a traced object
        self.layouts = {}  # class -> (offset, path, class) of each traced object inside one of it
        self.slots = {}  # uid -> (vector's address, path) of the element or member it was last seen as
        self.left = set()  # uids named as what a growing vector left in its old storage

    def traced_class(self, gdb_type):
        gdb_type = gdb_type.strip_typedefs()
        return gdb_type.code in CLASS_CODES and gdb_type.name in self.classes

    def label(self, frame, symbol, part=""):
        """The name of a variable, or of a part of it ('[0]', '.first'), as the notes give it."""
        function = display_name(frame.function().name)
        if is_lambda_call(frame.function().name):
            function = "a lambda"  # its compiler's name for it is no name a reader wrote
        if symbol.is_argument:
            return f"parameter {symbol.name}{part} of {plain_name(function)}"
        if plain_name(function) in self.tracer.sections.names:
            return symbol.name + part
        return f"{symbol.name}{part} in {function}"

    def add_name(self, uid, name, role):
        described = self.tracer.lifetimes.described(uid)
        added = name not in described["names"]
        if added:
            described["names"].append(name)
        if described["role"] == "temporary" or (described["role"] == "heap value" and role in ("element", "member")):
            described["role"] = role
        return added

    def parts(self, value, name, role, levels=3):
        """(name, address, class, role, slot) of each traced object that a variable's value
        is or holds, its name a suffix to the variable's: itself (''), an array's elements
        ('[0]'), an aggregate's or a traced class's members ('.first'); a std::array's
        elements are its _M_elems (libstdc++) or __elems_ (libc++). slot is None but for
        what a std::vector holds (vector_elements)."""
        if unreadable(value):
            return  # optimised out here (clang's location lists): that name is unknown
        value_type = value.type.strip_typedefs()
        if self.traced_class(value_type):
            yield name, int(value.address), value_type.name, role, None
            if levels == 0 or not self.members_hold_traced(value_type):
                return
            for field in data_members(value_type):
                yield from self.parts(value[field.name], f"{name}.{field.name}", "member", levels - 1)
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
                if field.name in STD_ARRAY_ELEMENTS:
                    yield from self.parts(value[field.name], name, role, levels)
        elif value_type.code == gdb.TYPE_CODE_STRUCT:
            closure = value_type.name is None  # gcc gives a closure type no name
            for field in data_members(value_type):
                # gcc names a lambda's capture of x __x; the program calls it x.
                member = field.name[2:] if closure and field.name.startswith("__") else field.name
                yield from self.parts(value[field.name], f"{name}.{member}", "member", levels - 1)

    def members_hold_traced(self, class_type):
        """Whether a traced class has a data member that is or holds a traced object."""
        name = class_type.name
        if name not in self.holding:
            self.holding[name] = any(self.holds_traced(field.type) for field in data_members(class_type))
        return self.holding[name]

    def vector_elements(self, value, value_type, name):
        """The traced objects a std::vector holds: each element of a traced class, and each
        traced object inside an element ('[0].center_'), read from the vector's first and
        past-the-end pointers (libstdc++'s _M_impl._M_start and _M_finish, libc++'s __begin_
        and __end_) and the element's layout, without reading the elements. Their slot is
        (the vector's address, the path inside the element: '' or '.center_')."""
        if unreadable(value):
            return
        element = value_type.template_argument(0).strip_typedefs()
        traced = self.traced_class(element)
        inside = self.layout(element) if element.code == gdb.TYPE_CODE_STRUCT else []
        if not traced and not inside:
            return
        try:
            first, end = value["_M_impl"]["_M_start"], value["_M_impl"]["_M_finish"]
        except gdb.error:
            first, end = value["__begin_"], value["__end_"]
        first, end, size = int(first), int(end), element.sizeof
        # Before its constructor has run, a vector's pointers are whatever the stack held.
        if not size or end < first or (end - first) % size or (end - first) // size > MOST_ELEMENTS:
            return
        vector = int(value.address)
        for index in range((end - first) // size):
            at = first + index * size
            if traced:
                yield f"{name}[{index}]", at, element.name, "element", (vector, "")
            for offset, path, class_name in inside:
                yield f"{name}[{index}]{path}", at + offset, class_name, "member", (vector, path)

    def layout(self, class_type):
        """(offset, path, class) of each traced object inside an object of the class, not
        the object itself: its members ('.center_'), theirs ('.a.b'), an array member's
        elements ('.cells[2]'); a base's members are the derived object's."""
        name = class_type.name
        if name not in self.layouts:
            self.layouts[name] = list(self.traced_inside(class_type, 0, "", 3))
        return self.layouts[name]

    def traced_inside(self, class_type, offset, path, levels):
        for field in class_type.fields():
            if not hasattr(field, "bitpos") or field.bitpos % 8:
                continue  # a static member, or a bit-field
            field_type = field.type.strip_typedefs()
            at = offset + field.bitpos // 8
            if field.is_base_class:
                yield from self.traced_inside(field_type, at, path, levels)
            elif field.name:
                yield from self.traced_at(field_type, at, f"{path}.{field.name}", levels)

    def traced_at(self, gdb_type, at, path, levels):
        """The traced objects that a member of that type at that offset is or holds."""
        if levels == 0 or not self.holds_traced(gdb_type):
            return
        if self.traced_class(gdb_type):
            yield at, path, gdb_type.name
            yield from self.traced_inside(gdb_type, at, path, levels - 1)
        elif gdb_type.code == gdb.TYPE_CODE_ARRAY:
            element = gdb_type.target().strip_typedefs()
            low, high = gdb_type.range()
            for index in range(low, high + 1):
                yield from self.traced_at(element, at + (index - low) * element.sizeof, f"{path}[{index}]", levels - 1)
        elif gdb_type.code == gdb.TYPE_CODE_STRUCT and (gdb_type.name or "").startswith("std::"):
            for field in gdb_type.fields():  # a std::array: its elements are the program's
                if field.name in STD_ARRAY_ELEMENTS and hasattr(field, "bitpos"):
                    yield from self.traced_at(field.type.strip_typedefs(), at + field.bitpos // 8, path, levels)
        elif gdb_type.code == gdb.TYPE_CODE_STRUCT:
            yield from self.traced_inside(gdb_type, at, path, levels - 1)

    def holds_traced(self, gdb_type, levels=2):
        gdb_type = gdb_type.strip_typedefs()
        if self.traced_class(gdb_type):
            return True
        if levels == 0:
            return False
        if gdb_type.code == gdb.TYPE_CODE_ARRAY:
            return self.holds_traced(gdb_type.target(), levels - 1)
        if gdb_type.code == gdb.TYPE_CODE_STRUCT and is_vector(gdb_type):
            # A vector member's elements (shop.items_[0]): its own fields are the library's.
            return self.holds_traced(gdb_type.template_argument(0), levels - 1)
        if gdb_type.code == gdb.TYPE_CODE_STRUCT:
            return any(self.holds_traced(field.type, levels - 1) for field in data_members(gdb_type))
        return False

    def from_frame(self, frame):
        """Names that the frame's variables give to live objects: a variable or a by-value
        parameter at an object's address, a pointer holding a heap value's address (and
        the traced members inside that value, 'p->center_')."""
        live = self.tracer.lifetimes.live
        closure = closure_range(frame)
        for symbol in frame_symbols(frame):
            try:
                value = symbol.value(frame)
                value_type = value.type.strip_typedefs()
                if value_type.code != gdb.TYPE_CODE_PTR:
                    for part, address, class_name, role, slot in self.parts(value, "", symbol_role(symbol)):
                        uid = live.get((address, class_name))
                        if uid is None or (closure and closure[0] <= address < closure[1]):
                            continue  # a lambda's capture is named by its closure
                        if self.add_name(uid, self.label(frame, symbol, part), role) and slot:
                            self.took_slot(uid, slot)
                        if slot:
                            self.slots[uid] = slot
                elif self.traced_class(value_type.target()):
                    # Only a pointer that the last statement set names what it points to:
                    # one left pointing where a deleted object was names nothing.
                    pointer_key = (self.tracer.stops.cache.frame_key(frame), symbol.name, symbol.line)
                    held = int(value)
                    changed = self.pointers.get(pointer_key) != held
                    self.pointers[pointer_key] = held
                    target = value_type.target().strip_typedefs()
                    # A base's pointer (Shape* s = new Circle) names the derived object it points into.
                    uid = self.tracer.lifetimes.find(held, target.name) if changed and held else None
                    elements = self.array_elements(held, target) if uid is not None else []
                    if elements:  # new T[n]: p[0], p[1], ...
                        for index, element in enumerate(elements):
                            # Still a heap value: delete[] ends it, not a container.
                            self.add_name(element, self.label(frame, symbol, f"[{index}]"), "heap value")
                    elif uid is not None and self.tracer.lifetimes.described(uid)["storage"] == "heap":
                        value_name = "heap value of " + self.label(frame, symbol)
                        self.add_name(uid, value_name, "heap value")
                        start, owner = self.tracer.lifetimes.addresses[uid]
                        owner_type = self.tracer.memory.class_type(owner).strip_typedefs()
                        for offset, path, class_name in self.layout(owner_type):
                            member = live.get((start + offset, class_name))
                            if member is None:
                                continue
                            # Through a base's pointer, p->center_ is not what the code can write.
                            name = (self.label(frame, symbol, "->" + path[1:]) if owner == target.name
                                    else f"member {path[1:]} of {value_name}")
                            self.add_name(member, name, "member")
            except gdb.error:
                continue  # optimised out or not readable here
        self.unnamed_parameter(frame)

    def array_elements(self, address, class_type):
        """The uids of the elements of the array that new[] made at the address, or []. For a
        class with a destructor, the C++ ABI stores the number of elements in the size_t just
        before the first (the array cookie), which delete[] reads; each must be a live object of
        the class there. (A single new T has the allocator's own bookkeeping there instead.)"""
        lifetimes = self.tracer.lifetimes
        size = class_type.sizeof
        try:
            count = int(gdb.parse_and_eval(f"*(unsigned long *) {address - 8}"))
        except gdb.error:
            return []
        if not size or not 0 < count <= MOST_ELEMENTS:
            return []
        elements = [lifetimes.live.get((address + index * size, class_type.name)) for index in range(count)]
        if None in elements or any(lifetimes.described(uid)["storage"] != "heap" for uid in elements):
            return []
        return elements

    def took_slot(self, uid, slot):
        """An object newly named after a vector's element (or a member inside one, slot[1]).
        If it is a copy or a move of an object named after that same place of that vector,
        and that object is gone, the vector grew: the new storage's object took the name,
        and the old one was from then on what the vector left behind in its old storage,
        so that the name denotes one live object at a time. An element that push_back(v[0])
        copies keeps its name: it lives on."""
        lifetimes = self.tracer.lifetimes
        described = lifetimes.described(uid)
        for relation, how in (("moved_from", "moved-from"), ("copy_of", "copied-from")):
            source = described[relation]
            if source is None or source in self.left or self.slots.get(source) != slot:
                continue
            if lifetimes.live.get(lifetimes.addresses.get(source)) == source:
                continue
            self.left.add(source)
            left = lifetimes.described(source)
            value = f"{how} {'heap value' if left['storage'] == 'heap' else 'object'}"
            self.add_name(source, f"member {slot[1][1:]} of {value}" if slot[1] else value, left["role"])

    def parameters(self, frame):
        """Names a member's by-value parameters of a traced class ('parameter g of Holder'):
        a traced class's members get no statement events, which name the others."""
        live = self.tracer.lifetimes.live
        for symbol in frame_symbols(frame):
            if not symbol.is_argument or symbol.type.strip_typedefs().code not in CLASS_CODES:
                continue
            try:
                for part, address, class_name, role, _ in self.parts(symbol.value(frame), "", "parameter"):
                    uid = live.get((address, class_name))
                    if uid is not None:
                        self.add_name(uid, self.label(frame, symbol, part), role)
            except gdb.error:
                continue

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
        key = (int(frame.read_register("rdi")), parameters[0].type.strip_typedefs().name)
        uid = self.tracer.lifetimes.live.get(key)
        if uid is not None and not self.tracer.lifetimes.described(uid)["names"]:
            self.add_name(uid, f"unnamed parameter of {plain_name(function.name)}", "parameter")

    def name_at_birth(self, uid, frame, address, class_name):
        """Names an object whose constructor begins: the variable being built, searched
        outward (a returned value built in place, r4 = -r2, is the caller's variable); a
        member of an object being built; a global or static variable."""
        named = self.variable_at(frame, address, class_name)
        if named is None:
            named = self.member_of_under_way(address, class_name)
        if named is None and self.tracer.lifetimes.described(uid)["storage"] == "static":
            named = static_variable(address)
        if named is None:
            named = self.storage_at(frame, address)
        if named is not None and named[0] is not None:
            self.add_name(uid, *named)
        elif named is not None:
            self.tracer.lifetimes.described(uid)["role"] = named[1]

    def variable_at(self, frame, address, class_name):
        for outer in self.tracer.stops.cache.outward(frame.older()):
            sal = outer.find_sal()
            if (sal.symtab is None or not self.tracer.document.is_own(sal.symtab)
                    or outer.function() is None or is_library_function(outer.function().name)):
                continue  # a library's variable (std::swap's __tmp) is not what the program calls it
            for symbol in frame_symbols(outer):
                try:
                    value = symbol.value(outer)
                    if value.type.strip_typedefs().code == gdb.TYPE_CODE_PTR:
                        continue
                    for part, part_address, part_class, role, _ in self.parts(value, "", symbol_role(symbol)):
                        if (part_address, part_class) == (address, class_name):
                            return self.label(outer, symbol, part), role
                except gdb.error:
                    continue
        return None

    def storage_at(self, frame, address):
        """(name, 'built in place') of an object built with placement new (new (buf) T) in the
        storage of a variable that is no traced object: a char array, a std::byte array."""
        for outer in self.tracer.stops.cache.outward(frame.older()):
            sal = outer.find_sal()
            if (sal.symtab is None or not self.tracer.document.is_own(sal.symtab)
                    or outer.function() is None or is_library_function(outer.function().name)):
                continue
            for symbol in frame_symbols(outer):
                try:
                    value = symbol.value(outer)
                    value_type = value.type.strip_typedefs()
                    if value_type.code == gdb.TYPE_CODE_PTR or unreadable(value) or self.holds_traced(value_type):
                        continue
                    start = int(value.address)
                    if start <= address < start + value_type.sizeof:
                        return f"object built in {self.label(outer, symbol)}", "built in place"
                except gdb.error:
                    continue
        return None

    def member_of_under_way(self, address, class_name):
        """(name, 'member') of a data member of an object whose constructor runs: its name
        after the object's ('circle.center_'), or None for the name of an unnamed one."""
        lifetimes = self.tracer.lifetimes
        for (start, owner), uid in lifetimes.under_way.items():
            path = member_path(self.tracer.memory.class_type(owner).strip_typedefs(), address - start, class_name)
            if path is not None:
                names = self.tracer.lifetimes.described(uid)["names"]
                return (f"{names[0]}.{path}" if names else None), "member"
        return None


def member_path(class_type, offset, class_name, levels=3):
    """'center_' (or 'a.b', 'cells[2]') of the data member of that class at the offset."""
    if levels == 0:
        return None
    for field in class_type.fields():
        if not hasattr(field, "bitpos") or field.bitpos % 8:
            continue
        field_type = field.type.strip_typedefs()
        at = offset - field.bitpos // 8
        if at < 0 or at >= max(field_type.sizeof, 1):
            continue
        if field.is_base_class:
            found = member_path(field_type, at, class_name, levels)
        elif field_type.code in CLASS_CODES and at == 0 and field_type.name == class_name:
            return field.name
        elif field_type.code == gdb.TYPE_CODE_STRUCT:
            found = member_path(field_type, at, class_name, levels - 1)
            found = None if found is None else f"{field.name}.{found}"
        elif field_type.code == gdb.TYPE_CODE_ARRAY and field_type.target().sizeof:
            size = field_type.target().strip_typedefs().sizeof
            element = field_type.target().strip_typedefs()
            index, within = divmod(at, size)
            if within == 0 and element.name == class_name:
                return f"{field.name}[{index}]"
            found = None
        else:
            found = None
        if found is not None:
            return found
    return None


def static_variable(address):
    """(name, 'static') of the global or static variable at the address, or None."""
    try:
        described = gdb.execute(f"info symbol {address}", to_string=True)
    except gdb.error:
        return None
    # A global in an anonymous namespace is "(anonymous namespace)::global" to gdb.
    match = re.match(r"^(\S+) in section \.(?:bss|data)", described.replace(ANONYMOUS, ""))
    return (match.group(1), "static") if match else None


def closure_range(frame):
    """[start, end) of the closure object that a gcc lambda's body runs in, or None: gcc
    lists the captures as variables of the body, but the closure's own name names them
    (show.lucky), as it does with clang."""
    if frame.function().line != 0:  # gcc gives a lambda's operator() no line
        return None
    try:
        closure = frame.read_var("__closure")
    except (ValueError, gdb.error):
        return None
    start = int(closure)
    return start, start + closure.type.strip_typedefs().target().sizeof
