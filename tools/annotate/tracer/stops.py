"""gdb's stops: breakpoints that call back and let the program go on, the returns of
calls, and what one stop learns about its frames.

Every breakpoint returns False from stop(): the program never halts, gdb only
calls back. A callback that fails stops the program instead, and the failure
is the tool's, reported with its traceback.
"""

import os
import re
import traceback

import gdb  # pylint: disable=import-error

from walks import TraceError, stack_pointer


def is_libc(path):
    return path is not None and re.match(r"libc([.-]|$)", os.path.basename(path)) is not None


class StopCache:
    """What holds only while the program stands still: each frame's caller and its depth
    below main, by frame level (counted from the newest frame). Cleared when the program
    goes on: on gdb.events.cont, and at each breakpoint's callback, since gdb resumes from
    a stop() that returns False without that event. Besides, the running section's frame
    and its depth, which hold until the section ends: a walk outward stops there too."""

    def __init__(self):
        self.depths = {}  # frame level -> its depth below main
        self.callers = {}  # frame level -> the frame that called it, or None
        # (frame, depth) of the running section's function. A gdb.Frame compares by its
        # frame's id (its function and where its frame begins), which no other live frame has.
        self.anchor = None
        gdb.events.cont.connect(lambda _event: self.clear())

    def clear(self):
        self.depths.clear()
        self.callers.clear()

    def outward(self, frame):
        """The frame, its caller, theirs and so on: each caller asked of gdb once a stop,
        however many parts of the tracer walk the stack."""
        while frame is not None:
            yield frame
            level = frame.level()
            if level not in self.callers:
                self.callers[level] = frame.older()
            frame = self.callers[level]

    def depth(self, frame):
        """Frames between this one and main. The walk outward stops at a frame whose depth
        is known, so that each frame of a stop is unwound once."""
        walked = []  # levels from the frame outward, to main or to a known depth
        depth_beyond = 0
        for outer in self.outward(frame):
            level = outer.level()
            if level not in self.depths and self.anchor is not None and outer == self.anchor[0]:
                self.depths[level] = self.anchor[1]
            if level in self.depths:
                depth_beyond = self.depths[level]
                break
            function = outer.function()
            if function is not None and function.name == "main":
                self.depths[level] = 0
                break
            walked.append(level)
        for steps, level in enumerate(reversed(walked), start=1):
            self.depths[level] = depth_beyond + steps
        return self.depths[frame.level()]

    def frame_key(self, frame):
        """A frame told apart by its function and its depth below main, stable across stops."""
        return (frame.function().name, self.depth(frame))


class Stops:
    """Makes the tracer's breakpoints; before each callback, the cache is cleared and the
    hooks run (a write that ended is an event before the next one)."""

    def __init__(self):
        self.cache = StopCache()
        self.failure = None  # the traceback of a callback that failed, or a TraceError's message
        self.refused = False  # whether failure is a TraceError's message
        self.before_each = []  # callables run before every callback
        # The statement breakpoint hit last, disabled until the next stop (see rest), and the
        # breakpoint at its function's entry that stands guard meanwhile.
        self.resting = None
        self.guard = None
        self.guards = {}  # a function's entry pc -> its guard
        self.threaded = False  # once the program starts a thread, no breakpoint rests
        gdb.events.new_thread.connect(self.new_thread)

    def breakpoint(self, spec, callback):
        return CallbackBreakpoint(self, spec, callback)

    def rest(self, breakpoint, entry):
        """A statement's breakpoint was hit: it is disabled until the next stop, so that the
        program goes on without stepping over it (half the cost of each stop in a loop).
        Its caller rests it only where no older call of its function runs (a return into
        one would run the statement again with no stop between). Until another stop, the
        statement can then only run again in the same call, where its note would be the
        one just made, or in a new call of its function, which the guard at the function's
        entry (entry, its first pc) stops at."""
        if self.threaded:
            return  # another thread may run the statement meanwhile, in a call already made
        if not breakpoint.is_valid():
            return  # deleted by its own callback (its section ended)
        if self.guard is None or self.guard.entry != entry:
            if self.guard is not None and self.guard.is_valid():
                self.guard.enabled = False
            if entry not in self.guards:
                self.guards[entry] = GuardBreakpoint(self, entry)
            self.guard = self.guards[entry]
            self.guard.enabled = True
        breakpoint.enabled = False
        self.resting = breakpoint

    def wake(self):
        """Any stop: the statement that rests may run again before the next one."""
        resting, self.resting = self.resting, None
        if resting is not None and resting.is_valid():
            resting.enabled = True

    def new_thread(self, event):
        if event.inferior_thread.num > 1:  # the first is the program's main thread
            self.threaded = True
            self.wake()

    def library_breakpoint(self, name, callback):
        """A breakpoint on the C library's function of that name only: not on a learner's
        method or function of the same name, nor on the C++ library's (ostream::write)."""
        breakpoint = self.breakpoint(f"-qualified {name}", callback)
        in_libc = {location.address for location in breakpoint.locations if is_libc(gdb.solib_name(location.address))}
        if in_libc:  # else a static program: its one definition is the library's
            for location in breakpoint.locations:
                location.enabled = location.address in in_libc
        return breakpoint


class CallbackBreakpoint(gdb.Breakpoint):
    """A breakpoint that calls back and lets the program go on; a failing callback stops it."""

    def __init__(self, stops, spec, callback):
        super().__init__(spec, internal=True)
        self.stops = stops
        self.callback = callback

    def stop(self):
        if self.stops.failure is not None:
            return True
        try:
            self.stops.wake()
            self.stops.cache.clear()  # the program ran since the last stop
            for hook in self.stops.before_each:
                hook()
            self.callback()
        except TraceError as error:  # the program cannot be traced, and the message says why
            self.stops.failure = str(error)
            self.stops.refused = True
            return True
        except Exception:  # pylint: disable=broad-except  (any failure is the tool's)
            self.stops.failure = traceback.format_exc()
            return True
        return False


class GuardBreakpoint(gdb.Breakpoint):
    """At the entry of a function one of whose statements rests: a new call wakes it."""

    def __init__(self, stops, entry):
        super().__init__(f"*{entry}", internal=True)
        self.stops = stops
        self.entry = entry

    def stop(self):
        if self.stops.failure is not None:
            return True
        self.stops.wake()
        self.stops.cache.clear()
        self.enabled = False
        if self.stops.guard is self:
            self.stops.guard = None
        return False


class Returns:
    """Calls back when a call returns to its caller. One breakpoint per return address,
    kept for the whole run, and the waiting calls told apart by the caller's stack
    pointer: the number of breakpoints stays that of the program's call sites, however
    many calls it makes."""

    def __init__(self, stops):
        self.stops = stops
        self.breakpoints = {}  # return pc -> its breakpoint
        self.waiting = {}  # (return pc, caller's stack pointer) -> callbacks, last pushed first
        self.pending_pcs = {}  # return pc -> how many callbacks wait there

    def when_returned(self, frame, callback, unwound=None):
        """callback when the frame's call returns; unwound, if given, when an exception
        leaves it instead."""
        caller = frame.older()
        pc = caller.pc()
        if pc not in self.breakpoints:
            self.breakpoints[pc] = self.stops.breakpoint(f"*{pc}", lambda pc=pc: self.reach(pc))
        self.waiting.setdefault((pc, stack_pointer(caller)), []).append((callback, unwound))
        self.pending_pcs[pc] = self.pending_pcs.get(pc, 0) + 1

    def reach(self, pc, frame=None):
        """The calls that returned to the newest frame (frame, when given) at pc, if any; a
        pc that no call waits for costs no look at the stack."""
        if not self.pending_pcs.get(pc):
            return
        callbacks = self.waiting.pop((pc, stack_pointer(frame or gdb.newest_frame())), [])
        self.forget(pc, len(callbacks))
        for callback, _ in reversed(callbacks):
            callback()

    def forget(self, pc, count):
        self.pending_pcs[pc] -= count

    def drop_idle(self, start, end):
        """Deletes the return breakpoints in [start, end) that no call waits for: code that
        will not run again soon (a section's function, once its section is over)."""
        for pc in [pc for pc in self.breakpoints if start <= pc < end and not self.pending_pcs.get(pc)]:
            self.breakpoints.pop(pc).delete()
            self.pending_pcs.pop(pc, None)

    def unwound_to(self, frame):
        """A catch in the frame took an exception: every call waited for from it or from a
        frame deeper in the stack (at a lower stack pointer) was left by the exception."""
        top = stack_pointer(frame)
        gone = sorted((key for key in self.waiting if key[1] <= top), key=lambda key: key[1])
        for key in gone:  # innermost first, as they would have returned
            callbacks = self.waiting.pop(key)
            self.forget(key[0], len(callbacks))
            for _, unwound in reversed(callbacks):
                if unwound is not None:
                    unwound()
