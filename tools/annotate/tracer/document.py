"""The events document (events.md) as it is written: the events in order, the objects,
the source files the events name, and the position in the transcript."""

import bisect
import os
import struct

import gdb  # pylint: disable=import-error

from walks import SYSTEM_DIRECTORIES, TraceError


# An input record's start (native/write_recorder.c): the bytes taken (or given back, when
# negative) and standard output's size at that moment.
TAKEN = struct.Struct("=qQ")


class Document:
    def __init__(self, output_path, input_path=None):
        self.output_path = output_path
        self.input_path = input_path  # the write recorder's log of what the program read
        self.events = []
        self.objects = {}  # uid -> description
        self.source_lines = {}  # file as events name it -> its lines
        self.own_files = {}  # full name -> whether it is one of the program's sources
        self.read = {}  # full name -> its lines
        self.section = None  # index of the running section, None between sections
        self.noted_threads = set()  # gdb's numbers of the started threads that have a statement noted
        self.input_text = None  # what the program read from standard input, once it has

    def offset(self):
        """The position in the transcript: every byte the program wrote is in the file."""
        return os.path.getsize(self.output_path)

    def add(self, event):
        event["section"] = self.section
        thread = gdb.selected_thread()
        if thread is not None and thread.num != 1:  # a thread the program started
            event["thread"] = thread.num
            if event["kind"] == "statement":
                self.noted_threads.add(thread.num)
        event["input_log"] = self.input_logged()
        self.events.append(event)

    def input_logged(self):
        """The size of the input log: the program is stopped, so its records so far are
        the reads that came before the event."""
        try:
            return os.path.getsize(self.input_path)
        except (OSError, TypeError):
            return 0

    def add_input(self):
        """`input` and each event's `read`. An event the tracer stopped for reads the input
        log's size then; a write, from the write log, counts the reads made while the
        output was no longer than where it began: one made later came after its end."""
        data, records = read_input_log(self.input_path)
        if not data:
            for event in self.events:
                event.pop("input_log", None)
            return
        self.input_text = data.decode("utf-8", errors="replace")
        characters = {}
        ends = [end for end, _, _ in records]
        outputs = [output for _, output, _ in records]  # in order, as the output only grows
        for event in self.events:
            if "input_log" in event:
                index = bisect.bisect_right(ends, event.pop("input_log")) - 1
            else:
                index = bisect.bisect_right(outputs, event["start"]) - 1
            read = records[index][2] if index >= 0 else 0
            if read not in characters:
                characters[read] = len(data[:read].decode("utf-8", errors="replace"))
            event["read"] = characters[read]

    def source_name(self, path):
        """A file as events name it, its lines kept for the document's sources."""
        name = os.path.basename(path)
        if name not in self.source_lines:
            self.source_lines[name] = self.read_source(path)
        return name

    def read_source(self, path):
        """A source's lines, read once; the document keeps those of the files events name."""
        if path not in self.read:
            try:
                with open(path, encoding="utf-8", errors="replace") as source:
                    self.read[path] = source.read().split("\n")
            except OSError as error:
                raise TraceError(f"cannot read {path}, a source of the program: {error.strerror}") from error
        return self.read[path]

    def is_own(self, symtab):
        """Whether the file is one of the program's sources, not a system or library header."""
        path = symtab.fullname()
        if path not in self.own_files:
            self.own_files[path] = not path.startswith(SYSTEM_DIRECTORIES) and os.path.exists(path)
        return self.own_files[path]

    def result(self, status, missing=(), warnings=()):
        """The document; missing: the program's own sources that could not be read, whose
        statements are left out; warnings: what else the reader should be told."""
        result = {"sources": self.source_lines, "objects": self.objects, "events": self.events, "status": status}
        if self.input_text is not None:
            result["input"] = self.input_text
        told = [f"{path}: a source of the program that cannot be found; its statements get no notes" for path in missing]
        if told or warnings:
            result["warnings"] = told + list(warnings)
        return result


def read_input_log(path):
    """(the bytes the program took from standard input, in order, [(the log's size after a
    record, standard output's size at it, the number of those bytes taken by then)]). A
    byte given back (ungetc) and taken again is the same byte; a record cut at the end of
    the log is left out."""
    try:
        with open(path, "rb") as log:
            raw = log.read()
    except (OSError, TypeError):
        return b"", []
    data, records = bytearray(), []
    offset, position = 0, 0
    while offset + TAKEN.size <= len(raw):
        count, output = TAKEN.unpack_from(raw, offset)
        end = offset + TAKEN.size + max(count, 0)
        if end > len(raw):
            break
        if count < 0:
            position = max(0, position + count)
        else:
            data[position : position + count] = raw[offset + TAKEN.size : end]
            position += count
        offset = end
        records.append((offset, output, position))
    return bytes(data), records
