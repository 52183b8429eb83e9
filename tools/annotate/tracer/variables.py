"""A frame's variables, as a debugger's variables view shows them, for the step pages:
`this`, the parameters and the locals in scope, each with its type as gdb spells it and
its value as short text, and for `this`, a reference or a pointer the traced object it
refers to. A local whose declaration has not run yet is said to be so, and one gdb
cannot read is said to be unreadable: neither is given a value, which would be a guess."""

import re

import gdb  # pylint: disable=import-error

from memory import libstdcxx_string
from walks import frame_symbols, is_vector

# The characters of a value shown: a page's pane is narrow, and a value only a reminder.
MOST = 60
ADDRESS = re.compile(r"0x[0-9a-f]+")
INDIRECT = (gdb.TYPE_CODE_PTR, gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF)
CHARACTERS = ("char", "signed char", "unsigned char", "char8_t")
# A variable of a traced class where no live object is: destroyed, or not built yet.
NOT_ALIVE = "no live object there"


def short(text):
    # No address: it says nothing to a reader, and two runs would differ by it.
    text = ADDRESS.sub("an address", " ".join(text.split()))
    return text if len(text) <= MOST else text[: MOST - 1] + "\u2026"


class Variables:
    def __init__(self, tracer):
        self.tracer = tracer
        # frame key -> the locals (by name and line) seen past their declaration in the
        # frame's scope: a loop's head (for (int i = 0; ...)) runs again after its body.
        self.reached = {}

    def of(self, frame, key, line):
        """[{"name", "type", "value" or "object" or "state"}] of the frame standing at line,
        `this` first, then the parameters, then the locals in the order declared."""
        try:
            symbols = list(frame_symbols(frame))
        except gdb.error:
            return []
        symbols = [symbol for symbol in symbols if not symbol.name.startswith("__")]
        order = {id(symbol): index for index, symbol in enumerate(symbols)}
        symbols.sort(key=lambda symbol: (symbol.name != "this", not symbol.is_argument, symbol.line, order[id(symbol)]))
        reached = self.reached.setdefault(key, set())
        in_scope = {(symbol.name, symbol.line) for symbol in symbols}
        reached &= in_scope  # a block left: its locals are gone
        result = []
        for symbol in symbols:
            entry = {"name": symbol.name, "type": str(symbol.type)}
            place = (symbol.name, symbol.line)
            if not symbol.is_argument and symbol.name != "this":
                if symbol.line < line:
                    reached.add(place)
                elif symbol.line > line:
                    reached.discard(place)
                if place not in reached:
                    entry["state"] = "not yet initialised"
                    result.append(entry)
                    continue
            try:
                entry.update(self.value(symbol.value(frame), symbol.name == "this"))
            except (gdb.error, gdb.MemoryError, ValueError, TypeError, UnicodeError):
                entry["state"] = "unreadable"
            result.append(entry)
        return result

    def entered(self, frame, key, line, references):
        """A handler begins at line: its parameter, declared there, is initialised even
        where the handler's statements share its line (catch (E e) { f(e); }). A copy is
        made before the handler begins; a reference (references) is bound only after."""
        reached = self.reached.setdefault(key, set())
        for symbol in frame_symbols(frame):
            if not symbol.is_argument and symbol.line == line:
                if (symbol.type.strip_typedefs().code in INDIRECT[1:]) == references:
                    reached.add((symbol.name, symbol.line))

    def value(self, value, is_this):
        """{"object": uid} for a traced object (or one a reference, a pointer or `this`
        reaches), else {"value": its text}."""
        if value.is_optimized_out:
            return {"state": "unreadable"}
        value_type = value.type.strip_typedefs()
        lifetimes = self.tracer.lifetimes
        if value_type.code in INDIRECT:
            target = value_type.target().strip_typedefs().unqualified()
            if value_type.code == gdb.TYPE_CODE_PTR:
                address = int(value)
                if address == 0:
                    return {"value": "nullptr"}
                if target.name in CHARACTERS and not is_this:
                    return {"value": short(value.format_string(address=False))}
            else:
                address = int(value.referenced_value().address)
            if self.tracer.naming.traced_class(target):
                uid = lifetimes.find(address, target.name) or lifetimes.under_way.get((address, target.name))
                if uid is not None:
                    return {"object": uid}
                if value_type.code == gdb.TYPE_CODE_PTR and not is_this:
                    return {"value": "no live object"}
                return {"state": NOT_ALIVE}  # its bytes are no object's: they would be a guess
            if value_type.code == gdb.TYPE_CODE_PTR and not is_this:
                return {"value": "an address"}  # what it points to is not known to be an object
            value = value.dereference() if value_type.code == gdb.TYPE_CODE_PTR else value.referenced_value()
            value_type = target
        if self.tracer.naming.traced_class(value_type.unqualified()):
            address = int(value.address)
            name = value_type.unqualified().name
            uid = lifetimes.find(address, name) or lifetimes.under_way.get((address, name))
            return {"object": uid} if uid is not None else {"state": NOT_ALIVE}
        if is_vector(value_type) and self.tracer.naming.traced_class(value_type.template_argument(0)):
            # Its elements, as the objects they are: the storage of one being built holds none yet.
            elements = self.tracer.naming.vector_elements(value, value_type, "")
            return {"objects": [lifetimes.live.get((address, element)) for _, address, element, role, _ in elements
                                if role == "element"]}
        if (value_type.name or "").startswith("std::__cxx11::basic_string<char,"):
            return {"value": short(string_text(value))}
        text = value.format_string(address=False, max_elements=8, repeat_threshold=8)
        if text.startswith("<") and text.endswith(">"):
            return {"state": "unreadable"}  # gdb's own word: <incomplete type>, <optimized out>
        return {"value": short(text)}


def string_text(value):
    """libstdc++'s std::string as memory.py prints a field of one. clang passes a by-value
    one by a hidden reference, which gdb gives no address: its members tell where its
    characters are."""
    if value.address is not None:
        return libstdcxx_string(int(value.address))
    characters, length = int(value["_M_dataplus"]["_M_p"]), int(value["_M_string_length"])
    text = bytes(gdb.selected_inferior().read_memory(characters, min(length, MOST))).decode("utf-8", errors="replace")
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'
