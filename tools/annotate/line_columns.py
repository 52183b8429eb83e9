"""The rows of a program's DWARF line table, columns included, read from its ELF file.

gdb's Python line table gives each row's address and line but not its column, so a
line that holds two statements looks like one. The compilers record the column of
each row (g++ and clang++ with -g), in the .debug_line section; this module reads it,
DWARF versions 2 to 5, with the standard library alone, so that both sides of the
tool (and plain python3) can use it.
"""

import collections
import struct
import zlib

import program_file

# One row of the line table: a code address and the source position it begins.
Row = collections.namedtuple("Row", "address file line column is_stmt end_sequence")

SHF_COMPRESSED = 0x800
ELFCOMPRESS_ZLIB = 1

# DW_LNCT_*: what a directory or file entry's field holds (DWARF 5).
LNCT_PATH, LNCT_DIRECTORY_INDEX = 1, 2
# DW_FORM_*: how a field is stored; the string forms, then the sizes of fixed ones.
FORM_STRING, FORM_LINE_STRP, FORM_STRP = 0x08, 0x1F, 0x0E
FORM_UDATA, FORM_BLOCK, FORM_SDATA = 0x0F, 0x09, 0x0D
FIXED_FORMS = {0x0B: 1, 0x05: 2, 0x06: 4, 0x07: 8, 0x1E: 16, 0x11: 1, 0x25: 1, 0x26: 2, 0x27: 3, 0x28: 4}


class LineTableError(Exception):
    """The file has no line table that this module can read."""


def rows(path):
    """The Row of every line-table row of the ELF file at path, unit after unit, each
    sequence ending with its end_sequence row (the address after its last byte). File
    names are as the table gives them, joined with their directory (which for DWARF 5's
    directory 0, and DWARF 4's own directories, is the compilation folder, absolute)."""
    order, sections = read_sections(path, (".debug_line", ".debug_line_str", ".debug_str"))
    if ".debug_line" not in sections:
        raise LineTableError(f"{path} has no .debug_line section")
    strings = (sections.get(".debug_line_str", b""), sections.get(".debug_str", b""))
    reader = Reader(sections[".debug_line"], strings, order)
    found = []
    while reader.offset < len(reader.data):
        found.extend(reader.unit())
    return found


def read_sections(path, names):
    """(byte order, {name: contents}) of the named sections the ELF file has, decompressed."""
    with open(path, "rb") as program:
        start = program.read(64)
        if not start.startswith(program_file.ELF_MAGIC):
            raise LineTableError(f"{path} is not an ELF file")
        table = program_file.section_table(program, start)
        if table is None:
            raise LineTableError(f"{path}: its section headers cannot be read")
        order = program_file.ORDERS[start[5]]
        wide = start[4] == 2
        contents = {}
        for name in names:
            if name not in table:
                continue
            flags, offset, size = table[name]
            program.seek(offset)
            data = program.read(size)
            if flags & SHF_COMPRESSED:
                data = decompressed(data, order, wide)
            contents[name] = data
        return order, contents


def decompressed(data, order, wide):
    # Elf64_Chdr: ch_type, ch_reserved (4 each), ch_size, ch_addralign (8 each); Elf32_Chdr: three words.
    header = struct.Struct(f"{order}IIQQ" if wide else f"{order}III")
    kind = header.unpack_from(data)[0]
    if kind != ELFCOMPRESS_ZLIB:
        raise LineTableError(f"a debug section compressed in a way this reader does not know ({kind})")
    return zlib.decompress(data[header.size :])


class Reader:
    """Reads .debug_line from its start, one unit (the line program of one compilation unit) at a time."""

    def __init__(self, data, strings, order):
        self.data = data
        self.line_strings, self.strings = strings  # .debug_line_str's, .debug_str's
        self.order = order  # the ELF file's: "<" or ">"
        self.offset = 0

    def unpack(self, code):
        values = struct.unpack_from(self.order + code, self.data, self.offset)
        self.offset += struct.calcsize(self.order + code)
        return values[0] if len(values) == 1 else values

    def byteorder(self):
        return "little" if self.order == "<" else "big"

    def leb128(self):
        """An LEB128 number's bits, their count, and its last byte."""
        value, shift = 0, 0
        while True:
            byte = self.data[self.offset]
            self.offset += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                return value, shift, byte

    def uleb(self):
        return self.leb128()[0]

    def sleb(self):
        value, shift, last = self.leb128()
        return value - (1 << shift) if last & 0x40 else value

    def string(self):
        end = self.data.index(b"\0", self.offset)
        text = self.data[self.offset : end].decode(errors="replace")
        self.offset = end + 1
        return text

    @staticmethod
    def string_at(table, offset):
        return table[offset : table.index(b"\0", offset)].decode(errors="replace")

    def unit(self):
        """The rows of the unit at the offset; the offset moves to the next unit."""
        length = self.unpack("I")
        offset_size = 4
        if length == 0xFFFFFFFF:  # the 64-bit DWARF format
            length, offset_size = self.unpack("Q"), 8
        end = self.offset + length
        version = self.unpack("H")
        if not 2 <= version <= 5:
            raise LineTableError(f"a line table of DWARF version {version}, which this reader does not read")
        address_size = None
        if version >= 5:
            address_size, _ = self.unpack("BB")  # address_size, segment_selector_size
        header_length = self.unpack("I" if offset_size == 4 else "Q")
        program_start = self.offset + header_length
        minimum_length = self.unpack("B")
        if version >= 4:
            self.unpack("B")  # maximum_operations_per_instruction: 1 but on VLIW machines
        default_is_stmt, line_base, line_range, opcode_base = self.unpack("BbBB")
        lengths = [self.unpack("B") for _ in range(opcode_base - 1)]
        files = self.files_5(offset_size) if version >= 5 else self.files_4()
        self.offset = program_start
        header = (minimum_length, bool(default_is_stmt), line_base, line_range, opcode_base, lengths)
        found = self.program(end, header, files, address_size)
        self.offset = end
        return found

    def files_4(self):
        """The file names of a DWARF 2-4 header, by index from 1: its directory 0 is the
        compilation folder, which the header does not give, so a name there stays as it is."""
        directories = [""]
        while self.data[self.offset] != 0:
            directories.append(self.string())
        self.offset += 1
        files = [None]
        while self.data[self.offset] != 0:
            name = self.string()
            directory = self.uleb()
            self.uleb()  # modification time
            self.uleb()  # length
            files.append(joined(directories[directory] if directory < len(directories) else "", name))
        self.offset += 1
        return files

    def files_5(self, offset_size):
        """The file names of a DWARF 5 header, by index from 0 (0 is the unit's own file)."""
        directories = [entry.get(LNCT_PATH, "") for entry in self.entries(offset_size)]
        files = []
        for entry in self.entries(offset_size):
            index = entry.get(LNCT_DIRECTORY_INDEX, 0)
            files.append(joined(directories[index] if index < len(directories) else "", entry.get(LNCT_PATH, "")))
        return files

    def entries(self, offset_size):
        """The entries of one of a DWARF 5 header's tables, each {content type: value}."""
        formats = [(self.uleb(), self.uleb()) for _ in range(self.unpack("B"))]
        found = []
        for _ in range(self.uleb()):
            entry = {}
            for content, form in formats:
                entry[content] = self.value(form, offset_size)
            found.append(entry)
        return found

    def value(self, form, offset_size):
        if form == FORM_STRING:
            return self.string()
        if form in (FORM_LINE_STRP, FORM_STRP):
            offset = self.unpack("I" if offset_size == 4 else "Q")
            return self.string_at(self.line_strings if form == FORM_LINE_STRP else self.strings, offset)
        if form == FORM_UDATA:
            return self.uleb()
        if form == FORM_SDATA:
            return self.sleb()
        if form == FORM_BLOCK:
            size = self.uleb()
            self.offset += size
            return None
        if form in FIXED_FORMS:
            size = FIXED_FORMS[form]
            value = int.from_bytes(self.data[self.offset : self.offset + size], self.byteorder())
            self.offset += size
            return value
        raise LineTableError(f"a line table entry of form {form:#x}, which this reader does not read")

    def program(self, end, header, files, address_size):
        """Runs a unit's line program: the rows it appends."""
        minimum_length, default_is_stmt, line_base, line_range, opcode_base, lengths = header
        found = []
        state = {}

        def reset():
            state.update(address=0, file=1, line=1, column=0, is_stmt=default_is_stmt)

        def append(end_sequence=False):
            index = state["file"]
            name = files[index] if 0 <= index < len(files) and files[index] is not None else ""
            found.append(Row(state["address"], name, state["line"], state["column"], state["is_stmt"], end_sequence))

        reset()
        while self.offset < end:
            opcode = self.unpack("B")
            if opcode >= opcode_base:  # a special opcode: advance both, append a row
                adjusted = opcode - opcode_base
                state["address"] += (adjusted // line_range) * minimum_length
                state["line"] += line_base + adjusted % line_range
                append()
            elif opcode == 0:  # an extended opcode
                size = self.uleb()
                following = self.offset + size
                sub = self.data[self.offset] if size else None
                self.offset += 1
                if sub == 1:  # DW_LNE_end_sequence
                    append(end_sequence=True)
                    reset()
                elif sub == 2:  # DW_LNE_set_address
                    width = address_size or size - 1
                    state["address"] = int.from_bytes(
                        self.data[self.offset : self.offset + width], self.byteorder()
                    )
                self.offset = following  # define_file, set_discriminator and unknown ones are passed over
            elif opcode == 1:  # DW_LNS_copy
                append()
            elif opcode == 2:  # DW_LNS_advance_pc
                state["address"] += self.uleb() * minimum_length
            elif opcode == 3:  # DW_LNS_advance_line
                state["line"] += self.sleb()
            elif opcode == 4:  # DW_LNS_set_file
                state["file"] = self.uleb()
            elif opcode == 5:  # DW_LNS_set_column
                state["column"] = self.uleb()
            elif opcode == 6:  # DW_LNS_negate_stmt
                state["is_stmt"] = not state["is_stmt"]
            elif opcode == 8:  # DW_LNS_const_add_pc
                state["address"] += ((255 - opcode_base) // line_range) * minimum_length
            elif opcode == 9:  # DW_LNS_fixed_advance_pc
                state["address"] += self.unpack("H")
            else:  # set_basic_block, prologue_end, epilogue_begin, set_isa, and ones of later versions
                for _ in range(lengths[opcode - 1]):
                    self.uleb()
        return found


def joined(directory, name):
    if not directory or name.startswith("/"):
        return name
    return f"{directory.rstrip('/')}/{name}"
