"""The server's own folder, kept while it serves: the copy of annotate-run (and of walled.sh)
that the stages read, annotate-run's helpers built once, and the object files kept between
runs, which only the server reads and writes."""

import os
import shutil
import subprocess
import sys
import tempfile

TOOLS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))


class Kept:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="annotate-serve.")
        # Readable by the user that runs the stages (nobody, when started as root).
        os.chmod(self.root, 0o755)
        self.tools = os.path.join(self.root, "tools")
        # Only what the stages run, links copied as links: nothing else of the folder the
        # tools stand in is read, however large.
        os.mkdir(self.tools)
        shutil.copy(os.path.join(TOOLS, "annotate-run"), self.tools)
        shutil.copytree(os.path.join(TOOLS, "annotate"), os.path.join(self.tools, "annotate"), symlinks=True,
                        ignore=shutil.ignore_patterns("__pycache__", "*.pyc"))
        os.mkdir(os.path.join(self.tools, "serve"))
        shutil.copy(os.path.join(TOOLS, "serve", "walled.sh"), os.path.join(self.tools, "serve"))
        self.cache = os.path.join(self.root, "cache")
        os.mkdir(self.cache)
        self.objects = os.path.join(self.root, "objects")
        os.mkdir(self.objects, 0o700)

    def build_helpers(self):
        """annotate-run's helpers, built here once, as a stage would build them (no CC): the
        stages see this folder read-only. Returns the error's words, or None."""
        built = subprocess.run(
            [sys.executable, "-S", "-c", "import sys; sys.path.insert(0, sys.argv[1]); import native; native.helpers()",
             os.path.join(self.tools, "annotate")],
            env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "XDG_CACHE_HOME": self.cache, "LANG": "C.UTF-8"},
            capture_output=True, check=False)
        if built.returncode != 0:
            said = built.stderr.decode(errors="replace").strip().splitlines()
            return said[-1] if said else f"status {built.returncode}"
        # Built in a private folder, renamed into place: readable, then, by every user.
        for folder, _, names in os.walk(self.cache):
            os.chmod(folder, 0o755)
            for name in names:
                os.chmod(os.path.join(folder, name), 0o755)
        return None

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)
