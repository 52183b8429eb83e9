"""The limits of a learner's build and run: what each stage may use in all (processor time,
memory, processes, as the server sums them) and each of its processes on its own (resource
limits), the user they run as, and the end of every process they started."""

import os
import pwd
import resource
import signal
import time

MIB = 1024 * 1024

# Each stage's limits. The run's include gdb and annotate-run, which inherit them with
# the program: gdb needs about a gigabyte of address space for itself and its threads.
# The server holds the stage's processes, in all, to cpu (seconds), memory (resident) and
# processes (with their threads); each process on its own is held to memory (of address
# space) and file (bytes in any one file); seconds is the stage's time by the clock.
COMPILE = {"seconds": 30, "cpu": 30, "memory": 2048 * MIB, "file": 64 * MIB, "processes": 256}
RUN = {"seconds": 12, "cpu": 5, "memory": 3072 * MIB, "file": 16 * MIB, "processes": 256}
# With the why of each step, clang++ also parses the sources and probes the rivals of each
# operator call: some 2.5-4 s of processor time for rational-demo's.
RUN_WITH_WHY = dict(RUN, seconds=20, cpu=12)

# The unprivileged user that builds and runs when the server is started as root.
UNPRIVILEGED = "nobody"


class Refused(Exception):
    """The server cannot keep a run inside its walls here."""


def run_user():
    """(uid, gid) to build and run as, or None to stay as we are: root's processes are not
    held by a process-count limit, so root hands the work to an unprivileged user."""
    if os.geteuid() != 0:
        return None
    try:
        entry = pwd.getpwnam(UNPRIVILEGED)
    except KeyError as error:
        raise Refused(
            f"started as root, and there is no user '{UNPRIVILEGED}' to build and run as "
            "(a process-count limit does not hold root); start it as an ordinary user"
        ) from error
    return entry.pw_uid, entry.pw_gid


def tasks_of(uid):
    """How many processes and threads the user has now: the kernel counts them all against
    the user's process-count limit, a learner's browser and desktop included."""
    count = 0
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.stat(f"/proc/{name}").st_uid == uid:
                count += len(os.listdir(f"/proc/{name}/task"))
        except OSError:
            continue
    return count


def with_processes(limits, user):
    """The limits, with the process count as many again as the user has now, and some times
    the stage's own number on top. The kernel counts a user's processes machine-wide: this
    bounds a fork that outruns the server's own count of the stage, and leaves it room to
    reach that count (and say so) while the user's other processes come and go."""
    uid = os.getuid() if user is None else user[0]
    return dict(limits, processes=tasks_of(uid) + 4 * limits["processes"])


def set_limits(limits):
    """For preexec_fn: the limits each process of a stage has on its own, beside those the
    server holds the stage to in all (over): each both soft and hard, so that nothing inside
    can raise it, and none above a hard limit the server was started under. Processor time
    is a second past the stage's (which the server stops first, saying why), and its hard
    limit a second later, so that SIGXCPU comes before SIGKILL."""
    pairs = (
        (resource.RLIMIT_CPU, limits["cpu"] + 1, limits["cpu"] + 2),
        (resource.RLIMIT_AS, limits["memory"], limits["memory"]),
        (resource.RLIMIT_FSIZE, limits["file"], limits["file"]),
        (resource.RLIMIT_NPROC, limits["processes"], limits["processes"]),
        (resource.RLIMIT_CORE, 0, 0),
    )
    for kind, soft, hard in pairs:
        _, most = resource.getrlimit(kind)
        if most != resource.RLIM_INFINITY:
            soft, hard = min(soft, most), min(hard, most)
        resource.setrlimit(kind, (soft, hard))


def _drop_to(user):
    os.setgroups([])
    os.setgid(user[1])
    os.setuid(user[0])


def preexec(limits, user):
    """The function that each stage's process runs before its command: limits, then the
    user. Dropped before bwrap starts: its own --uid would leave the stage root outside
    its namespace."""

    def prepare():
        set_limits(limits)
        if user is not None:
            _drop_to(user)

    return prepare


def _stat_fields(pid):
    """The fields of /proc/PID/stat after the command's name (state first), or None."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            return stat.read().rsplit(b")", 1)[1].split()
    except (OSError, IndexError):
        return None


TICKS = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


def children(pid):
    """The children of each of the process's threads, from /proc."""
    found = []
    try:
        threads = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return found
    for thread in threads:
        try:
            with open(f"/proc/{pid}/task/{thread}/children", "rb") as children:
                found += [int(child) for child in children.read().split()]
        except OSError:
            continue
    return found


def usage(root):
    """What root and its descendants use now, in all: cpu (seconds of processor time, the
    children they waited for included), memory (bytes resident) and tasks (processes and
    threads). Only the tree is read: a process left without its parent is adopted inside
    the stage's process namespace, by its first process."""
    cpu = memory = tasks = 0
    queue = [root]
    while queue:
        pid = queue.pop()
        found = _stat_fields(pid)
        if found is None:
            continue
        queue += children(pid)
        # utime, stime, cutime, cstime; num_threads; rss (in pages).
        cpu += sum(int(value) for value in found[11:15])
        tasks += int(found[17])
        memory += int(found[21]) * PAGE
    return {"cpu": cpu / TICKS, "memory": memory, "tasks": tasks}


def over(used, limits):
    """Which of the run's limits its processes, in all, have passed: processes, memory or
    cpu; or None. The count comes first: the processes of a fork without end, refused
    more, spin and soon pass the processor time too."""
    if used["tasks"] >= limits["processes"]:
        return "processes"
    if used["memory"] > limits["memory"]:
        return "memory"
    if used["cpu"] > limits["cpu"]:
        return "cpu"
    return None


def _processes():
    """The ids of the processes /proc shows."""
    return [int(name) for name in os.listdir("/proc") if name.isdigit()]


def session_members(session):
    """The processes of a session, by their id, from /proc."""
    members = []
    for pid in _processes():
        try:
            with open(f"/proc/{pid}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        # After the command's name: state, ppid, pgrp, session.
        if int(fields[3]) == session:
            members.append(pid)
    return members


def working_in(folder):
    """The processes whose working folder is folder or inside it, by their id, from /proc."""
    inside = []
    for pid in _processes():
        try:
            where = os.readlink(f"/proc/{pid}/cwd")
        except OSError:
            continue
        if where == folder or where.startswith(folder + os.sep):
            inside.append(pid)
    return inside


def _kill_until_none(find, seconds):
    """Kills the processes find() names, again and again, until it names none (a process
    that forks without end may make new ones while the first are killed) or seconds pass."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        left = find()
        if not left:
            return
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        time.sleep(0.01)


def end_in_folder(folder):
    """Kills every process still working in the run's folder, and waits until none is: those
    that left the stage's session (gdb and the program do) die with its process namespace,
    but a loaded machine may take a while to make them go."""
    _kill_until_none(lambda: working_in(folder), seconds=5)


def end_session(session):
    """Kills every process left in the session that the stage started, until none is left."""
    _kill_until_none(lambda: session_members(session), seconds=0.5)
