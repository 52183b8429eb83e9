"""The tool's two small C programs, built once and kept in a cache.

native/launcher.c starts the traced program without a shell, and
native/write_recorder.c, preloaded into it, records each write to standard
output with its return addresses, so that gdb need not stop at each one. They
are compiled with the first C compiler found ($CC, cc, gcc, clang) into
$XDG_CACHE_HOME/annotate-run (~/.cache/annotate-run), in a folder named after
the digest of the sources, the compiler, its flags and the machine: an edited
source or a changed flag is built anew.
"""

import hashlib
import os
import shlex
import shutil
import subprocess
import tempfile

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "native")
# Each helper by the name it is built as: its source, and the options it needs (a C
# library older than glibc 2.34 keeps dlsym in libdl).
HELPERS = {
    "launcher": ("launcher.c", []),
    "write_recorder.so": ("write_recorder.c", ["-shared", "-fPIC", "-ldl"]),
}
# Without optimisation: with it, glibc's stdio.h defines some of the wrapped functions
# inline (putc_unlocked, fwrite_unlocked), and the recorder's own definitions clash.
FLAGS = ["-std=gnu11", "-O0", "-Wall", "-Wextra", "-Wpedantic"]
# ld.so splits LD_PRELOAD at these, with no way to escape them.
PRELOAD_SEPARATORS = (" ", ":")


class BuildError(Exception):
    """The helpers could not be built; the message says why and what to do."""


def compiler():
    """The C compiler's command: $CC as the shell would split it, else cc, gcc or clang."""
    if os.environ.get("CC", "").strip():
        return shlex.split(os.environ["CC"])
    for name in ("cc", "gcc", "clang"):
        found = shutil.which(name)
        if found is not None:
            return [found]
    raise BuildError("no C compiler to build its helpers (cc, gcc or clang; Debian: apt-get install gcc)")


def cache_directory():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "annotate-run")


def helpers():
    """(launcher, recorder): the paths of the built helpers, built first if need be."""
    command = compiler()
    built = os.path.join(cache_directory(), build_key(command))
    launcher, recorder = (os.path.join(built, name) for name in HELPERS)
    if any(separator in recorder for separator in PRELOAD_SEPARATORS):
        raise BuildError(f"{recorder}: LD_PRELOAD cannot name a path with a space or a colon; "
                         "set XDG_CACHE_HOME to a folder without one")
    if not os.path.isdir(built):
        build(command, built)
    return launcher, recorder


def build_key(command):
    """The name of the folder the helpers are built in: a digest of all that makes them,
    the machine (a home folder may be shared by machines of other kinds), the compiler's
    command, the flags and each helper's name, options and source."""
    digest = hashlib.sha256()
    for word in [os.uname().machine, *command, *FLAGS]:
        digest.update(word.encode() + b"\0")
    for name, (source, options) in HELPERS.items():
        digest.update(b"\0".join(word.encode() for word in [name, source, *options]) + b"\0")
        with open(os.path.join(HERE, source), "rb") as text:
            digest.update(text.read())
    return digest.hexdigest()[:16]


def build(command, built):
    """Builds both into a fresh folder, then renames it into place: runs that build at the
    same time each see either nothing or both helpers whole. Returns the compiler's
    warnings, if any."""
    try:
        os.makedirs(os.path.dirname(built), exist_ok=True)
        scratch = tempfile.mkdtemp(prefix="building.", dir=os.path.dirname(built))
    except OSError as error:
        raise unwritable(built, error) from error
    try:
        warnings = "".join(
            compile_helper(command, source, os.path.join(scratch, name), options)
            for name, (source, options) in HELPERS.items()
        )
        try:
            os.rename(scratch, built)
        except OSError as error:
            if not os.path.isdir(built):  # not merely another run's build, renamed first
                raise unwritable(built, error) from error
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return warnings


def compile_helper(command, source, output, options):
    """Compiles one helper; returns the compiler's warnings."""
    arguments = command + FLAGS + ["-o", output, os.path.join(HERE, source)] + options
    try:
        compiled = subprocess.run(arguments, capture_output=True, check=False)
    except FileNotFoundError as error:
        raise BuildError(f"no C compiler {command[0]} to build its helpers (from $CC)") from error
    diagnostics = compiled.stderr.decode(errors="replace")
    if compiled.returncode != 0:
        raise BuildError(f"cannot build its helper {source} with {' '.join(command)}:\n{diagnostics}")
    return diagnostics


def unwritable(built, error):
    return BuildError(f"cannot build its helpers in {built}: {error.strerror} "
                      "(XDG_CACHE_HOME names the folder to build them in)")
