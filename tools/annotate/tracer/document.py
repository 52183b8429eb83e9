"""The events document (events.md) as it is written: the events in order, the objects,
the source files the events name, and the position in the transcript."""

import os

from walks import SYSTEM_DIRECTORIES, TraceError


class Document:
    def __init__(self, output_path):
        self.output_path = output_path
        self.events = []
        self.objects = {}  # uid -> description
        self.source_lines = {}  # file as events name it -> its lines
        self.own_files = {}  # full name -> whether it is one of the program's sources
        self.read = {}  # full name -> its lines
        self.section = None  # index of the running section, None between sections

    def offset(self):
        """The position in the transcript: every byte the program wrote is in the file."""
        return os.path.getsize(self.output_path)

    def add(self, event):
        event["section"] = self.section
        self.events.append(event)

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
        told = [f"{path}: a source of the program that cannot be found; its statements get no notes" for path in missing]
        if told or warnings:
            result["warnings"] = told + list(warnings)
        return result
