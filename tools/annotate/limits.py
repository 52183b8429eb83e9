"""The process limits a user may have set (ulimit -f, ulimit -v) that a run under gdb
reaches sooner than a plain run: said as such, in place of what breaks."""

import os
import resource

# What each of the run's files is, for the message; the others are the tool's own.
FILES = {"output": "the program's standard output", "errors": "its standard error",
         "writes": "the record of its writes", "events.json": "the tracer's events"}


def soft_limit(kind):
    """The soft limit of that kind, or None where there is none."""
    soft, _ = resource.getrlimit(kind)
    return None if soft == resource.RLIM_INFINITY else soft


def file_size_reached(paths):
    """The message when a file of the run reached the limit on a file's size, else None:
    the file was cut there (and a program that wrote past it was ended by SIGXFSZ)."""
    limit = soft_limit(resource.RLIMIT_FSIZE)
    if limit is None:
        return None
    for path in paths:
        if os.path.exists(path) and os.path.getsize(path) >= limit:
            what = FILES.get(os.path.basename(path), os.path.basename(path))
            return (f"the size of a file is limited to {limit} bytes (ulimit -f), and {what} reached it, so the "
                    "run was cut: annotate-run keeps the program's output and a record of each of its writes in "
                    "files; raise the limit (ulimit -f unlimited) and run it again")
    return None


def memory_limit():
    """The smaller of the limits on the address space and the data segment, or None."""
    found = [limit for limit in map(soft_limit, (resource.RLIMIT_AS, resource.RLIMIT_DATA)) if limit is not None]
    return min(found) if found else None


# One malloc arena for gdb: each of its worker threads would otherwise reserve an arena of
# 64 MiB of address space. Under a limit on it, they then fail at random, and gdb hangs:
# its workers call exit() together and deadlock, or its Python loops on failed allocations.
ONE_ARENA = "glibc.malloc.arena_max=1"


def gdb_tunables(users):
    """(GLIBC_TUNABLES for gdb under a memory limit, the gdb command that gives the program
    the user's own): the tunables are read as a process starts, so the program must not
    inherit gdb's."""
    tunables = ONE_ARENA if not users else f"{users}:{ONE_ARENA}"
    restored = "unset environment GLIBC_TUNABLES" if users is None else f"set environment GLIBC_TUNABLES={users}"
    return tunables, restored


def with_memory_note(failure):
    """gdb's or the tracer's failure, said first to be the memory limit's where there is one."""
    limit = memory_limit()
    if limit is None:
        return failure
    return (f"memory is limited to {limit // 2**20} MiB (ulimit -v or -d), and gdb may need more than that: "
            f"raise the limit and run it again. {failure}")


def memory_message():
    """What to say when the tool itself ran out of memory."""
    limit = memory_limit()
    if limit is None:
        return "out of memory"
    return (f"out of memory: the address space is limited to {limit // 2**20} MiB (ulimit -v or -d); "
            "gdb and annotate-run need more than the program alone: raise the limit and run it again")
