"""What the program is, asked of its debug information before it runs: its own classes,
the ones to trace, and whether it was built without optimisation."""

import os
import re

import gdb  # pylint: disable=import-error

from walks import SYSTEM_DIRECTORIES, TraceError, block_at, member_name

# gcc records its options; a statement-by-statement account needs none of these.
OPTIMISED = re.compile(r"(^| )-O([1-3sgz]|fast)?( |$)")


def own_classes():
    """The classes and structs defined in the program's own sources, by gdb's names."""
    found = []
    own = False
    listing = gdb.execute("info types -q .", to_string=True)
    for entry in listing.split("\n"):
        if entry.startswith("File "):
            path = entry[len("File ") : -1]
            own = not path.startswith(SYSTEM_DIRECTORIES) and os.path.exists(path)
        elif own and re.match(r"^\d+:\s", entry) and entry.endswith(";"):
            name = entry.split(":", 1)[1].strip()[:-1]
            # clang lists there the library's classes that the file uses, std::string for one.
            if not name.startswith(("typedef ", "using ", "enum ", "std::", "__gnu_cxx::", "__cxxabiv1::")):
                found.append(name)
    return found


def declares_special_member(class_name):
    """Whether the class declares a constructor or a destructor; gdb's ptype leaves out
    the ones the compiler made (artificial)."""
    try:
        if gdb.lookup_type(class_name).strip_typedefs().code != gdb.TYPE_CODE_STRUCT:
            return False  # an enumeration or a union
    except gdb.error:
        return False
    short = member_name(class_name)
    # Quoted, a one-letter name would be a character; unquoted, gdb cannot parse an
    # anonymous namespace.
    spelled = f"'{class_name}'" if "(" in class_name else f"struct {class_name}"
    described = gdb.execute(f"ptype {spelled}", to_string=True)
    return re.search(rf"(^|[\s~]){re.escape(short)}\(", described, re.MULTILINE) is not None


def choose_classes(wanted):
    """The classes to trace: those named (by their name with or without namespaces), or
    every class of the program's own sources that declares a constructor or a destructor."""
    own = own_classes()
    if not wanted:
        return {name for name in own if declares_special_member(name)}
    chosen = set()
    for name in wanted:
        # A class template's name stands for each of its instances (Holder: Holder<int>).
        matching = [
            own_name
            for own_name in own
            for spelled in {own_name, own_name.split("<")[0]}
            if spelled == name or spelled.endswith("::" + name)
        ]
        if not matching:
            raise TraceError(f"no class {name} in the program's own sources")
        chosen.update(matching)
    return chosen


def optimised(sal):
    """Whether the function at sal was compiled with optimisation. gcc records its options
    in the producer string, and clang does with -grecord-command-line (as the annotate
    presets build); without them, an x86-64 function built at -O0 begins by setting up
    its frame pointer, which clang's optimiser leaves out."""
    producer = sal.symtab.producer or ""
    if OPTIMISED.search(producer):
        return True
    if " -" in producer:
        return False  # options recorded, none of them optimising
    architecture = gdb.selected_inferior().architecture()
    if architecture.name() != "i386:x86-64":
        return False
    first = [instruction["asm"].split() for instruction in architecture.disassemble(block_at(sal.pc).start, count=3)]
    first = [words for words in first if words[0] != "endbr64"]  # a CET build's landing mark
    return first[:2] != [["push", "%rbp"], ["mov", "%rsp,%rbp"]]


def static_initialisers():
    """The functions that run each source file's static initialisers (gcc's and clang's
    _GLOBAL__sub_I_...)."""
    listing = gdb.execute("info functions -q ^_GLOBAL__sub_I_", to_string=True)
    return re.findall(r"\b(_GLOBAL__sub_I_[^\s(]*)\(", listing)
