"""The calls of the program's own functions that reach a live traced object through
`this`, a reference or a pointer parameter: call and return events, with the objects'
fields after the call. A traced class's constructors, destructor and assignment
operators are not among them: their births, deaths and assignments tell them."""

import re

import gdb  # pylint: disable=import-error

from walks import ANONYMOUS, display_name, frame_symbols, member_name, unreadable
from write_stops import with_variables

REFERENCES = (gdb.TYPE_CODE_PTR, gdb.TYPE_CODE_REF, gdb.TYPE_CODE_RVALUE_REF)

# x86-64 instructions (AT&T syntax) that write memory other than their last operand, or
# may leave the function: string and atomic ones, calls, system calls.
WRITES_ELSEWHERE = re.compile(r"^(rep|stos|movs|cmps|scas|xchg|cmpxchg|xadd|lock|call|syscall|int|ud)")
# Instructions whose last operand is only read.
ONLY_READS = re.compile(r"^(cmp|test|bt\b|ucomis|comis|prefetch|nop|j)")
# An operand in memory, with its base register: -0x8(%rbp), 0x4(%rax,%rdx,4).
MEMORY = re.compile(r"\((%\w+)?")


def changes_nothing(block, frame):
    """Whether the function calls nothing and stores only into its own frame (a getter
    at -O0): a call of it can change no object and write nothing, so it returns as it
    was called, and its return is noted with its call, without a stop of its own. Told
    from its x86-64 code; on other machines every function gets its return stop."""
    architecture = frame.architecture()
    if architecture.name() != "i386:x86-64":
        return False
    for instruction in architecture.disassemble(block.start, block.end - 1):
        text = instruction["asm"].split("#")[0].split("<")[0].strip()
        mnemonic, _, operands = text.partition(" ")
        if WRITES_ELSEWHERE.match(mnemonic) or "*" in operands:
            return False  # an indirect jump or call leaves the function
        if mnemonic.startswith("j") and not jumps_within(operands, block):
            return False  # a tail call
        last = split_operands(operands)[-1]
        if ":" in last or (MEMORY.search(last) and not ONLY_READS.match(mnemonic)
                           and MEMORY.search(last).group(1) not in ("%rbp", "%rsp")):
            return False  # a store through a pointer, `this` among them
    return True


def split_operands(operands):
    """The operands of an instruction, split at the commas outside parentheses."""
    parts, depth, current = [], 0, ""
    for character in operands:
        depth += {"(": 1, ")": -1}.get(character, 0)
        if character == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += character
    return parts + [current.strip()]


def jumps_within(operands, block):
    """Whether a direct jump lands inside the block."""
    target = re.match(r"\s*0x([0-9a-f]+)", operands)
    return target is not None and block.start <= int(target.group(1), 16) < block.end


class Calls:
    def __init__(self, tracer):
        self.tracer = tracer
        self.watched = set()  # entry addresses of the functions considered

    def special_member(self, function):
        """A traced class's constructor, destructor or assignment operator."""
        name = function.name.split("(")[0]
        owner, _, member = name.rpartition("::")
        if owner not in self.tracer.naming.classes:
            return False
        short = member_name(owner)
        return member in (short, "~" + short, "operator=")

    def reaches_traced(self, function):
        """Whether a parameter (`this` included) is a pointer or a reference to a traced class."""
        for field in function.type.fields():
            field_type = field.type.strip_typedefs()
            if field_type.code in REFERENCES and self.tracer.naming.traced_class(field_type.target()):
                return True
        return False

    def consider(self, block):
        """Watches the calls of the function of that block, if they can reach a traced object
        and the run is stepped through."""
        if block.start in self.watched or not self.tracer.steps:
            return
        self.watched.add(block.start)
        function = block.function
        if function.type is None or self.special_member(function) or not self.reaches_traced(function):
            return
        # After the prologue, where the parameters are in their places: the end of the
        # line-table row the function begins with.
        first = gdb.find_pc_line(block.start)
        entry = first.last + 1 if first.last is not None and block.start < first.last + 1 < block.end else block.start
        at_once = changes_nothing(block, gdb.newest_frame())
        self.tracer.stops.breakpoint(f"*{entry}", lambda: self.entered(gdb.newest_frame(), at_once))

    def objects(self, frame):
        """The uids of the live traced objects that `this` and the parameters reach, `this` first."""
        lifetimes = self.tracer.lifetimes
        found = []
        for symbol in frame_symbols(frame):
            if not symbol.is_argument:
                continue
            symbol_type = symbol.type.strip_typedefs()
            if symbol_type.code not in REFERENCES or not self.tracer.naming.traced_class(symbol_type.target()):
                continue
            try:
                value = symbol.value(frame)
                if symbol_type.code != gdb.TYPE_CODE_PTR and unreadable(value):
                    continue
                address = int(value) if symbol_type.code == gdb.TYPE_CODE_PTR else int(value.address)
            except gdb.error:
                continue
            uid = lifetimes.find(address, symbol_type.target().strip_typedefs().name)
            if uid is not None and uid not in found:
                found.append(uid)
        return found

    def entered(self, frame, at_once):
        """A call that reaches traced objects; at_once: a call that changes nothing, whose
        return is noted now."""
        tracer = self.tracer
        uids = self.objects(frame)
        if not uids:
            return
        document = tracer.document
        function = display_name(frame.function().name).replace(ANONYMOUS, "")
        frames = tracer.callpath.of_frame(frame)
        start = document.offset()
        call = {"kind": "call", "at": start, "function": function, "start": start, "objects": uids, "frames": frames}
        if tracer.pages:  # the called function's variables as it begins, for the step pages
            with_variables(call, tracer.write_stops.frames_variables(frame, innermost_only=True))
        document.add(call)

        def returned(unwound=False):
            tracer.writes.end_write()
            event = {"kind": "return", "at": document.offset(), "function": function, "objects": uids,
                     "fields": {str(uid): tracer.lifetimes.fields_of(uid) for uid in uids}, "frames": frames}
            if unwound:
                event["unwound"] = True
            document.add(event)

        if at_once:
            returned()
        else:
            tracer.returns.when_returned(frame, returned, lambda: returned(unwound=True))
