"""The processes the report side starts and waits for in threads (clang++), kept so that a
run stopped by a signal stops them too: a signal sent to annotate-run alone (by kill, by
annotate-serve) does not reach them, and the threads waiting for them would wait on."""

import subprocess
import threading

# Reentrant: the signal handler that stops them runs in the main thread, which may hold it.
_LOCK = threading.RLock()
_RUNNING = set()
_STOPPING = []  # not empty once stop_all() was called


class Stopped(Exception):
    """The run is being stopped: no process is started any more."""


def start(command, **options):
    """subprocess.Popen(command, **options), kept until finished(process)."""
    with _LOCK:
        if _STOPPING:
            raise Stopped()
        process = subprocess.Popen(command, **options)
        _RUNNING.add(process)
    return process


def finished(process):
    with _LOCK:
        _RUNNING.discard(process)


def run(command, **options):
    """(status, standard output, standard error) of a command, its output captured."""
    process = start(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **options)
    try:
        out, err = process.communicate()
    finally:
        finished(process)
    return process.returncode, out, err


def stop_all():
    """Kills the processes still running; none is started after."""
    with _LOCK:
        _STOPPING.append(True)
        for process in _RUNNING:
            if process.poll() is None:
                process.kill()
