"""annotate-run: a program's transcript with a note before each statement of its
checks and after each birth and death of its objects, from a run under gdb."""

import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import charts
import notes

HERE = os.path.dirname(os.path.abspath(__file__))
# The tool's own failure, told apart from any status the program returns.
TOOL_FAILED = 125

USAGE_EPILOG = """\
PROGRAM is a Debug build (-O0 -g) of rational-demo or friend-demo; its checks
or demonstrations are the names its --list writes. ARGS and standard input go
to it unchanged. Standard output gets its transcript with notes, each a line
starting with '#': the statement about to run (file:line and its text),
'#N born' after each construction line (with 'copy of #M' for a copy and the
variable the object is, where gdb can tell), '#N dies' after each destructor
line. Objects are numbered in order of birth, from 1 in each check. Removing
the lines that start with '#' leaves the program's transcript byte for byte.
The notes come out when the program has ended: give it its input on standard
input (rational-demo's testStream reads four integers).
"""


class ToolError(Exception):
    pass


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="annotate-run",
        usage="annotate-run [--class NAME]... [--fields] [--charts DIR] [--events FILE] [--gdb GDB] PROGRAM [ARGS...]",
        description=__doc__,
        epilog=USAGE_EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter,
    )
    parser.add_argument("--charts", metavar="DIR", help="also write one SVG per check that ran into DIR")
    parser.add_argument("--fields", action="store_true",
                        help="add each object's fields to the notes of its birth, death and assignments")
    parser.add_argument("--events", metavar="FILE", help="also write the tracer's events to FILE (see events.md)")
    parser.add_argument("--class", dest="classes", metavar="NAME", action="append", default=[],
                        help="trace the class NAME (again for more); default: every class of the program's own "
                        "sources that declares a constructor or a destructor")
    parser.add_argument("--gdb", default="gdb", help="the gdb to run (default: gdb on PATH)")
    parser.add_argument("program", metavar="PROGRAM")
    parser.add_argument("arguments", metavar="ARGS", nargs=argparse.REMAINDER)
    return parser.parse_args(argv)


def check_names(program):
    """The checks (or demonstrations) the program lists, by name."""
    try:
        listed = subprocess.run([program, "--list"], stdin=subprocess.DEVNULL, capture_output=True, check=False)
    except OSError as error:
        raise ToolError(f"cannot run {program}: {error.strerror}") from error
    names = [line.split()[0] for line in listed.stdout.decode().splitlines() if line.strip()]
    if listed.returncode != 0 or not names:
        raise ToolError(f"{program} --list gave no checks (status {listed.returncode})")
    return names


def trace(program, arguments, classes, gdb, work):
    """Runs the program under gdb; returns the trace and the program's output."""
    paths = {name: os.path.join(work, name) for name in ("config.json", "output", "errors", "events.json", "shell")}
    config = {
        "program": program,
        "output": paths["output"],
        "errors": paths["errors"],
        "events": paths["events.json"],
        "arguments": arguments,
        "sections": check_names(program),
        "classes": classes,
    }
    with open(paths["config.json"], "w", encoding="utf-8") as out:
        json.dump(config, out)
    # gdb starts the program through $SHELL: launch.py stands in for it, run by this Python.
    with open(paths["shell"], "w", encoding="utf-8") as shell:
        shell.write(f"#!{sys.executable} -S\n")
        with open(os.path.join(HERE, "launch.py"), encoding="utf-8") as launcher:
            shell.write(launcher.read())
    os.chmod(paths["shell"], 0o700)
    environment = dict(os.environ, SHELL=paths["shell"], ANNOTATE_RUN_CONFIG=paths["config.json"])
    if "SHELL" in os.environ:
        environment["ANNOTATE_RUN_SHELL"] = os.environ["SHELL"]
    tracer = os.path.join(HERE, "gdb_tracer.py")
    command = [gdb, "-nx", "-nh", "-batch", "-x", tracer]
    command += ["-ex", f"python trace({json.dumps(paths['config.json'])})", program]
    # The program reads gdb's standard input, which is ours.
    debugger = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=environment, check=False)
    if os.path.exists(paths["errors"]):
        with open(paths["errors"], "rb") as errors:
            sys.stderr.buffer.write(errors.read())
            sys.stderr.flush()
    if debugger.returncode != 0 or not os.path.exists(paths["events.json"]):
        raise ToolError("gdb could not trace the program:\n" + debugger.stdout.decode(errors="replace"))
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
    return os.path.abspath(program)


def main(argv):
    options = parse_arguments(argv)
    if shutil.which(options.gdb) is None:
        print(f"annotate-run: {options.gdb} not found; install gdb (Debian: apt-get install gdb)", file=sys.stderr)
        return TOOL_FAILED
    if sys.stdin is not None and sys.stdin.isatty():
        waiting = "the notes come when the program ends; while it waits, it is reading standard input"
        print(f"annotate-run: {waiting}", file=sys.stderr)
    work = tempfile.mkdtemp(prefix="annotate-run.")
    try:
        result, output = trace(program_path(options.program), options.arguments, options.classes, options.gdb, work)
    except ToolError as error:
        print(f"annotate-run: {error}", file=sys.stderr)
        return TOOL_FAILED
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.stdout.buffer.write(notes.annotate(result, output, options.fields))
    sys.stdout.flush()
    if options.events:
        with open(options.events, "w", encoding="utf-8") as out:
            json.dump(result, out, indent=1)
    if options.charts:
        charts.write_charts(result, output, options.charts, os.path.basename(options.program))
    if "signal" in result["status"]:
        number = result["status"]["signal"]
        print(f"annotate-run: the program was ended by {signal.Signals(number).name}", file=sys.stderr)
        return 128 + number
    return result["status"]["exit_code"]

