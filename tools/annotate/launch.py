"""Starts the traced program in gdb's place of a shell, without one.

gdb starts a program as `$SHELL -c "exec PROGRAM ARGS"`, where a shell would
read the arguments again (a newline, a quote or a '$' in one would change it).
annotate-run gives gdb this file as its SHELL instead: it ignores the command,
takes the program and its arguments untouched from the run's configuration,
points standard output and standard error at the run's files, puts SHELL back
and execs the program, the one exec that gdb waits for after the shell's.
"""

import json
import os
import sys


def main():
    with open(os.environ.pop("ANNOTATE_RUN_CONFIG"), encoding="utf-8") as config_file:
        config = json.load(config_file)
    shell = os.environ.pop("ANNOTATE_RUN_SHELL", None)
    if shell is None:
        os.environ.pop("SHELL", None)
    else:
        os.environ["SHELL"] = shell
    for descriptor, path in ((1, config["output"]), (2, config["errors"])):
        opened = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.dup2(opened, descriptor)
        os.close(opened)
    program = config["program"]
    try:
        os.execv(program, [program, *config["arguments"]])
    except OSError as error:
        print(f"annotate-run: cannot run {program}: {error.strerror}", file=sys.stderr)
        sys.exit(127)


main()
