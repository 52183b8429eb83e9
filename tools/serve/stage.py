"""Runs one stage of a run (the compiler, or annotate-run with the program) inside its walls
(sandbox.py) and limits (limits.py): the stage's files go in, the command runs in a fresh
folder, and what it wrote comes back as data: its output up to a cap, how it ended, and the
files it made that the caller asked for, handed over through a pipe. The server opens no
file that a stage could have touched."""

import fcntl
import fnmatch
import os
import re
import resource
import selectors
import shutil
import signal
import subprocess
import tempfile
import time

import limits
import sandbox

HERE = os.path.dirname(os.path.abspath(__file__))
# How often the stage's processes are summed against its limits.
SAMPLE_SECONDS = 0.02
# The files a stage hands back: names in its folder, or one folder down.
RESULT_NAME = re.compile(r"^(?:[\w.+-][\w .+-]*/)?[\w.+-][\w .+-]*$")
RESULTS_CAP = sandbox.SIZES["/run"] + limits.MIB

# The stages running now (each with its folder, without walls), to end when the server
# stops in the middle of one.
RUNNING = {}


class Broken(Exception):
    """What a stage handed back is not what walled.sh writes."""


def end_all():
    for process, folder in list(RUNNING.items()):
        _end(process, folder)


def _end(process, folder):
    """Nothing of the stage is left running when this returns. Inside the walls, the first
    process of bubblewrap's namespace is killed: the kernel then kills every other process
    of the namespace, and that first one is gone only once they all are, when bubblewrap
    itself ends. Without them (folder is the stage's own), the stage's session is killed to
    the last process, and whatever still works in its folder."""
    if folder is None:
        for first in limits.children(process.pid):
            try:
                os.kill(first, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    if folder is not None:
        limits.end_session(process.pid)
    process.wait()
    if folder is not None:
        limits.end_in_folder(os.path.realpath(folder))


def parse_results(data, keep):
    """name: bytes of each file in data, as walled.sh writes them; only names that keep's
    patterns match."""
    files = {}
    at = 0
    while at < len(data):
        end = data.find(b"\n", at, at + 1024)
        if end < 0:
            raise Broken("a file's line is cut")
        head = data[at:end].decode(errors="replace")
        kind, _, rest = head.partition(" ")
        name, _, size = rest.rpartition(" ")
        if kind != "file" or not size.isdigit() or not RESULT_NAME.match(name) or ".." in name.split("/"):
            raise Broken(f"not a file's line: {head[:80]!r}")
        if not any(fnmatch.fnmatchcase(name, pattern) for pattern in keep):
            raise Broken(f"{name}: not asked for")
        start, stop = end + 1, end + 1 + int(size)
        if stop > len(data):
            raise Broken(f"{name}: cut short")
        files[name] = data[start:stop]
        at = stop
    return files


# The descriptor on which walled.sh writes the files back (a shell names only 0 to 9); the
# stage's other descriptors are above it.
RESULTS_FD = 9


def _memory_file(name, data):
    made = os.memfd_create(name.replace("/", "_"), os.MFD_CLOEXEC)
    descriptor = fcntl.fcntl(made, fcntl.F_DUPFD_CLOEXEC, RESULTS_FD + 1)
    os.close(made)
    os.write(descriptor, data)
    os.lseek(descriptor, 0, os.SEEK_SET)
    return descriptor


def _prepare(stage_limits, user, results):
    """The stage's first process: the pipe for its files on RESULTS_FD, then its limits and
    user."""
    limited = limits.preexec(limits.with_processes(stage_limits, user), user)

    def prepare():
        if results == RESULTS_FD:
            os.set_inheritable(results, True)
        else:
            os.dup2(results, RESULTS_FD)
        limited()

    return prepare


def run(command, walls, stage_limits, environment, files=(), keep=(), stdin=b"", cap=8 * limits.MIB):
    """Runs command in a fresh folder that holds files [(name, bytes, mode)], with stdin.
    A dict: status (the command's, or None when it was stopped), stopped (None, or the
    limit that stopped it: seconds, cpu, memory, processes or output), cpu (seconds of
    processor time its processes used), stdout and stderr (bytes, each cut at cap), and
    files: name: bytes of each regular file it left that keep's patterns name."""
    descriptors = []
    folder = None
    results_in, results_out = os.pipe()
    try:
        stdin_file = _memory_file("stdin", stdin)
        descriptors.append(stdin_file)
        inner = ["sh", walls.tool("serve/walled.sh"), ",".join(keep)]
        if walls.bwrap is not None:
            placed = []
            for name, data, mode in files:
                descriptor = _memory_file(name, data)
                descriptors.append(descriptor)
                placed.append((name, descriptor, mode))
            program = sandbox.seccomp_program()
            seccomp = None
            if program is not None:
                seccomp = _memory_file("seccomp", program)
                descriptors.append(seccomp)
            work = sandbox.WORK
            arguments = walls.command(placed, inner + ["--", *command], seccomp)
        else:
            folder = work = tempfile.mkdtemp(prefix="annotate-serve-run.")
            for name, data, mode in files:
                with open(os.open(os.path.join(folder, name), os.O_WRONLY | os.O_CREAT | os.O_EXCL, mode), "wb") as out:
                    out.write(data)
            if walls.user is not None:
                for name in [".", *(name for name, _, _ in files)]:
                    os.chown(os.path.join(folder, name), *walls.user)
            arguments = inner + ["--alone", "--", *command]
        for descriptor in descriptors[1:]:
            os.set_inheritable(descriptor, True)
        used_before = resource.getrusage(resource.RUSAGE_CHILDREN)
        process = subprocess.Popen(
            arguments,
            stdin=stdin_file,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            cwd=folder or "/",
            env=dict(environment, HOME=work, TMPDIR=work),
            start_new_session=True,
            # Only the descriptors made inheritable here: the files, and the pipe that
            # _prepare puts on RESULTS_FD (where close_fds would close it again).
            close_fds=False,
            preexec_fn=_prepare(stage_limits, walls.user, results_out),
        )
        os.close(results_out)
        results_out = None
        RUNNING[process] = folder
        try:
            ran = _follow(process, stage_limits, cap, results_in, folder)
        finally:
            RUNNING.pop(process, None)
        used = resource.getrusage(resource.RUSAGE_CHILDREN)
        ran["cpu"] = max(ran["cpu"], used.ru_utime + used.ru_stime - used_before.ru_utime - used_before.ru_stime)
        results = ran.pop("results")
        try:
            ran["files"] = parse_results(results, keep) if ran["stopped"] is None else {}
        except Broken as error:
            ran["files"] = {}
            ran["stderr"] += f"\nannotate-serve: the stage's files could not be read back: {error}\n".encode()
        return ran
    finally:
        for descriptor in descriptors + [results_in] + ([results_out] if results_out is not None else []):
            os.close(descriptor)
        if folder is not None:
            shutil.rmtree(folder, ignore_errors=True)


def _follow(process, stage_limits, cap, results, folder):
    streams = {process.stdout.fileno(): "stdout", process.stderr.fileno(): "stderr", results: "results"}
    caps = {"stdout": cap, "stderr": cap, "results": RESULTS_CAP}
    chunks = {name: [] for name in streams.values()}
    sizes = dict.fromkeys(chunks, 0)
    deadline = time.monotonic() + stage_limits["seconds"]
    stopped = None
    cpu = 0.0
    sampled = 0.0
    with selectors.DefaultSelector() as selector:
        for descriptor in streams:
            selector.register(descriptor, selectors.EVENT_READ)
        while selector.get_map() and stopped is None:
            now = time.monotonic()
            if now >= deadline:
                stopped = "seconds"
                break
            if now - sampled >= SAMPLE_SECONDS:
                sampled = now
                used = limits.usage(process.pid)
                cpu = max(cpu, used["cpu"])
                stopped = limits.over(dict(used, cpu=cpu), stage_limits)
                if stopped:
                    break
            for key, _ in selector.select(timeout=min(deadline - now, SAMPLE_SECONDS)):
                data = os.read(key.fd, 65536)
                if not data:
                    selector.unregister(key.fd)
                    continue
                name = streams[key.fd]
                chunks[name].append(data)
                sizes[name] += len(data)
                if sizes[name] > caps[name]:
                    stopped = "output"
    if stopped is None:
        try:
            process.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            stopped = "seconds"
    # What it left behind (a child that outlived it, without the walls) goes too.
    _end(process, folder)
    process.stdout.close()
    process.stderr.close()
    return {
        "cpu": cpu,
        "status": None if stopped else process.returncode,
        "stopped": stopped,
        "timed_out": stopped == "seconds",
        "capped": stopped == "output",
        "stdout": b"".join(chunks["stdout"])[:cap],
        "stderr": b"".join(chunks["stderr"])[:cap],
        "results": b"".join(chunks["results"]),
    }
