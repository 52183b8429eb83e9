"""Runs one stage of a run (the compiler, or annotate-run with the program) inside the
walls of limits.py, and gives back what it wrote, up to a cap, and how it ended."""

import os
import resource
import selectors
import signal
import subprocess
import time

import limits


# The stages running now, to end when the server stops in the middle of one.
RUNNING = set()


def end_all():
    for process in list(RUNNING):
        _end(process)


def _end(process, cwd=None):
    """Nothing of the stage is left running: its session, killed to the last process, and
    whatever still works in its folder."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    limits.end_session(process.pid)
    process.wait()
    if cwd is not None:
        limits.end_in_folder(os.path.realpath(cwd))


def run(command, walls, stage_limits, cwd, environment, stdin_path=None, cap=8 * limits.MIB):
    """A dict: cpu (seconds of processor time its processes used), status (the command's, or
    None when it was stopped), stdout and stderr (bytes, each cut at cap), timed_out and
    capped (why it was stopped)."""
    prefix = walls["prefix"]
    used_before = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(stdin_path or os.devnull, "rb") as stdin:
        process = subprocess.Popen(
            prefix + command,
            stdin=stdin,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            cwd=cwd,
            env=environment,
            start_new_session=True,
            preexec_fn=limits.preexec(limits.with_processes(stage_limits, walls["user"]), walls["user"], bool(prefix)),
        )
    RUNNING.add(process)
    try:
        return _follow(process, stage_limits, cap, used_before, cwd)
    finally:
        RUNNING.discard(process)


def _follow(process, stage_limits, cap, used_before, cwd):
    chunks = {process.stdout: [], process.stderr: []}
    sizes = {process.stdout: 0, process.stderr: 0}
    deadline = time.monotonic() + stage_limits["seconds"]
    timed_out = capped = False
    with selectors.DefaultSelector() as selector:
        for stream in chunks:
            selector.register(stream, selectors.EVENT_READ)
        while selector.get_map():
            left = deadline - time.monotonic()
            if left <= 0:
                timed_out = True
                break
            for key, _ in selector.select(timeout=left):
                data = os.read(key.fileobj.fileno(), 65536)
                if not data:
                    selector.unregister(key.fileobj)
                    continue
                chunks[key.fileobj].append(data)
                sizes[key.fileobj] += len(data)
                if sizes[key.fileobj] > cap:
                    capped = True
            if capped:
                break
    stopped = timed_out or capped
    if stopped:
        _end(process, cwd)
    else:
        try:
            process.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            timed_out = stopped = True
            _end(process, cwd)
        # What it left behind (a child that outlived it) goes too.
        _end(process, cwd)
    process.stdout.close()
    process.stderr.close()
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = used.ru_utime + used.ru_stime - used_before.ru_utime - used_before.ru_stime
    return {
        "cpu": cpu,
        "status": None if stopped else process.returncode,
        "stdout": b"".join(chunks[process.stdout])[:cap],
        "stderr": b"".join(chunks[process.stderr])[:cap],
        "timed_out": timed_out,
        "capped": capped,
    }
