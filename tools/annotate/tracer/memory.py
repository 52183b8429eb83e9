"""The program's memory: where an object lives (stack, heap, static) and its fields as
gdb prints them."""

import re
import struct

import gdb  # pylint: disable=import-error

from walks import data_members

# The types whose values gdb prints from their bytes alone.
NUMBER_CODES = (gdb.TYPE_CODE_INT, gdb.TYPE_CODE_FLT, gdb.TYPE_CODE_BOOL, gdb.TYPE_CODE_CHAR, gdb.TYPE_CODE_ENUM)


def process_mappings(pid):
    """(start, end, storage) of the process's mappings: its stack; the data of the program
    and its libraries, with the zeroed part that follows a file's last mapping; and
    anonymous memory, which the allocator hands out."""
    mappings = []
    previous_end, previous_file = None, None
    with open(f"/proc/{pid}/maps", encoding="utf-8") as maps:
        for entry in maps:
            fields = entry.split(None, 5)
            start, end = (int(part, 16) for part in fields[0].split("-"))
            path = fields[5].strip() if len(fields) > 5 else ""
            if path == "[stack]":
                storage = "stack"
            elif path.startswith("/"):
                storage = "static"
            elif path == "" and previous_file and previous_end == start:
                storage = "static"  # a file's .bss
            else:
                storage = "heap"
            mappings.append((start, end, storage))
            previous_end, previous_file = end, path.startswith("/")
    return mappings


class Memory:
    def __init__(self):
        self.mappings = []  # (start, end, storage), read again when an address is in none
        self.types = {}  # class name -> its gdb.Type
        self.printed = {}  # (class, an object's bytes) -> its fields as printed
        self.number_classes = {}  # class -> whether its members are numbers only

    def storage(self, address):
        """'stack', 'heap' or 'static', from the mapping that holds the address."""
        for start, end, storage in self.mappings:
            if start <= address < end:
                return storage
        self.mappings = process_mappings(gdb.selected_inferior().pid)
        for start, end, storage in self.mappings:
            if start <= address < end:
                return storage
        return "heap"

    def class_type(self, class_name):
        if class_name not in self.types:
            self.types[class_name] = gdb.lookup_type(class_name)
        return self.types[class_name]

    def fields(self, address, class_name):
        """Each data member's value as gdb prints it (a char pointer as its text alone). An
        object whose members are all numbers prints as its bytes say: the same bytes, once
        printed, are not printed again."""
        gdb_type = self.class_type(class_name)
        if not self.numbers_only(gdb_type):
            return read_fields(address, gdb_type)
        try:
            key = (class_name, bytes(gdb.selected_inferior().read_memory(address, gdb_type.sizeof)))
        except gdb.MemoryError:
            return read_fields(address, gdb_type)
        if key not in self.printed:
            self.printed[key] = read_fields(address, gdb_type)
        return dict(self.printed[key])

    def numbers_only(self, gdb_type):
        """Whether the class has no base and its data members are numbers, characters or
        enumerators (or arrays of them): nothing outside its bytes changes how it prints."""
        if gdb_type.name not in self.number_classes:

            def number(member_type):
                member_type = member_type.strip_typedefs()
                if member_type.code == gdb.TYPE_CODE_ARRAY:
                    return number(member_type.target())
                return member_type.code in NUMBER_CODES

            self.number_classes[gdb_type.name] = not any(field.is_base_class for field in gdb_type.fields()) and all(
                number(field.type) for field in data_members(gdb_type)
            )
        return self.number_classes[gdb_type.name]


def read_fields(address, gdb_type):
    value = gdb.Value(address).cast(gdb_type.pointer()).dereference()
    result = {}
    add_fields(result, value, gdb_type.strip_typedefs(), address)
    return result


def add_fields(result, value, gdb_type, address):
    """A class's fields into result: its bases' first (a derived object's are its too), then
    its own data members; the pointer to its virtual table is none of the program's."""
    for field in gdb_type.fields():
        if field.is_base_class:
            base = field.type.strip_typedefs()
            add_fields(result, value.cast(base), base, address + field.bitpos // 8)
    for field in data_members(gdb_type):
        if field.artificial or field.name.startswith("_vptr"):
            continue
        name = field.name if field.name not in result else f"{gdb_type.name}::{field.name}"
        try:
            result[name] = field_text(value[field.name], field.type, address + field.bitpos // 8)
        except gdb.error as error:
            result[name] = f"<{error}>"


def field_text(value, field_type, address):
    """A field's value as gdb prints it, without addresses, so that two runs print alike;
    a smart pointer says whether it holds an object, and libstdc++'s std::string is read
    from its bytes, whatever the compiler's debug information left of its type."""
    field_type = field_type.strip_typedefs()
    type_name = field_type.name or ""
    if type_name.startswith("std::__cxx11::basic_string<char,"):
        # Read from its bytes: clang leaves the type of its pointer member incomplete.
        return libstdcxx_string(address)
    if SMART_POINTER.match(type_name):
        text = value.format_string(address=True)
        held = "nullptr" if re.search(r"get\(\) = (0x0|nullptr)\b", text) else "an object"
        return re.sub(r"get\(\) = [^,}]*", f"get() = {held}", text, count=1)
    return value.format_string(address=False)


SMART_POINTER = re.compile(r"std::(__1::)?(unique_ptr|shared_ptr)<")
# libstdc++'s std::string: a pointer to its characters, then their number.
STRING_LAYOUT = struct.Struct("=QQ")


def libstdcxx_string(address):
    inferior = gdb.selected_inferior()
    characters, length = STRING_LAYOUT.unpack(bytes(inferior.read_memory(address, STRING_LAYOUT.size)))
    text = bytes(inferior.read_memory(characters, min(length, 200))).decode("utf-8", errors="replace")
    escaped = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n")
    return f'"{escaped}"' + ("..." if length > 200 else "")
