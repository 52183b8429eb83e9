"""Which special member a constructor or an assignment operator is, by its signature:
a copy constructor is T(const T&) or T(T&), a move constructor T(T&&), each with no
other parameter but ones with a default; and the object its parameter refers to."""

import re

import gdb  # pylint: disable=import-error

import statements
from walks import CLASS_CODES, frame_symbols, member_name

REFERENCES = (gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF)
# Defaults are not in the debug information: the class's own text says which parameters have one.
_defaults = {}  # class name -> {number of parameters of a copy or move constructor whose others have defaults}


def parameter_types(frame):
    """The types of the function's parameters, `this` left out."""
    return [field.type for field in frame.function().type.fields() if not field.artificial]


def names_class(parameter_type, class_type):
    return parameter_type.strip_typedefs().unqualified().name == class_type.strip_typedefs().name


def first_argument_address(frame, parameter_type):
    """The address of the object the first parameter is or refers to. A member the compiler
    wrote has no parameter names; on x86-64 its first parameter after `this` comes in rsi,
    which the -O0 prologue leaves as it was."""
    for symbol in frame_symbols(frame):
        if symbol.is_argument and symbol.name != "this":
            value = symbol.value(frame)
            if value.address is not None:
                return int(value.address)
            return None
    if frame.architecture().name() == "i386:x86-64" and frame.level() == 0:
        if parameter_type.strip_typedefs().code in REFERENCES + CLASS_CODES:
            return int(frame.read_register("rsi"))
    return None


def constructor_kind(frame, class_type):
    """('default' | 'copy' | 'move' | 'other', address of the source or None)."""
    types = parameter_types(frame)
    if not types:
        return "default", None
    first = types[0].strip_typedefs()
    if first.code in REFERENCES and names_class(first.target(), class_type):
        if len(types) == 1 or len(types) in defaulted_counts(class_type):
            kind = "move" if first.code == gdb.TYPE_CODE_RVALUE_REF else "copy"
            return kind, first_argument_address(frame, first)
    return "other", None


def assignment_kind(frame, class_type):
    """('copy' | 'move' | 'value', address of the source or None): 'value' for a
    parameter by value (copy and swap), which is an object of the class itself."""
    types = parameter_types(frame)
    if len(types) != 1:
        return "copy", None
    first = types[0].strip_typedefs()
    if first.code in REFERENCES and names_class(first.target(), class_type):
        return ("move" if first.code == gdb.TYPE_CODE_RVALUE_REF else "copy"), first_argument_address(frame, first)
    if first.code in CLASS_CODES and names_class(first, class_type):
        return "value", first_argument_address(frame, first)
    return "copy", None


def defaulted_counts(class_type):
    """The numbers of parameters of the class's declared constructors whose first parameter
    is a reference to the class and whose others all have a default."""
    name = class_type.strip_typedefs().name
    if name not in _defaults:
        _defaults[name] = set()
        text = class_text(name)
        if text is not None:
            _defaults[name] = copy_like_counts(text, member_name(name))
    return _defaults[name]


def class_text(name):
    """The code of the class's definition, comments and literals blanked, or None."""
    try:
        symbol = gdb.lookup_symbol(name.split("<")[0], domain=gdb.SYMBOL_STRUCT_DOMAIN)[0]
    except gdb.error:
        return None
    if symbol is None or symbol.symtab is None:
        return None
    try:
        with open(symbol.symtab.fullname(), encoding="utf-8", errors="replace") as source:
            lines = source.read().split("\n")
    except OSError:
        return None
    return "\n".join(statements.masked("\n".join(lines), literals=True).split("\n")[symbol.line - 1 :])


def copy_like_counts(text, short):
    """From the class's text on: the parameter counts of its constructors T(T&..., p = d...)."""
    counts = set()
    for match in re.finditer(rf"(?<![~\w]){re.escape(short)}\s*\(", text):
        depth, index, pieces, begin = 1, match.end(), [], match.end()
        while index < len(text) and depth:
            char = text[index]
            if char in "([{<":
                depth += 1
            elif char in ")]}>":
                depth -= 1
            elif char == "," and depth == 1:
                pieces.append(text[begin:index])
                begin = index + 1
            index += 1
        pieces.append(text[begin : index - 1])
        first, others = pieces[0], pieces[1:]
        if others and re.search(rf"\b{re.escape(short)}\b[^,]*&", first) and all("=" in piece for piece in others):
            counts.add(len(pieces))
    return counts


def friend_names(class_type):
    """The names of the functions the class declares as friends ('operator+'), and of its
    friend classes followed by '::' ('Gardener::')."""
    text = class_text(class_type.strip_typedefs().name)
    if text is None:
        return set()
    functions = set(re.findall(r"\bfriend\b[^;{]*?((?:\w+::)*(?:operator\s*[^\s(]+|\w+))\s*\(", text))
    classes = set(re.findall(r"\bfriend\s+(?:class|struct)\s+([\w:]+)\s*;", text))
    return functions | {name + "::" for name in classes}
