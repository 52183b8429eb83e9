"""One run at a time: the learner's files in a fresh temporary folder, compiled, run under
annotate-run, the step pages read back, the folder removed; and what changed in the
transcript since the previous run."""

import collections
import difflib
import os
import re
import shutil
import signal
import tempfile
import threading
import time

import build
import limits
import stage
import starts

TOOLS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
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


def signal_messages(walls):
    """What each signal that a limit sends says, with the limits of the run's stage."""
    return {
        signal.SIGXCPU: f"The run used more than {walls['cpu']} s of processor time (the program's, or gdb's as "
        "it follows the program), and was stopped: does the program loop forever?",
        signal.SIGXFSZ: f"The program wrote more than {walls['file'] // MIB} MiB, to standard output or to a file, "
        "and was stopped: that is as much as a run may write.",
        signal.SIGKILL: "The program was killed (SIGKILL), perhaps for using more memory than a run may "
        f"({walls['memory'] // MIB} MiB of address space).",
    }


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
    if not any(name.endswith((".cpp", ".cc", ".cxx")) for name in files):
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


def run_message(ran, walls=limits.RUN):
    """Why a run did not end by itself, or None; walls: the limits of its stage."""
    messages = signal_messages(walls)
    if ran["capped"]:
        return f"The run wrote more than {ran['cap'] // MIB} MiB of notes, and was stopped."
    if ran["timed_out"]:
        return (f"The run took longer than {walls['seconds']} s, and was stopped: does the program wait, "
                "or loop forever?")
    errors = ran["stderr"].decode(errors="replace")
    if "took longer than" in errors:
        return (f"The program ran for longer than {TRACE_SECONDS} s under gdb, and was stopped: does it wait, "
                "or loop forever?")
    # A limit that annotate-run names (ulimit -f), or that cut it short where it wrote a file.
    if "(ulimit -f)" in errors or "[Errno 27] File too large" in errors:
        return messages[signal.SIGXFSZ]
    if "BlockingIOError: [Errno 11]" in errors:
        return (f"The program started more processes than a run may ({walls['processes']}), "
                "and was stopped: does it fork without end?")
    status = ran["status"]
    # The processor time of the program, or of gdb as it follows it: a limit that gdb or
    # annotate-run may not live to report.
    if status not in (0, None) and ran["cpu"] >= 0.9 * walls["cpu"]:
        return messages[signal.SIGXCPU]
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
        # The folder of the run going on.
        self.folder = None
        # Kept while the server runs: compiled classes, and annotate-run's helpers.
        self.keep = tempfile.mkdtemp(prefix="annotate-serve.")
        os.chmod(self.keep, 0o755)
        for name in ("objects", "cache"):
            os.mkdir(os.path.join(self.keep, name))
            self._give(os.path.join(self.keep, name))
        self.builder = build.Builder(compiler, walls, os.path.join(self.keep, "objects"),
                                     os.path.join(self.keep, "run"))
        # annotate-run, copied where the user that runs it can read it, wherever the sources are.
        shutil.copytree(TOOLS, os.path.join(self.keep, "tools"),
                        ignore=shutil.ignore_patterns("__pycache__", "*.pyc", "serve"))
        self.annotate_run = os.path.join(self.keep, "tools", "annotate-run")

    def close(self):
        """The server stops: a run going on ends, to its last process, and its folder and the
        kept one go."""
        stage.end_all()
        if self.folder is not None:
            shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.keep, ignore_errors=True)

    def _give(self, path):
        """The folder belongs to the user that builds and runs."""
        if self.walls["user"] is not None:
            os.chown(path, *self.walls["user"])

    def _environment(self, folder):
        return {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": folder,
            "TMPDIR": folder,
            "LANG": "C.UTF-8",
            "XDG_CACHE_HOME": os.path.join(self.keep, "cache"),
        }

    def run(self, body):
        """The result of one run, as data for the page; None when a run is going on."""
        files, stdin, why = check_request(body)
        series = series_of(body)
        if not self.lock.acquire(blocking=False):
            return None
        folder = self.folder = tempfile.mkdtemp(prefix="annotate-serve-run.")
        try:
            return self._run(files, stdin, why, folder, self._series(series))
        finally:
            shutil.rmtree(folder, ignore_errors=True)
            self.folder = None
            self.lock.release()

    def _series(self, series):
        """The series' count and last transcript, its run counted."""
        kept = self.series.pop(series, None) or {"runs": 0, "previous": None}
        self.series[series] = kept
        while len(self.series) > MAX_SERIES:
            self.series.popitem(last=False)
        kept["runs"] += 1
        return kept

    def _run(self, files, stdin, why, folder, series):
        os.chmod(folder, 0o755)
        self._give(folder)
        for name, text in files.items():
            with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
                out.write(text)
        with open(os.path.join(folder, "stdin"), "w", encoding="utf-8") as out:
            out.write(stdin)
        environment = self._environment(folder)
        self.runs += 1
        number = series["runs"]
        result = {"run": number}
        started = time.monotonic()
        built = self.builder.build(files, folder, environment)
        # Where a run's time goes, in milliseconds, for the benchmark to show.
        result["times"] = {"build": round(1000 * (time.monotonic() - started))}
        result["marks"] = built["marks"]
        result["compiler_output"] = built["output"]
        if not built["ok"]:
            errors = sum(mark["severity"] == "error" for mark in built["marks"])
            stage_name = "link" if built.get("linking") else "compile"
            result["summary"] = f"Run {number}: it does not {stage_name} ({errors} error{'s' * (errors != 1)})."
            if built["timed_out"]:
                result["message"] = f"The compiler took longer than {limits.COMPILE['seconds']} s, and was stopped."
            return result
        pages = os.path.join(folder, "pages")
        os.mkdir(pages)
        self._give(pages)
        command = [self.annotate_run, "--pages", pages, "--timeout", str(TRACE_SECONDS), "./" + build.PROGRAM]
        if why:  # clang++ reads the sources as well: the run is given the time that takes
            command.insert(1, "--why")
        cap = 32 * MIB
        walls = limits.RUN_WITH_WHY if why else limits.RUN
        ran = stage.run(command, self.walls, walls, folder, environment, os.path.join(folder, "stdin"), cap)
        ran["cap"] = cap
        result["times"]["annotate-run"] = round(1000 * (time.monotonic() - started)) - result["times"]["build"]
        message = run_message(ran, walls)
        result["stderr"] = shown_errors(ran, message)
        if message:
            result["message"] = message
        self.pages = {}
        result["pages"] = []
        if os.path.isdir(pages):
            for name in sorted(os.listdir(pages)):
                if name.endswith(".html"):
                    with open(os.path.join(pages, name), "rb") as page:
                        self.pages[name] = page.read()
                    result["pages"].append({"section": name[: -len(".html")],
                                            "address": f"steps/{self.runs}/{name}"})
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
