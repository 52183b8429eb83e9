"""annotate-run: a program's transcript with a note before each statement it runs
and after each birth, death and assignment of its objects, from a run under gdb."""

import argparse
import ctypes
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile

import descendants
import limits
import native
import program_file
# The charts, the pages and the whys are imported where a run asks for them: a plain run
# starts some 40 ms sooner without them.
from report import notes

HERE = os.path.dirname(os.path.abspath(__file__))


def guide_path():
    """The guide whose sections the step pages link to: in the sources, two folders up;
    in an installation, where the file guide-location beside this one says."""
    location = os.path.join(HERE, "guide-location")
    if os.path.exists(location):
        with open(location, encoding="utf-8") as installed:
            return os.path.normpath(os.path.join(HERE, installed.read().strip()))
    return os.path.normpath(os.path.join(HERE, os.pardir, os.pardir, "docs", "reading-the-transcript.md"))


# The tool's own failure, told apart from any status the program returns.
TOOL_FAILED = 125
# A file by these names is C++ source, which must be built before it can run.
SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".c++", ".C")


def version():
    """The project's version: in an installation, from the file version beside this one;
    in the sources, from the project() of the CMakeLists.txt two folders up."""
    installed = os.path.join(HERE, "version")
    if os.path.exists(installed):
        with open(installed, encoding="utf-8") as written:
            return written.read().strip()
    try:
        with open(os.path.join(HERE, os.pardir, os.pardir, "CMakeLists.txt"), encoding="utf-8") as lists:
            found = re.search(r"project\([^)]*\bVERSION\s+([0-9][0-9.]*)", lists.read())
    except OSError:
        found = None
    return found.group(1) if found else "unknown"
# The signals that stop a run: gdb and the program are stopped and the run's files removed.
STOPPING_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGTERM)
# From <sys/prctl.h>: the signal a process gets when its parent ends.
PR_SET_PDEATHSIG = 1
# How long gdb, interrupted on a --timeout, has to write the document of the run so far.
INTERRUPTED_SECONDS = 10

USAGE_EPILOG = """\
PROGRAM is a Debug build (-O0 -g) of any C++ program. It runs once, under
gdb, never outside it. The demonstrations (rational-demo, friend-demo) are
noted by sections, one per check or demonstration that runs; any other program
is one section, main, unless --section names the functions whose runs are its
sections. ARGS and standard input go to it unchanged, without a shell, and
it gets PROGRAM as typed as its argv[0]. The classes traced are those named
with --class, or else every class of the program's own sources that declares
a constructor or a destructor.

Standard output gets its transcript with notes, each a line starting with '#':
the statement about to run (file:line and its text, all its lines), '#N born'
after each construction (with 'copy of #M' or 'moved from #M' and the variable
the object is, where gdb can tell), '#N = #M (copy assignment)' or '(move
assignment)', '#N dies' after each destruction; in a program with threads,
'# -- in thread N --' before the notes of a thread other than the last one's
(a thread's parameters, which the C++ library makes, under the statement that
started it, '(this thread's start)').
Objects are numbered in order of birth, from 1 in each run of a section.
Removing the lines that start with '#' leaves the program's transcript byte
for byte. The notes come out when the program has ended: give it its input
on standard input (rational-demo's testStream reads four integers).

--why adds a line '#   why: ...' under each note that the compiler's
decisions explain, from clang++'s AST of the program's own sources (clang++
on PATH, or --clang); without it, or when the sources cannot be parsed, the
run goes on without them and says so once on standard error.

--pages DIR writes DIR/<section>.html for each section that ran: one file
each, with nothing to fetch, to step through the run event by event in a
browser (the README says how; docs/contributing.md, which of the page's
elements tests rely on).

On its first run the tool builds two small helpers with a C compiler ($CC,
or else cc, gcc or clang) into $XDG_CACHE_HOME/annotate-run (by default
~/.cache/annotate-run): one starts the program, the other is preloaded into
it and records each write to standard output.

Exit status: the program's (128 + N for a signal N), or 125 when the tool
itself fails, with the reason on standard error (on a --timeout, standard
output still gets what the program wrote until then, with the notes). SIGHUP,
SIGINT and SIGTERM stop the tool at any point, gdb and the program or --why's
clang++ with it, and remove its temporary files; the status is then 128 + N.
Whatever the program forked is stopped when the run ends, however it ends.
"""


class ToolError(Exception):
    pass


class TimedOut(Exception):
    """The run took longer than --timeout; gdb and the program are stopped (interrupted,
    so that the tracer could write its document of the run so far, or else killed)."""


class Interrupted(Exception):
    """SIGHUP, SIGINT or SIGTERM came: the run is stopped and its files removed."""

    def __init__(self, number):
        super().__init__(number)
        self.number = number


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="annotate-run",
        usage="annotate-run [OPTION]... [--class NAME]... PROGRAM [ARGS...]",
        description=__doc__,
        epilog=USAGE_EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument(
        "--class",
        dest="classes",
        metavar="NAME",
        action="append",
        default=[],
        help="trace the class NAME (again for more); by default every class of the program's own sources "
        "that declares a constructor or a destructor",
    )
    parser.add_argument(
        "--section",
        dest="sections",
        metavar="NAME",
        action="append",
        help="note each run of the function NAME as a section of its own (again for more); by default the "
        "demonstrations' checks, or else main",
    )
    parser.add_argument("--charts", metavar="DIR", help="also write one SVG per section that ran into DIR")
    parser.add_argument(
        "--pages", metavar="DIR", help="also write one HTML page per section that ran into DIR, to step through"
    )
    parser.add_argument(
        "--guide-link",
        metavar="ADDRESS",
        help="the address the pages use for the guide (default: its path in this source tree, from DIR)",
    )
    parser.add_argument(
        "--events", metavar="FILE", help="also write the tracer's events to FILE (see tools/annotate/events.md)"
    )
    parser.add_argument(
        "--fields", action="store_true", help="add the objects' fields to the notes of births, deaths and assignments"
    )
    parser.add_argument(
        "--why",
        action="store_true",
        help="add a line under each note with the compiler's reason for it, from clang++'s AST of the sources",
    )
    parser.add_argument("--clang", default="clang++", help="the clang++ that --why runs (default: clang++ on PATH)")
    parser.add_argument("--gdb", default="gdb", help="the gdb to run (default: gdb on PATH)")
    parser.add_argument(
        "--timeout", metavar="SECONDS", type=float, default=600, help="stop a run that takes longer (default: 600)"
    )
    parser.add_argument("--version", action="version", version=f"annotate-run {version()}")
    # Optional to argparse, which would otherwise say that ARGS, which may be empty, is needed too.
    parser.add_argument("program", metavar="PROGRAM", nargs="?")
    parser.add_argument("arguments", metavar="ARGS", nargs=argparse.REMAINDER)
    options = parser.parse_args(argv)
    if options.program is None:
        parser.error("PROGRAM is needed: the Debug build of a C++ program to run (ARGS, its arguments, may be left out)")
    return options


def build_command(source):
    """What builds a C++ source file into a program the tool can follow, and then runs it."""
    program = os.path.splitext(source)[0]
    shown = program if os.sep in program else os.path.join(os.curdir, program)
    return (f"g++ -std=c++17 -O0 -g {shlex.quote(source)} -o {shlex.quote(program)}"
            f" (with each of its source files), then annotate-run {shlex.quote(shown)}")


def write_launch(path, program, argv, paths, recorder):
    """What native/launcher.c reads (formats.md): NUL-terminated strings, the program's
    file, then its argv."""
    strings = [paths["output"], paths["errors"], paths["writes"], recorder, program, *argv]
    with open(path, "wb") as launch:
        launch.write(b"".join(os.fsencode(string) + b"\0" for string in strings))


def die_with_parent():
    """In gdb's process before it starts: gdb is killed if annotate-run dies without
    stopping it (SIGKILL), and the program with gdb, which traces it with
    PTRACE_O_EXITKILL."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def run_gdb(command, environment, timeout):
    """Runs gdb in a process group of its own, so that the program goes with it when the
    run is stopped (a timeout, or one of STOPPING_SIGNALS); returns its status and output."""
    debugger = subprocess.Popen(
        command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment, start_new_session=True,
        preexec_fn=die_with_parent,
    )
    try:
        output, _ = debugger.communicate(timeout=timeout)
    except subprocess.TimeoutExpired as expired:
        # As a Ctrl-C would, gdb stops the program, and the tracer writes what it saw.
        os.kill(debugger.pid, signal.SIGINT)
        try:
            debugger.communicate(timeout=INTERRUPTED_SECONDS)
        except subprocess.TimeoutExpired:
            pass
        raise TimedOut() from expired
    finally:
        if debugger.poll() is None:
            os.killpg(debugger.pid, signal.SIGKILL)
            debugger.wait()
        # What the program forked, whether the program ended or was stopped.
        descendants.stop_all()
    return debugger.returncode, output


def debugger_run(gdb, program, argv, classes, work, scripts=(), sections=None, steps=True, pages=False):
    """gdb's command and environment that trace the program (its file; argv[0] is what
    the program is told its name is), and the paths of the run's files in work; scripts
    are gdb scripts to load after the tracer. sections: the functions the user named,
    or None for the tracer to find them in the run. steps: whether the document is to be
    stepped through (the step pages, the events file, the whys), not only noted; pages:
    whether step pages are made, which alone need each write's fields and each frame's variables."""
    names = ("config.json", "output", "errors", "events.json", "launch", "writes")
    paths = {name: os.path.join(work, name) for name in names}
    config = {
        "output": paths["output"],
        "events": paths["events.json"],
        "writes": paths["writes"],
        "sections": sections,
        "classes": classes,
        "steps": steps,
        "pages": pages,
    }
    with open(paths["config.json"], "w", encoding="utf-8") as out:
        json.dump(config, out)
    try:
        launcher, recorder = native.helpers()
    except native.BuildError as error:
        raise ToolError(str(error)) from error
    write_launch(paths["launch"], program, argv, paths, recorder)
    environment = dict(os.environ, SHELL=launcher, ANNOTATE_RUN_LAUNCH=paths["launch"])
    if "SHELL" in os.environ:
        environment["ANNOTATE_RUN_SHELL"] = os.environ["SHELL"]
    command = [gdb, "-nx", "-nh", "-batch"]
    if limits.memory_limit() is not None:
        environment["GLIBC_TUNABLES"], restored = limits.gdb_tunables(os.environ.get("GLIBC_TUNABLES"))
        command += ["-iex", restored]
    command += ["-x", os.path.join(HERE, "tracer", "gdb_tracer.py")]
    for script in scripts:
        command += ["-x", script]
    command += ["-ex", f"python trace({json.dumps(paths['config.json'])})", program]
    return command, environment, paths


def pass_on(path, stream):
    """Copies the file at path, if there is one, to stream."""
    if os.path.exists(path):
        with open(path, "rb") as copied:
            shutil.copyfileobj(copied, stream.buffer)
        stream.flush()


def write_run_so_far(paths, fields):
    """Writes the output of a run that was stopped: with its notes where the tracer wrote
    its document, else as it is. Returns whether the notes are in."""
    try:
        with open(paths["events.json"], encoding="utf-8") as events:
            result = json.load(events)
        with open(paths["output"], "rb") as output:
            annotated = notes.annotate(result, output.read(), fields) if "events" in result else None
    except (OSError, ValueError):
        annotated = None
    if annotated is None:
        pass_on(paths["output"], sys.stdout)
        return False
    sys.stdout.buffer.write(annotated)
    sys.stdout.flush()
    return True


def trace(program, argv, options, work):
    """Runs the program under gdb; returns the trace and the program's output."""
    steps = bool(options.pages or options.events or options.why)
    command, environment, paths = debugger_run(options.gdb, program, argv, options.classes, work,
                                               sections=options.sections, steps=steps, pages=bool(options.pages))
    try:
        # The program reads gdb's standard input, which is ours.
        status, gdb_output = run_gdb(command, environment, options.timeout)
    except TimedOut as timed_out:
        pass_on(paths["errors"], sys.stderr)
        told = "with its notes" if write_run_so_far(paths, options.fields) else "without notes"
        raise ToolError(limits.with_memory_note(
            f"the run took longer than {options.timeout:g} s (--timeout); gdb, the program and the processes it "
            f"started were stopped, and "
            f"standard output has what the program wrote until then, {told}")) from timed_out
    pass_on(paths["errors"], sys.stderr)
    cut = limits.file_size_reached(paths.values())
    if cut is not None:
        raise ToolError(cut)
    if status != 0 or not os.path.exists(paths["events.json"]):
        raise ToolError(limits.with_memory_note("gdb could not trace the program:\n"
                                                + gdb_output.decode(errors="replace")))
    with open(paths["events.json"], encoding="utf-8") as events:
        result = json.load(events)
    if "error" in result:
        if "traceback" not in result:  # a failure the tracer can name
            raise ToolError(result["error"])
        raise ToolError(limits.with_memory_note(result["error"] + "\n" + result["traceback"]))
    for warning in result.get("warnings", []):
        print(f"annotate-run: {warning}", file=sys.stderr)
    with open(paths["output"], "rb") as output:
        return result, output.read()


def program_path(program):
    """The program's absolute path; a bare name is looked for on PATH, as a shell would."""
    if program.endswith(SOURCE_SUFFIXES) and not (os.path.isfile(program) and os.access(program, os.X_OK)):
        raise ToolError(f"{program} is C++ source, not a program: build it first, for instance with "
                        f"{build_command(program)}")
    if os.sep not in program:
        found = shutil.which(program)
        if found is None:
            raise ToolError(f"{program} not found on PATH")
        program = found
    if not os.path.isfile(program) or not os.access(program, os.X_OK):
        raise ToolError(f"{program} is not a program that can run")
    problem = program_file.problem(program)
    if problem is not None:
        raise ToolError(problem)
    return os.path.abspath(program)


def gdb_problem(gdb):
    """Why the gdb asked for cannot run, or None."""
    if os.sep in gdb:
        if not os.path.isfile(gdb) or not os.access(gdb, os.X_OK):
            return f"--gdb {gdb}: no program there"
        return None
    if shutil.which(gdb) is None:
        return f"{gdb} not found; install gdb (Debian: apt-get install gdb)"
    return None


def stop_on_signals():
    """Until the run ends, whys and files included: each of STOPPING_SIGNALS stops it."""
    from report import processes  # here, beside its one use

    def interrupted(number, _frame):
        # Here, not where Interrupted is caught: the threads that wait for clang++ keep the
        # main thread until it ends.
        processes.stop_all()
        raise Interrupted(number)

    for number in STOPPING_SIGNALS:
        signal.signal(number, interrupted)


def restore_signals():
    for number in STOPPING_SIGNALS:
        signal.signal(number, signal.default_int_handler if number == signal.SIGINT else signal.SIG_DFL)


def chart_commands(options, result):
    """{section: the words of the command that prints its lines}, the program as the user
    typed it: a demonstration's check given its name, as the demonstrations take; any other
    program's run as it was asked for, with its sections and its arguments."""
    names = {event["name"] for event in result["events"] if event["kind"] == "section"}
    asked = [word for name in options.sections or () for word in ("--section", name)]
    as_run = ["tools/annotate-run", *asked, options.program, *options.arguments]
    checks = options.sections is None and names != {"main"}  # found in a demonstration's table
    return {name: ["tools/annotate-run", options.program, name] if checks else as_run for name in names}


def write_step_pages(result, output, directory, program, guide_link, commands):
    """The step pages, each with its section's chart inside."""
    from report import charts, pages  # pylint: disable=import-outside-toplevel
    with tempfile.TemporaryDirectory(prefix="annotate-run.") as chart_directory:
        svgs = {}
        for name in charts.write_charts(result, output, chart_directory, program, commands):
            with open(os.path.join(chart_directory, name), encoding="utf-8") as svg:
                svgs[os.path.splitext(name)[0]] = svg.read()
    return pages.write_pages(result, output, directory, program, svgs, guide_path(), guide_link)


def main(argv):
    try:
        return annotate_run(argv)
    except MemoryError:
        print(f"annotate-run: {limits.memory_message()}", file=sys.stderr)
        return TOOL_FAILED


def annotate_run(argv):
    options = parse_arguments(argv)
    problem = gdb_problem(options.gdb)
    if problem is not None:
        print(f"annotate-run: {problem}", file=sys.stderr)
        return TOOL_FAILED
    if sys.stdin is not None and sys.stdin.isatty():
        waiting = "the notes come when the program ends; while it waits, it is reading standard input"
        print(f"annotate-run: {waiting}", file=sys.stderr)
    stop_on_signals()
    descendants.become_subreaper()
    try:
        return annotated_run(options)
    except Interrupted as interrupted:
        print(f"annotate-run: stopped by {signal.Signals(interrupted.number).name}", file=sys.stderr)
        return 128 + interrupted.number
    finally:
        restore_signals()


def annotated_run(options):
    """The run, its notes and its files; the tool's status."""
    work = tempfile.mkdtemp(prefix="annotate-run.")
    try:
        # argv[0] as the user typed it, as a shell would give it.
        result, output = trace(program_path(options.program), [options.program, *options.arguments], options, work)
    except ToolError as error:
        print(f"annotate-run: {error}", file=sys.stderr)
        return TOOL_FAILED
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if options.why:
        from report import why  # pylint: disable=import-outside-toplevel

        why.add_whys(result, program_path(options.program), options.clang)
    sys.stdout.buffer.write(notes.annotate(result, output, options.fields, options.why))
    sys.stdout.flush()
    if options.events:
        with open(options.events, "w", encoding="utf-8") as out:
            json.dump(result, out, indent=1)
    if options.charts:
        from report import charts  # pylint: disable=import-outside-toplevel

        charts.write_charts(result, output, options.charts, os.path.basename(options.program),
                            chart_commands(options, result))
    if options.pages:
        write_step_pages(result, output, options.pages, os.path.basename(options.program), options.guide_link,
                         chart_commands(options, result))
    if "signal" in result["status"]:
        number = result["status"]["signal"]
        print(f"annotate-run: the program was ended by {signal.Signals(number).name}", file=sys.stderr)
        return 128 + number
    return result["status"]["exit_code"]
