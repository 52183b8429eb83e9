"""One run at a time: the learner's files compiled and run under annotate-run, each stage
inside its walls, the step pages handed back as data; and what changed in the transcript
since the previous run."""

import collections
import difflib
import os
import re
import signal
import threading
import time

import build
import limits
import sandbox
import stage
import starts

# What a learner may send: a few source files of a few hundred kilobytes.
FILE_NAME = starts.FILE_NAME
MAX_FILES = 16
MAX_BYTES = 512 * 1024
MAX_STDIN = 64 * 1024
# Each page (a browser's tab) numbers its runs and compares their transcripts on its own,
# from its starting point on: it sends an id of its own, new with each starting point.
SERIES = re.compile(r"^[A-Za-z0-9_-]{1,64}$")
MAX_SERIES = 64
# annotate-run's own limit on the program's run under gdb, short of the stage's, so that it
# stops the program itself and writes what it saw until then.
TRACE_SECONDS = limits.RUN["seconds"] - 3
MIB = limits.MIB
# What annotate-run adds to its failures where the address space is limited: true of every
# run here, and a limit the learner cannot raise.
MEMORY_NOTE = re.compile(r"memory is limited to \d+ MiB \(ulimit -v or -d\), and gdb may need more than that: "
                         r"raise the limit and run it again\. ")

def signal_messages(stage_limits):
    """What each signal that a limit sends says, with the limits of the run's stage. A
    process's own processor time past its limit is past the run's too."""
    return {
        signal.SIGXCPU: limit_message("cpu", stage_limits),
        signal.SIGXFSZ: f"The program wrote more than {stage_limits['file'] // MIB} MiB to one file or to standard "
        "output, and was stopped: that is as much as a run may write to one.",
        signal.SIGKILL: "The program was killed (SIGKILL).",
    }


def limit_message(limit, stage_limits):
    """What to say of the limit, summed over all the run's processes, that stopped it."""
    return {
        "cpu": f"The run used more than {stage_limits['cpu']} s of processor time in all (the program's, and gdb's "
        "as it follows the program), and was stopped: does the program loop forever, or keep many processes busy?",
        "memory": f"The run's processes used more than {stage_limits['memory'] // MIB} MiB of memory in all, and "
        "were stopped.",
        "processes": f"The program started more processes than a run may ({stage_limits['processes']}), "
        "and was stopped: does it fork without end?",
    }[limit]


DISK_MESSAGE = (f"The run wrote more than a run may write in all ({sandbox.DISK // MIB} MiB, in its folder and "
                "its temporary folders), and was stopped.")


class Invalid(Exception):
    """The request is not a program this server runs."""


def check_request(body):
    """The files (name: text), standard input and whether to explain each step (annotate-run
    --why) of a run request, checked."""
    if not isinstance(body, dict) or not isinstance(body.get("files"), dict):
        raise Invalid("the request names no files")
    files, stdin, why = body["files"], body.get("stdin", ""), body.get("why", False)
    if not files or len(files) > MAX_FILES:
        raise Invalid(f"a run takes 1 to {MAX_FILES} files")
    if not isinstance(stdin, str) or len(stdin.encode()) > MAX_STDIN:
        raise Invalid(f"standard input is text of at most {MAX_STDIN // 1024} KB")
    if not isinstance(why, bool):
        raise Invalid("why is true or false")
    total = 0
    for name, text in files.items():
        if not isinstance(name, str) or not FILE_NAME.match(name) or name == build.PROGRAM:
            raise Invalid(f"{name!r} is not a file name a run takes (letters, digits, spaces, _ . + -, "
                          "not starting with . or -, ending .cpp or .h)")
        if not isinstance(text, str):
            raise Invalid(f"{name} is not text")
        total += len(text.encode())
    if total > MAX_BYTES:
        raise Invalid(f"the files are larger than {MAX_BYTES // 1024} KB")
    if not any(name.endswith(build.SOURCES) for name in files):
        raise Invalid("there is no .cpp file to compile")
    return files, stdin, why


def series_of(body):
    """The id of the page's series of runs ("" for a request that names none)."""
    series = body.get("series", "")
    if not isinstance(series, str) or (series and not SERIES.match(series)):
        raise Invalid("series is up to 64 letters, digits, _ or -")
    return series


def transcript(notes):
    """The program's transcript: annotate-run's output without its notes (its '#' lines)."""
    lines = notes.decode(errors="replace").splitlines(keepends=True)
    return "".join(line for line in lines if not line.startswith("#"))


def diff_lines(before, after):
    """Each line of both transcripts, in order: kind same, removed or added, and its text."""
    old, new = before.splitlines(), after.splitlines()
    lines = []
    for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, old, new, autojunk=False).get_opcodes():
        if tag == "equal":
            lines += [{"kind": "same", "text": text} for text in old[i1:i2]]
            continue
        lines += [{"kind": "removed", "text": text} for text in old[i1:i2]]
        lines += [{"kind": "added", "text": text} for text in new[j1:j2]]
    return lines


def build_message(stopped):
    """What to say of the limit that stopped the compiler and the linker."""
    compile_limits = limits.COMPILE
    return {
        "seconds": f"The compiler took longer than {compile_limits['seconds']} s, and was stopped.",
        "cpu": f"The compiler used more than {compile_limits['cpu']} s of processor time in all, and was stopped.",
        "memory": f"The compiler used more than {compile_limits['memory'] // MIB} MiB of memory in all, "
                  "and was stopped.",
        "processes": f"The build started more processes than it may ({compile_limits['processes']}), "
                     "and was stopped.",
        "output": "The compiler wrote more than a build may, and was stopped.",
    }[stopped]


def run_message(ran, stage_limits=limits.RUN):
    """Why a run did not end by itself, or None; stage_limits: those of its stage."""
    messages = signal_messages(stage_limits)
    if ran["stopped"] == "output":
        return f"The run wrote more than {ran['cap'] // MIB} MiB of notes, and was stopped."
    if ran["stopped"] == "seconds":
        return (f"The run took longer than {stage_limits['seconds']} s, and was stopped: does the program wait, "
                "or loop forever?")
    if ran["stopped"] is not None:
        return limit_message(ran["stopped"], stage_limits)
    errors = ran["stderr"].decode(errors="replace")
    if "took longer than" in errors:
        return (f"The program ran for longer than {TRACE_SECONDS} s under gdb, and was stopped: does it wait, "
                "or loop forever?")
    # A limit that annotate-run names (ulimit -f), or that cut it short where it wrote a file.
    if "(ulimit -f)" in errors or "[Errno 27] File too large" in errors:
        return messages[signal.SIGXFSZ]
    if "No space left on device" in errors:
        return DISK_MESSAGE
    if "BlockingIOError: [Errno 11]" in errors or "Resource temporarily unavailable" in errors:
        return limit_message("processes", stage_limits)
    status = ran["status"]
    # The processor time of the program, or of gdb as it follows it: a limit that gdb or
    # annotate-run may not live to report.
    if status not in (0, None) and ran["cpu"] >= 0.9 * stage_limits["cpu"]:
        return limit_message("cpu", stage_limits)
    if status is not None and 128 < status < 128 + 65 and status != build.TOOL_FAILED:
        number = status - 128
        if number in messages:
            return messages[number]
        return f"The program was ended by {signal.Signals(number).name}."
    if status == build.TOOL_FAILED:
        return "annotate-run could not trace the program:\n" + MEMORY_NOTE.sub("", errors).strip()
    return None


# What gdb writes as it starts a program, which annotate-run passes on when the program is
# stopped under it: the first stop, the line it stopped on, the breakpoints it could not set.
GDB_NOISE = re.compile(r"^(?:annotate-run: .*|Temporary breakpoint -?\d+, .*|\d+\t.*|Function \".*\" not defined\.|"
                       r"Program (?:terminated|received) with signal .*|\s*)$")


def shown_errors(ran, message):
    """The run's standard error as the page shows it: the program's, and annotate-run's and
    gdb's words only where no message already says why the run stopped."""
    text = MEMORY_NOTE.sub("", ran["stderr"][:64 * 1024].decode(errors="replace"))
    if message:
        text = "".join(line for line in text.splitlines(keepends=True) if not GDB_NOISE.match(line.rstrip("\n")))
    return text


class Session:
    def __init__(self, compiler, walls):
        self.walls = walls
        self.lock = threading.Lock()
        # Every run of the server, which names its step pages' address; and each series' own
        # count and last transcript, the last MAX_SERIES series kept.
        self.runs = 0
        self.series = collections.OrderedDict()
        self.pages = {}
        self.builder = build.Builder(compiler, walls, walls.objects)

    def close(self):
        """The server stops: a run going on ends, to its last process."""
        stage.end_all()

    def _environment(self):
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "XDG_CACHE_HOME": self.walls.helpers(),
        }

    def run(self, body):
        """The result of one run, as data for the page; None when a run is going on."""
        files, stdin, why = check_request(body)
        series = series_of(body)
        if self.walls.refused is not None:
            return {"summary": "Not run.", "message": self.walls.refused, "marks": [], "pages": []}
        if not self.lock.acquire(blocking=False):
            return None
        try:
            return self._run(files, stdin, why, self._series(series))
        finally:
            self.lock.release()

    def _series(self, series):
        """The series' count and last transcript, its run counted."""
        kept = self.series.pop(series, None) or {"runs": 0, "previous": None}
        self.series[series] = kept
        while len(self.series) > MAX_SERIES:
            self.series.popitem(last=False)
        kept["runs"] += 1
        return kept

    def _run(self, files, stdin, why, series):
        environment = self._environment()
        self.runs += 1
        number = series["runs"]
        result = {"run": number}
        started = time.monotonic()
        built = self.builder.build(files, environment)
        # Where a run's time goes, in milliseconds, for the benchmark to show.
        result["times"] = {"build": round(1000 * (time.monotonic() - started))}
        result["marks"] = built["marks"]
        result["compiler_output"] = built["output"]
        if not built["ok"]:
            errors = sum(mark["severity"] == "error" for mark in built["marks"])
            stage_name = "link" if built.get("linking") else "compile"
            if built["stopped"]:
                result["summary"] = f"Run {number}: the compiler was stopped."
                result["message"] = build_message(built["stopped"])
            else:
                result["summary"] = f"Run {number}: it does not {stage_name} ({errors} error{'s' * (errors != 1)})."
            return result
        command = [self.walls.tool("annotate-run"), "--pages", "pages", "--timeout", str(TRACE_SECONDS),
                   "./" + build.PROGRAM]
        if why:  # clang++ reads the sources as well: the run is given the time that takes
            command.insert(1, "--why")
        cap = 32 * MIB
        walls = limits.RUN_WITH_WHY if why else limits.RUN
        inputs = [(name, text.encode(), 0o644) for name, text in files.items()]
        inputs.append((build.PROGRAM, built["program"], 0o755))
        ran = stage.run(command, self.walls, walls, environment, files=inputs, keep=["pages/*.html"],
                        stdin=stdin.encode(), cap=cap)
        ran["cap"] = cap
        result["times"]["annotate-run"] = round(1000 * (time.monotonic() - started)) - result["times"]["build"]
        message = run_message(ran, walls)
        # The program's standard error, and annotate-run's own words.
        result["stderr"] = shown_errors(ran, message)
        if message:
            result["message"] = message
        self.pages = {}
        result["pages"] = []
        for path, page in sorted(ran["files"].items()):
            name = path[len("pages/"):]
            self.pages[name] = page
            result["pages"].append({"section": name[: -len(".html")], "address": f"steps/{self.runs}/{name}"})
        # Only a run that was traced to its end has a transcript to compare.
        if result["pages"]:
            text = transcript(ran["stdout"])
            result["diff"] = None if series["previous"] is None else diff_lines(series["previous"], text)
            series["previous"] = text
        status = ran["status"]
        result["summary"] = f"Run {number}: " + (
            "stopped." if message else f"the program ended with status {status}."
        )
        return result

    def page(self, run, name):
        return self.pages.get(name) if run == self.runs else None
