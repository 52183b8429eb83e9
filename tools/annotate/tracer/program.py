"""What the program is, asked of its debug information before it runs: its own classes,
the ones to trace, and whether it was built without optimisation."""

import os
import re

import gdb  # pylint: disable=import-error

from walks import ANONYMOUS, CLASS_CODES, SYSTEM_DIRECTORIES, TraceError, block_at, member_name

# gcc records its options; a statement-by-statement account needs none of these.
OPTIMISED = re.compile(r"(^| )-O([1-3sgz]|fast)?( |$)")


def listing_by_file(command):
    """{file as gdb names it: [(line, entry)]} from `info types` or `info functions`."""
    found = {}
    entries = None
    for entry in gdb.execute(command, to_string=True).split("\n"):
        if entry.startswith("File ") and entry.endswith(":"):
            entries = found.setdefault(entry[len("File ") : -1], [])
        elif entries is not None and re.match(r"^\d+:\s", entry):
            line, text = entry.split(":", 1)
            entries.append((int(line), text.strip()))
        elif not entry.startswith("\t"):
            entries = None  # "Non-debugging symbols:" and what follows
    return found


def full_path(listed, line):
    """A file as the debug information names it, made whole with its compilation folder
    (a program compiled with relative names, traced from another folder)."""
    if os.path.isabs(listed):
        return listed
    try:
        sals = gdb.decode_line(f"{listed}:{line}")[1]
    except gdb.error:
        return listed
    return sals[0].symtab.fullname() if sals and sals[0].symtab is not None else listed


def is_own_path(path):
    """Whether a source is the program's own: not a system header, and in a folder on this
    machine (a library's sources name the folder where it was built elsewhere)."""
    return not path.startswith(SYSTEM_DIRECTORIES) and os.path.isabs(path) and os.path.isdir(os.path.dirname(path))


def own_classes(missing):
    """The classes and structs defined in the program's own sources, by gdb's names; the
    own sources that cannot be found are added to missing."""
    found = []
    for listed, entries in listing_by_file("info types -q .").items():
        path = full_path(listed, entries[0][0]) if entries else listed
        if not is_own_path(path) or listed == "<built-in>" or listed.endswith("/<built-in>"):
            continue
        if not os.path.exists(path):
            missing.add(path)
            continue
        for _, entry in entries:
            if not entry.endswith(";"):
                continue
            name = entry[:-1]
            # clang lists there the library's classes that the file uses, std::string for one.
            if not name.startswith(("typedef ", "using ", "enum ", "std::", "__gnu_cxx::", "__cxxabiv1::")):
                found.append(name)
    return found


def own_function_files(missing):
    """{full path: symtab} of each of the program's own sources that defines a function."""
    files = {}
    # -n: without the libraries' symbols that have no debug information, which would only
    # be read to be passed over (most of the listing, once the libraries are loaded).
    for listed, entries in listing_by_file("info functions -q -n .").items():
        if not entries:
            continue
        path = full_path(listed, entries[0][0])
        if not is_own_path(path):
            continue
        if not os.path.exists(path):
            missing.add(path)
            continue
        for line, _ in entries:  # clang lists the library's templates it instantiates here too
            try:
                sals = gdb.decode_line(f"{path}:{line}")[1]
            except gdb.error:
                continue
            symtab = next((sal.symtab for sal in sals if sal.symtab and sal.symtab.fullname() == path), None)
            if symtab is not None:
                files[path] = symtab
                break
    return files


def own_function_names():
    """The plain names of the functions defined in the program's own sources, sorted."""
    names = set()
    for listed, entries in listing_by_file("info functions -q -n .").items():
        if not entries or not is_own_path(full_path(listed, entries[0][0])):
            continue
        for _, entry in entries:
            # "static void (anonymous namespace)::testPlus(void);" -> testPlus
            before_parameters = entry.split("(anonymous namespace)::")[-1].split("(")[0]
            name = before_parameters.split(" ")[-1].split("::")[-1]
            if name.isidentifier():
                names.add(name)
    return sorted(names)


def declares_special_member(class_name):
    """Whether the class declares a constructor or a destructor; gdb's ptype leaves out
    the ones the compiler made (artificial)."""
    try:
        code = gdb.lookup_type(class_name).strip_typedefs().code
        if code not in CLASS_CODES:
            return False  # an enumeration
    except gdb.error:
        return False
    short = member_name(class_name)
    # Quoted, a one-letter name would be a character; unquoted, gdb cannot parse an
    # anonymous namespace.
    keyword = "union" if code == gdb.TYPE_CODE_UNION else "struct"
    spelled = f"'{class_name}'" if "(" in class_name else f"{keyword} {class_name}"
    described = gdb.execute(f"ptype {spelled}", to_string=True)
    return re.search(rf"(^|[\s~]){re.escape(short)}\(", described, re.MULTILINE) is not None


def copies_unseen(class_name):
    """Whether an object of the class may be made without a call the tracer sees: a class
    without a copy constructor of its own (its implicit one may be trivial, copying bytes
    inline), an aggregate."""
    short = member_name(class_name)
    try:
        described = gdb.execute(f"ptype '{class_name}'", to_string=True)
    except gdb.error:
        return False
    own = rf"(\w+::)*{re.escape(short)}(<.*>)?"  # the parameter's type, as gdb spells it: ns::Box<int>
    copy = rf"(^|\s){re.escape(short)}\((const )?{own}\s*(const\s*)?&\)"
    return re.search(copy, described.replace(ANONYMOUS, ""), re.MULTILINE) is None


def choose_classes(wanted, missing):
    """The classes to trace: those named (by their name with or without namespaces), or
    every class of the program's own sources that declares a constructor or a destructor."""
    own = own_classes(missing)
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
    presets build). Without them, the function's variables say: at -O0 each lives in its
    frame for the whole function, with a frame pointer or without; an optimiser keeps
    them in registers, or in places that change along the code, or nowhere. A function
    without variables is told by its first instructions."""
    producer = sal.symtab.producer or ""
    if OPTIMISED.search(producer):
        return True
    if " -" in producer:
        return False  # options recorded, none of them optimising
    function = block_at(sal.pc)
    start = function.start
    # Each scope of the function, the ones inlined into it included: their variables are
    # listed at their own first address.
    architecture = gdb.selected_inferior().architecture()
    starts = {start}
    for instruction in architecture.disassemble(start, function.end - 1):
        starts.add(gdb.block_for_pc(instruction["addr"]).start)
    scope = "".join(gdb.execute(f"info scope *{each}", to_string=True) for each in sorted(starts))
    if "Symbol " in scope:
        # A value computed, not kept in memory, ends its expression with DW_OP_stack_value
        # (an inlined constructor's `this`); a register's value on entry is DW_OP_entry_value.
        return re.search(r"is multi-location|optimized out|is a variable in \$"
                         r"|DW_OP_stack_value|DW_OP_(GNU_)?entry_value", scope) is not None
    # No variable to tell by: an x86-64 function built at -O0 begins by setting up its frame
    # pointer (unless -fomit-frame-pointer), which clang's optimiser leaves out.
    if architecture.name() != "i386:x86-64":
        return False
    first = [instruction["asm"].split() for instruction in architecture.disassemble(start, count=3)]
    first = [words for words in first if words[0] != "endbr64"]  # a CET build's landing mark
    return first[:2] != [["push", "%rbp"], ["mov", "%rsp,%rbp"]]


def static_initialisers():
    """The functions that run each source file's static initialisers (gcc's and clang's
    _GLOBAL__sub_I_...)."""
    listing = gdb.execute("info functions -q ^_GLOBAL__sub_I_", to_string=True)
    return re.findall(r"\b(_GLOBAL__sub_I_[^\s(]*)\(", listing)
