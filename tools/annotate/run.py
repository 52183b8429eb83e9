"""annotate-run: a program's transcript with a note before each statement it runs
and after each birth, death and assignment of its objects, from a run under gdb."""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import native
from report import charts, notes, pages, why

HERE = os.path.dirname(os.path.abspath(__file__))
# The guide whose sections the step pages link to.
GUIDE = os.path.join(HERE, os.pardir, os.pardir, "docs", "reading-the-transcript.md")
# The tool's own failure, told apart from any status the program returns.
TOOL_FAILED = 125
# How long --list may take: a program that waits longer has no such option.
LIST_SECONDS = 10

USAGE_EPILOG = """\
PROGRAM is a Debug build (-O0 -g) of any C++ program. One with the
demonstrations' --list (rational-demo, friend-demo) is noted by sections, one
per check or demonstration that runs; any other is one section, main. ARGS and
standard input go to it unchanged, without a shell. The classes traced are
those named with --class, or else every class of the program's own sources
that declares a constructor or a destructor.

Standard output gets its transcript with notes, each a line starting with '#':
the statement about to run (file:line and its text, all its lines), '#N born'
after each construction (with 'copy of #M' or 'moved from #M' and the variable
the object is, where gdb can tell), '#N = #M (copy assignment)' or '(move
assignment)', '#N dies' after each destruction. Objects are numbered in order
of birth, from 1 in each run of a section. Removing the lines that start with
'#' leaves the program's transcript byte for byte. The notes come out when the
program has ended: give it its input on standard input (rational-demo's
testStream reads four integers).

--why adds a line '#   why: ...' under each note that the compiler's
decisions explain, from clang++'s AST of the program's own sources (clang++
on PATH, or --clang); without it, or when the sources cannot be parsed, the
run goes on without them and says so once on standard error.

--pages DIR writes DIR/<section>.html for each section that ran: one file
each, with nothing to fetch, to step through the run event by event in a
browser (the README says how, and which of the page's elements tests rely on).

On its first run the tool builds two small helpers with a C compiler ($CC,
or else cc, gcc or clang) into $XDG_CACHE_HOME/annotate-run (by default
~/.cache/annotate-run): one starts the program, the other is preloaded into
it and records each write to standard output.

Exit status: the program's (128 + N for a signal N), or 125 when the tool
itself fails, with the reason on standard error.
"""


class ToolError(Exception):
    pass


class Interrupted(Exception):
    """SIGINT or SIGTERM came: the run is stopped and its files removed."""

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
    parser.add_argument("program", metavar="PROGRAM")
    parser.add_argument("arguments", metavar="ARGS", nargs=argparse.REMAINDER)
    return parser.parse_args(argv)


def section_names(program):
    """The checks (or demonstrations) the program's --list names; None when it has no such
    option (it fails, writes nothing, or takes too long), and the tracer then checks that
    each name is a function of the program."""
    try:
        listed = subprocess.run(
            [program, "--list"], stdin=subprocess.DEVNULL, capture_output=True, timeout=LIST_SECONDS, check=False
        )
    except subprocess.TimeoutExpired:
        return None
    except OSError as error:
        raise ToolError(f"cannot run {program}: {error.strerror}") from error
    names = [line.split()[0] for line in listed.stdout.decode(errors="replace").splitlines() if line.strip()]
    if listed.returncode != 0 or not names:
        return None
    return names


def write_launch(path, program, arguments, paths, recorder):
    """What native/launcher.c reads: NUL-terminated strings, the program's arguments last."""
    strings = [paths["output"], paths["errors"], paths["writes"], recorder, program, *arguments]
    with open(path, "wb") as launch:
        launch.write(b"".join(os.fsencode(string) + b"\0" for string in strings))


def run_gdb(command, environment, timeout):
    """Runs gdb in a process group of its own, so that the program goes with it when the
    run is stopped (a timeout, SIGINT or SIGTERM); returns its status and output."""
    debugger = subprocess.Popen(
        command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment, start_new_session=True
    )
    try:
        output, _ = debugger.communicate(timeout=timeout)
    except subprocess.TimeoutExpired as expired:
        raise ToolError(f"the run took longer than {timeout:g} s (--timeout); gdb and the program were stopped") \
            from expired
    finally:
        if debugger.poll() is None:
            os.killpg(debugger.pid, signal.SIGKILL)
            debugger.wait()
    return debugger.returncode, output


def debugger_run(gdb, program, arguments, classes, work, scripts=()):
    """gdb's command and environment that trace the program, and the paths of the run's
    files in work; scripts are gdb scripts to load after the tracer."""
    names = ("config.json", "output", "errors", "events.json", "launch", "writes")
    paths = {name: os.path.join(work, name) for name in names}
    config = {
        "output": paths["output"],
        "events": paths["events.json"],
        "writes": paths["writes"],
        "sections": section_names(program),
        "classes": classes,
    }
    with open(paths["config.json"], "w", encoding="utf-8") as out:
        json.dump(config, out)
    try:
        launcher, recorder = native.helpers()
    except native.BuildError as error:
        raise ToolError(str(error)) from error
    write_launch(paths["launch"], program, arguments, paths, recorder)
    environment = dict(os.environ, SHELL=launcher, ANNOTATE_RUN_LAUNCH=paths["launch"])
    if "SHELL" in os.environ:
        environment["ANNOTATE_RUN_SHELL"] = os.environ["SHELL"]
    command = [gdb, "-nx", "-nh", "-batch", "-x", os.path.join(HERE, "tracer", "gdb_tracer.py")]
    for script in scripts:
        command += ["-x", script]
    command += ["-ex", f"python trace({json.dumps(paths['config.json'])})", program]
    return command, environment, paths


def trace(program, arguments, options, work):
    """Runs the program under gdb; returns the trace and the program's output."""
    command, environment, paths = debugger_run(options.gdb, program, arguments, options.classes, work)
    # The program reads gdb's standard input, which is ours.
    status, gdb_output = run_gdb(command, environment, options.timeout)
    if os.path.exists(paths["errors"]):
        with open(paths["errors"], "rb") as errors:
            sys.stderr.buffer.write(errors.read())
            sys.stderr.flush()
    if status != 0 or not os.path.exists(paths["events.json"]):
        raise ToolError("gdb could not trace the program:\n" + gdb_output.decode(errors="replace"))
    with open(paths["events.json"], encoding="utf-8") as events:
        result = json.load(events)
    if "error" in result:
        raise ToolError(result["error"] + ("\n" + result["traceback"] if "traceback" in result else ""))
    with open(paths["output"], "rb") as output:
        return result, output.read()


def program_path(program):
    """The program's absolute path; a bare name is looked for on PATH, as a shell would."""
    if os.sep not in program:
        found = shutil.which(program)
        if found is None:
            raise ToolError(f"{program} not found on PATH")
        program = found
    if not os.path.isfile(program) or not os.access(program, os.X_OK):
        raise ToolError(f"{program} is not a program that can run")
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
    def interrupted(number, _frame):
        raise Interrupted(number)

    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, interrupted)


def write_step_pages(result, output, directory, program, guide_link):
    """The step pages, each with its section's chart inside."""
    with tempfile.TemporaryDirectory(prefix="annotate-run.") as chart_directory:
        svgs = {}
        for name in charts.write_charts(result, output, chart_directory, program):
            with open(os.path.join(chart_directory, name), encoding="utf-8") as svg:
                svgs[os.path.splitext(name)[0]] = svg.read()
    return pages.write_pages(result, output, directory, program, svgs, os.path.normpath(GUIDE), guide_link)


def main(argv):
    options = parse_arguments(argv)
    problem = gdb_problem(options.gdb)
    if problem is not None:
        print(f"annotate-run: {problem}", file=sys.stderr)
        return TOOL_FAILED
    if sys.stdin is not None and sys.stdin.isatty():
        waiting = "the notes come when the program ends; while it waits, it is reading standard input"
        print(f"annotate-run: {waiting}", file=sys.stderr)
    stop_on_signals()
    work = tempfile.mkdtemp(prefix="annotate-run.")
    try:
        result, output = trace(program_path(options.program), options.arguments, options, work)
    except ToolError as error:
        print(f"annotate-run: {error}", file=sys.stderr)
        return TOOL_FAILED
    except Interrupted as interrupted:
        print(f"annotate-run: stopped by {signal.Signals(interrupted.number).name}", file=sys.stderr)
        return 128 + interrupted.number
    finally:
        shutil.rmtree(work, ignore_errors=True)
        signal.signal(signal.SIGINT, signal.default_int_handler)
        signal.signal(signal.SIGTERM, signal.SIG_DFL)
    if options.why:
        why.add_whys(result, program_path(options.program), options.clang)
    sys.stdout.buffer.write(notes.annotate(result, output, options.fields, options.why))
    sys.stdout.flush()
    if options.events:
        with open(options.events, "w", encoding="utf-8") as out:
            json.dump(result, out, indent=1)
    if options.charts:
        charts.write_charts(result, output, options.charts, os.path.basename(options.program))
    if options.pages:
        write_step_pages(result, output, options.pages, os.path.basename(options.program), options.guide_link)
    if "signal" in result["status"]:
        number = result["status"]["signal"]
        print(f"annotate-run: the program was ended by {signal.Signals(number).name}", file=sys.stderr)
        return 128 + number
    return result["status"]["exit_code"]
