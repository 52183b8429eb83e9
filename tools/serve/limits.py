"""The walls around a learner's build and run: resource limits, the user they run as,
no network, and the end of every process they started."""

import os
import pwd
import resource
import shutil
import signal
import subprocess
import time

MIB = 1024 * 1024

# Each stage's limits. The run's include gdb and annotate-run, which inherit them with
# the program: gdb needs about a gigabyte of address space for itself and its threads.
# "processes" is how many the stage may start beyond those its user has already.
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
    """The limits, with the process count as many again as the user has now, and the stage's
    own number on top."""
    uid = os.getuid() if user is None else user[0]
    return dict(limits, processes=tasks_of(uid) + limits["processes"])


def set_limits(limits):
    """For preexec_fn: each limit both soft and hard, so that nothing inside can raise it;
    but processor time's hard limit is a second later, so that SIGXCPU (which says why)
    comes before SIGKILL. A limit that the server's own hard one is lower than (ulimit -v,
    say) is that one instead: no process may raise its hard limit."""

    def within(kind, *values):
        hard = resource.getrlimit(kind)[1]
        return tuple(value if hard == resource.RLIM_INFINITY else min(value, hard) for value in values)

    resource.setrlimit(resource.RLIMIT_CPU, within(resource.RLIMIT_CPU, limits["cpu"], limits["cpu"] + 1))
    pairs = (
        (resource.RLIMIT_AS, limits["memory"]),
        (resource.RLIMIT_FSIZE, limits["file"]),
        (resource.RLIMIT_NPROC, limits["processes"]),
        (resource.RLIMIT_CORE, 0),
    )
    for kind, value in pairs:
        resource.setrlimit(kind, within(kind, value, value))


def isolation_prefix(user):
    """The unshare command that puts a stage in its own network namespace (no network) and
    its own process namespace (when its first process ends, the kernel ends all the rest),
    as user; [] where unshare cannot do that here."""
    unshare = shutil.which("unshare")
    if unshare is None:
        return []
    prefix = [unshare, "--net", "--pid", "--fork", "--mount-proc", "--kill-child"]
    if user is None:
        prefix.insert(1, "--map-current-user")
    else:
        prefix += ["--setuid", str(user[0]), "--setgid", str(user[1])]
    try:
        probe = subprocess.run(prefix + ["true"], capture_output=True, timeout=10, check=False)
    except (OSError, subprocess.TimeoutExpired):
        return []
    return prefix + ["--"] if probe.returncode == 0 else []


def _drop_to(user):
    os.setgroups([])
    os.setgid(user[1])
    os.setuid(user[0])


def preexec(limits, user, isolated):
    """The function that each stage's process runs before its command: limits, then the user
    (unshare switches user itself, once it has made its namespaces)."""

    def prepare():
        set_limits(limits)
        if user is not None and not isolated:
            _drop_to(user)

    return prepare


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
