"""What the program's file is, read before gdb is started: a script or a stripped
program is told as such, in place of gdb's own complaint."""

import struct

ELF_MAGIC = b"\x7fELF"
# e_ident[EI_CLASS] and e_ident[EI_DATA]: 64-bit or 32-bit, little- or big-endian.
CLASSES = {1: ("I", "H"), 2: ("Q", "H")}
ORDERS = {1: "<", 2: ">"}


def problem(path):
    """Why the file at path cannot be followed, or None; path is a file that can run."""
    try:
        with open(path, "rb") as program:
            start = program.read(256)
            names = section_names(program, start) if start.startswith(ELF_MAGIC) else None
    except OSError as error:
        return f"cannot read {path}: {error.strerror}"
    if start.startswith(b"#!"):
        interpreter = start[2:].split(b"\n", 1)[0].strip().decode(errors="replace")
        return f"{path} is a script (run by {interpreter}), not a compiled program: annotate-run follows a " \
               "Debug build (-O0 -g) of a C++ program"
    if not start.startswith(ELF_MAGIC):
        return f"{path} is not a compiled program (no ELF header): annotate-run follows a Debug build (-O0 -g) " \
               "of a C++ program"
    if names is not None and ".symtab" not in names and ".debug_info" not in names:
        return f"{path} is stripped (it has no symbols): annotate-run needs a Debug build (-O0 -g) that keeps " \
               "them; build it again without strip or -s"
    return None


def section_names(program, start):
    """The names of the sections of an ELF file open as program, whose first bytes are
    start; None where its headers cannot be read (gdb then says what it makes of the file)."""
    table = section_table(program, start)
    return None if table is None else set(table)


def section_table(program, start):
    """{name: (sh_flags, sh_offset, sh_size)} of the sections of an ELF file open as
    program, whose first bytes are start; None where its headers cannot be read."""
    try:
        word, half = CLASSES[start[4]]
        order = ORDERS[start[5]]
        # After e_ident (16 bytes): e_type, e_machine (half), e_version (4), e_entry, e_phoff, e_shoff
        # (word each), e_flags (4), e_ehsize, e_phentsize, e_phnum, e_shentsize, e_shnum, e_shstrndx (half each).
        header = struct.Struct(f"{order}{half}{half}I{word}{word}{word}I{half}{half}{half}{half}{half}{half}")
        fields = header.unpack_from(start, 16)
        table_offset, entry_size, count, names_index = fields[5], fields[10], fields[11], fields[12]
        program.seek(table_offset)
        table = program.read(entry_size * count)
        # A section header: sh_name (4), sh_type (4), sh_flags, sh_addr, sh_offset, sh_size (word each), ...
        section = struct.Struct(f"{order}II{word}{word}{word}{word}")
        entries = [section.unpack_from(table, index * entry_size) for index in range(count)]
        _, _, _, _, names_offset, names_size = entries[names_index]
        program.seek(names_offset)
        strings = program.read(names_size)
        return {
            strings[entry[0] : strings.index(b"\0", entry[0])].decode(errors="replace"): (entry[2], entry[4], entry[5])
            for entry in entries
        }
    except (KeyError, IndexError, ValueError, struct.error):
        return None
