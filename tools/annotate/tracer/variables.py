"""A frame's variables, as a debugger's variables view shows them, for the step pages:
`this`, the parameters and the locals in scope, each with its type as gdb spells it and
its value as short text, and for `this`, a reference or a pointer the traced object it
refers to. A local whose declaration has not run yet is said to be so, and one gdb
cannot read is said to be unreadable: neither is given a value, which would be a guess."""

import re

import gdb  # pylint: disable=import-error

from memory import libstdcxx_string
from walks import frame_symbols

# The characters of a value shown: a page's pane is narrow, and a value only a reminder.
MOST = 60
ADDRESS = re.compile(r"0x[0-9a-f]+")
INDIRECT = (gdb.TYPE_CODE_PTR, gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF)
CHARACTERS = ("char", "signed char", "unsigned char", "char8_t")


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
            except (gdb.error, gdb.MemoryError, ValueError, UnicodeError):
                entry["state"] = "unreadable"
            result.append(entry)
        return result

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
            if value_type.code == gdb.TYPE_CODE_PTR and not is_this:
                return {"value": "an address"}  # what it points to is not known to be an object
            value = value.dereference() if value_type.code == gdb.TYPE_CODE_PTR else value.referenced_value()
            value_type = target
        if self.tracer.naming.traced_class(value_type.unqualified()):
            address = int(value.address)
            name = value_type.unqualified().name
            uid = lifetimes.find(address, name) or lifetimes.under_way.get((address, name))
            if uid is not None:
                return {"object": uid}
        if (value_type.name or "").startswith("std::__cxx11::basic_string<char,"):
            return {"value": short(libstdcxx_string(int(value.address)))}
        return {"value": short(value.format_string(address=False, max_elements=8, repeat_threshold=8))}
