"""The walks over gdb's frames, blocks, symbols and types that every part of the
tracer makes, written once, and the names a reader gives functions."""

import re

import gdb  # pylint: disable=import-error

ANONYMOUS = "(anonymous namespace)::"
# Where the system's and the libraries' headers are: no class or statement there is the program's.
SYSTEM_DIRECTORIES = ("/usr/include/", "/usr/lib/", "/usr/local/include/", "/usr/local/lib/", "/usr/share/")
DEBUG_BUILD = "annotate-run needs a Debug build (-O0 -g)"
# What the tool says of a build with -O1 or more: the build a learner most often mistakes for one.
OPTIMISED_BUILD = f"{DEBUG_BUILD}, not an optimised one such as CMake's RelWithDebInfo (-O2 -g)"


class TraceError(Exception):
    """The program cannot be traced; the message says why."""


def plain_name(function_name):
    """'(anonymous namespace)::testSign()' -> 'testSign'; a parameter's type in an anonymous
    namespace ('show((anonymous namespace)::Box const&)') is no part of the name."""
    without_parameters = function_name.replace(ANONYMOUS, "").split("(")[0]
    return without_parameters.split("::")[-1]


def display_name(function_name):
    """The function as a reader names it: without the anonymous namespace, and without its
    parameters but for an operator's, which tell prefix ++ from postfix."""
    name = function_name.replace(ANONYMOUS, "")
    if "operator" not in name:
        name = name.split("(")[0]
    return name


# A lambda's call operator, as gdb names it: clang's main::$_0::operator()(int) const,
# gcc's main()::<lambda(int)>::operator()(int) const, or (gdb 13 with gcc's debug
# information) a bare operator()(int) const, which no other function can be.
LAMBDA_CALL = re.compile(r"(\$_\d+::|<lambda\b[^>]*>::|^)operator\(\)\(")


def is_lambda_call(function_name):
    return LAMBDA_CALL.search(function_name.replace(ANONYMOUS, "")) is not None


# A class, in gdb's types: a union with a constructor or a destructor is one too.
CLASS_CODES = (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION)

# The namespaces of the C++ library's own functions: no program may add functions to them.
LIBRARY_NAMESPACES = ("std::", "__gnu_cxx::", "__cxxabiv1::", "__gnu_debug::")


def is_library_function(function_name):
    """Whether the function is the C++ library's (std::swap, std::vector<Box>::push_back),
    wherever its headers are: a compiler of one's own may keep them outside /usr."""
    return function_name.replace(ANONYMOUS, "").startswith(LIBRARY_NAMESPACES)


def member_name(class_name):
    """The name its constructors have: 'ns::Holder<int>' -> 'Holder'."""
    return class_name.split("<")[0].split("::")[-1]


def function_block(block):
    """The block of the function that holds the block (a nested scope's), or None for code
    without debug information."""
    while block is not None and block.function is None:
        block = block.superblock
    return block


def block_at(pc):
    """The function block of the code at pc, or None."""
    return function_block(gdb.block_for_pc(pc))


def frame_symbols(frame):
    """The variables and parameters in scope at the frame's pc, innermost scope first."""
    try:
        block = frame.block()
    except RuntimeError:  # a frame without debug information
        return
    while block is not None:
        for symbol in block:
            if symbol.is_variable or symbol.is_argument:
                yield symbol
        if block.function is not None:
            return
        block = block.superblock


def data_members(gdb_type):
    """A class's own non-static data members with a name: its bases' are traced with the
    base, and a static member is no object's."""
    return [
        field
        for field in gdb_type.fields()
        if not field.is_base_class and hasattr(field, "bitpos") and field.name
    ]


def is_vector(gdb_type):
    return re.match(r"std::(__1::)?vector<", gdb_type.name or "") is not None


def unreadable(value):
    """Whether gdb cannot give the value's address here: a variable optimised out at this pc
    (clang describes a by-value parameter with a location list that an outer frame's pc can
    be outside of), or one that lives in registers only."""
    try:
        return value.is_optimized_out or value.address is None
    except gdb.error:
        return True


def this_address(frame):
    """The address of the object a member function runs on. At -O0 `this` is always there;
    an optimiser may leave it out, or the function inlined into another."""
    try:
        return int(frame.read_var("this"))
    except (ValueError, gdb.error) as error:
        sal = frame.find_sal()
        own = sal.symtab is not None and not sal.symtab.fullname().startswith(SYSTEM_DIRECTORIES)
        raise TraceError(f"{sal.symtab.filename if own else 'the program'} is optimised: {OPTIMISED_BUILD}") from error


def stack_pointer(frame):
    return int(frame.read_register("sp"))
