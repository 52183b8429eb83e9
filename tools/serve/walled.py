"""Runs one stage's command inside its walls, then hands back the files it made.

  python3 walled.py RESULTS_FD PATTERNS [--alone] -- COMMAND...

Started by the server as the first process of the stage (inside bubblewrap's process
namespace, unless --alone says it has none). It runs COMMAND in the stage's folder and
waits for it; then, inside a namespace of its own, it ends every other process left in
it, so that nothing of the learner's program is still running while it reads the folder.
Last, it writes each regular file that PATTERNS (comma-separated globs) name to the pipe
RESULTS_FD, as a line "file NAME SIZE" and the SIZE bytes; links and special files are left
out. It exits with COMMAND's status (128 + the signal's number when a signal ended it)."""

import ctypes
import glob
import os
import signal
import stat
import subprocess
import sys
import time

PR_SET_DUMPABLE = 4
CHUNK = 1024 * 1024


def undumpable():
    """No process of the same user may trace this one or open its pipe through /proc."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_DUMPABLE, 0, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def end_others():
    """Kills every process of the namespace but its first (bubblewrap's) and this one,
    until none is left: a process that forks without end makes new ones meanwhile."""
    me = os.getpid()
    for _ in range(1000):
        others = [int(name) for name in os.listdir("/proc") if name.isdigit() and int(name) not in (1, me)]
        if not others:
            return
        for pid in others:
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        time.sleep(0.001)


def send(out, path):
    """One regular file of the folder, read without following a link (nor a linked folder)."""
    folder = os.path.dirname(path)
    if os.path.realpath(folder) != os.path.normpath(os.path.join(os.getcwd(), folder)):
        return
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
    except OSError:
        return
    if not stat.S_ISREG(os.fstat(descriptor).st_mode):
        os.close(descriptor)
        return
    with os.fdopen(descriptor, "rb") as source:
        data = source.read()
    out.write(f"file {path} {len(data)}\n".encode())
    out.write(data)


def main(argv):
    results, patterns = int(argv[0]), argv[1].split(",")
    rest = argv[2:]
    alone = rest[:1] == ["--alone"]
    command = rest[rest.index("--") + 1:]
    undumpable()
    os.set_inheritable(results, False)
    try:
        status = subprocess.call(command)
    except OSError as error:
        print(f"cannot run {command[0]}: {error.strerror}", file=sys.stderr)
        status = 127
    if not alone:
        end_others()
    with os.fdopen(results, "wb", buffering=CHUNK) as out:
        for pattern in patterns:
            for path in sorted(glob.glob(pattern)):
                send(out, path)
    return 128 - status if status < 0 else status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
