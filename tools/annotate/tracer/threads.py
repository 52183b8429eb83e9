"""The statements that start the program's threads. A thread begins in the C++ library,
which moves the arguments it copied into the thread's function's parameters: those births
come before any statement of the thread's own, so they are noted under the statement that
made the thread, noted again in it."""

import gdb  # pylint: disable=import-error

from walks import display_name


class Threads:
    def __init__(self, tracer):
        self.tracer = tracer
        self.making = []  # the statement event of each pthread_create whose thread is not seen yet
        self.starts = {}  # gdb's number of a thread the program started -> the statement that made it
        gdb.events.new_thread.connect(self.new_thread)

    def set_breakpoint(self):
        try:
            self.tracer.stops.library_breakpoint("pthread_create", self.creating)
        except gdb.error:
            pass  # a program without threads

    def creating(self):
        """pthread_create was called: the statement noted last in the calling thread, in the
        running section, makes the thread (std::thread's constructor is the library's), if
        it is the statement that the innermost frame of the program's own code runs."""
        document = self.tracer.document
        thread = gdb.selected_thread().num
        made = next((event for event in reversed(document.events)
                     if event["kind"] in ("statement", "section") and event.get("thread", 1) == thread), None)
        running = self.running_place()
        if (document.section is None or made is None or made["kind"] != "statement"
                or made["section"] != document.section or running is None or made["function"] != running[0]
                or not made["line"] <= running[1] <= made["last_line"]):
            made = None
        self.making.append(made)

    def running_place(self):
        """(function, line) of the innermost frame of a function whose statements are noted."""
        notes = self.tracer.statements
        for frame in self.tracer.stops.cache.outward(gdb.newest_frame()):
            function = frame.function()
            sal = frame.find_sal()
            if function is None or sal.symtab is None or sal.symtab.fullname() not in notes.sources:
                continue
            path = sal.symtab.fullname()
            if not notes.skipped(notes.sources[path], function, friends=path not in notes.section_files):
                return display_name(function.name), notes.line_at(frame, sal.line)
        return None

    def new_thread(self, event):
        if event.inferior_thread.num > 1 and self.making:
            made = self.making.pop(0)
            if made is not None:
                self.starts[event.inferior_thread.num] = made

    def note_start(self):
        """Before an object's birth: in a thread that has no statement noted yet, the statement
        that made it, noted again there."""
        document = self.tracer.document
        thread = gdb.selected_thread()
        if thread is None or thread.num in document.noted_threads:
            return
        made = self.starts.get(thread.num)
        if made is None or document.section is None or made["section"] != document.section:
            return
        event = {key: value for key, value in made.items() if key not in ("thread", "input_log", "pointers")}
        event.update(at=document.offset(), continued=False, thread_start=True)
        if "fields" in made:
            event["fields"] = self.tracer.lifetimes.live_fields()
        document.add(event)
