"""The walls of each stage of a run, made by bubblewrap (bwrap, the sandbox Flatpak uses):
the machine's file system read-only, the learner's home and every shared temporary folder
hidden, a fresh folder of bounded size the only place to write, no network, and a process
namespace of its own, whose every process dies with the stage.

Inside, the stage's files are in WORK; annotate-run and this folder's walled.sh are in
TOOLS, annotate-run's prebuilt helpers in CACHE, both read-only."""

import os
import pwd
import shutil
import struct
import subprocess

MIB = 1024 * 1024
WORK = "/run/work"
TOOLS = "/run/tools"
CACHE = "/run/cache"
# What a stage may write, in all: its folder, and the temporary folders a program may use.
# Each is a tmpfs of its own size; their sum bounds the stage's writing.
SIZES = {"/run": 96 * MIB, "/tmp": 8 * MIB, "/var/tmp": 4 * MIB, "/dev/shm": 4 * MIB}
DISK = sum(SIZES.values())
# Folders that hold what a run must not see: the learners' homes (a program reading ~/.ssh),
# and the sockets of the desktop's session and of agents (those on a read-only file system
# can still be connected to).
HIDDEN = ("/home", "/root", "/run", "/tmp", "/var/tmp", "/var/run", "/mnt", "/media", "/srv")

FIX = {
    "missing": "install bubblewrap (Debian and Ubuntu: sudo apt-get install bubblewrap)",
    "userns": (
        "bubblewrap needs unprivileged user namespaces, which this machine does not allow. On Ubuntu 23.10 "
        "and later, AppArmor restricts them: allow them with `sudo sysctl "
        "kernel.apparmor_restrict_unprivileged_userns=0`, or give bwrap an AppArmor profile that allows "
        "them. Elsewhere, `sudo sysctl user.max_user_namespaces=10000` (and, on older Debian kernels, "
        "`sudo sysctl kernel.unprivileged_userns_clone=1`) allows them"
    ),
}
UNWALLED_OPTION = "--unwalled"

# Memory that no process holds as its own, and so no sum of the stage's processes counts:
# an anonymous file's pages (memfd_create, then write) and a System V shared segment's
# (shmget). A stage may make neither: each such call fails with EPERM. By machine: its
# audit architecture, and the numbers of memfd_create and shmget.
REFUSED_CALLS = {
    "x86_64": (0xC000003E, (319, 29)),
    "aarch64": (0xC00000B7, (279, 194)),
}
# x86_64's x32 calls, numbered from here, are refused whole, as are calls of another
# architecture (a 32-bit int 0x80).
X32_CALLS = 0x40000000


def seccomp_program(machine=None):
    """The classic BPF program (as bwrap's --seccomp reads it) that refuses REFUSED_CALLS
    to a stage; None on a machine it does not know."""
    known = REFUSED_CALLS.get(machine or os.uname().machine)
    if known is None:
        return None
    arch, calls = known
    load, equal, at_least, answer = 0x20, 0x15, 0x35, 0x06
    allow, refuse = 0x7FFF0000, 0x00050000 | 1  # SECCOMP_RET_ALLOW, SECCOMP_RET_ERRNO | EPERM
    refused_at = 5 + len(calls)  # the index of the last instruction, which refuses
    program = [(load, 0, 0, 4), (equal, 0, refused_at - 2, arch), (load, 0, 0, 0),
               (at_least, refused_at - 4, 0, X32_CALLS)]
    program += [(equal, refused_at - 5 - index, 0, call) for index, call in enumerate(calls)]
    program += [(answer, 0, 0, allow), (answer, 0, 0, refuse)]
    return b"".join(struct.pack("=HBBI", *instruction) for instruction in program)


class Walls:
    """How the stages of this server are walled: bwrap's path, or None where the user
    accepted runs without walls (unwalled); the user they run as ((uid, gid), or None for
    ours); the folders read-only inside (the tools, the helpers), and the server's own
    folder of kept objects; refused, why runs are refused, if they are."""

    def __init__(self, bwrap, user, tools, cache, objects):
        self.bwrap = bwrap
        self.user = user
        self.tools = tools
        self.cache = cache
        self.objects = objects
        self.refused = None
        self.unwalled = False

    def tool(self, relative):
        """The path of one of the tools' files, as a stage sees it."""
        return os.path.join(TOOLS if self.bwrap else self.tools, relative)

    def helpers(self):
        """The folder of annotate-run's helpers (XDG_CACHE_HOME), as a stage sees it."""
        return CACHE if self.bwrap else self.cache

    def homes(self):
        """The homes to hide beyond HIDDEN: the user's, wherever the password file or HOME
        puts it."""
        found = set()
        uid = os.getuid() if self.user is None else self.user[0]
        try:
            found.add(pwd.getpwuid(uid).pw_dir)
        except KeyError:
            pass
        if os.environ.get("HOME"):
            found.add(os.environ["HOME"])
        return sorted(home for home in found if os.path.isdir(home) and os.path.realpath(home) != "/")

    def command(self, files, inner, seccomp=None):
        """The bwrap command that runs inner (a list) in WORK, with files there:
        [(name, descriptor, mode)], and the calls that seccomp (a descriptor of
        seccomp_program's) refuses; each descriptor is read once, as bwrap starts."""
        arguments = [self.bwrap, "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc"]
        for folder in HIDDEN + tuple(self.homes()):
            if folder in SIZES or not os.path.isdir(folder) or os.path.islink(folder):
                continue
            arguments += ["--tmpfs", folder, "--remount-ro", folder]
        for folder, size in SIZES.items():
            arguments += ["--size", str(size), "--tmpfs", folder]
        # /dev is a tmpfs of bwrap's, of no set size: only its shm is for writing.
        arguments += ["--remount-ro", "/dev"]
        arguments += ["--ro-bind", self.tools, TOOLS, "--ro-bind", self.cache, CACHE, "--dir", WORK]
        for name, descriptor, mode in files:
            arguments += ["--perms", f"{mode:o}", "--file", str(descriptor), f"{WORK}/{name}"]
        if seccomp is not None:
            arguments += ["--seccomp", str(seccomp)]
        arguments += ["--unshare-all", "--unshare-user", "--disable-userns", "--die-with-parent", "--new-session",
                      "--chdir", WORK, "--", *inner]
        return arguments


def find_bwrap():
    return shutil.which("bwrap")


def problem(walls, preexec):
    """Why stages cannot be walled here (with what to do), or None: a stage that does
    nothing is tried inside the walls, as the user that runs them."""
    if walls.bwrap is None:
        return f"bubblewrap (bwrap) is not found: {FIX['missing']}"
    try:
        tried = subprocess.run(walls.command([], ["true"]), capture_output=True, timeout=20, check=False,
                               preexec_fn=preexec)
    except subprocess.TimeoutExpired:
        return "bubblewrap did not start a stage in 20 s"
    except OSError as error:
        return f"cannot run {walls.bwrap}: {error.strerror}: {FIX['missing']}"
    if tried.returncode == 0:
        return None
    said = tried.stderr.decode(errors="replace").strip().splitlines()
    words = said[-1] if said else f"status {tried.returncode}"
    if "Unknown option" in words or "Unknown action" in words:
        return f"this bubblewrap is too old for the walls ({words}): install a newer bubblewrap"
    if "namespace" in words.lower() or "Operation not permitted" in words or "Permission denied" in words:
        return f"bubblewrap cannot make the walls here ({words}). {FIX['userns']}"
    return f"bubblewrap cannot make the walls here: {words}"


def refusal(reason):
    """What the server says, at its start and to each Run, where it cannot wall the runs."""
    return (f"Runs are refused: they cannot be walled in here, and a program pasted from anywhere could then read "
            f"and change your files. Why: {reason}. To run programs without walls anyway, at your own risk, "
            f"start annotate-serve with {UNWALLED_OPTION}.")
