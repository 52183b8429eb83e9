"""The processes a traced program leaves behind. A child it forked goes on when the
program ends or is stopped; annotate-run is their subreaper (Linux), so that they become
its children, not init's, and it stops them once gdb has ended."""

import ctypes
import os
import signal

# From <sys/prctl.h>.
PR_SET_CHILD_SUBREAPER = 36
# A program that forks in a loop can add children while they are killed: a bound of passes.
MOST_PASSES = 1000


def become_subreaper():
    """Orphans among this process's descendants become its children from now on."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def descendants(root):
    """The pids of root's living descendants, read from /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue  # ended meanwhile
        if fields[0] != "Z":
            parents[int(entry)] = int(fields[1])
    found = []
    wanted = {root}
    while wanted:
        wanted = {pid for pid, parent in parents.items() if parent in wanted}
        found += sorted(wanted)
    return found


def stop_all():
    """Kills every descendant of this process and reaps the ones that became its children.
    Called once gdb has been waited for: any process left under annotate-run is the program's."""
    for _ in range(MOST_PASSES):
        left = descendants(os.getpid())
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        reap()
        if not left:
            return


def reap():
    """Waits for the children that have ended (orphans given to this process)."""
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return
