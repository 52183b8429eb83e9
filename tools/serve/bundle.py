"""The page's script: its code (page/app.mjs) with the editor, CodeMirror, from npm with
the committed lock file, bundled by esbuild into one file. It is built once, on first use,
into the cache ($XDG_CACHE_HOME/annotate-serve, by default ~/.cache/annotate-serve), in a
folder named after what went into it; configuring the build's tests builds it there first.
  python3 tools/serve/bundle.py     (builds it, and prints its path)"""

import hashlib
import os
import re
import shutil
import subprocess
import sys

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "page")
INPUTS = ("package.json", "package-lock.json", "app.mjs")
OUTPUT = "app.js"


class BundleError(Exception):
    pass


# npm's codes for a registry it could not reach.
UNREACHED = re.compile(r"\b(ECONNREFUSED|ENOTFOUND|EAI_AGAIN|ETIMEDOUT|ENETUNREACH|EHOSTUNREACH|ECONNRESET|"
                       r"ERR_SOCKET_TIMEOUT)\b")


def registry(npm, folder):
    """The registry npm fetches from, by its registry setting."""
    try:
        done = subprocess.run([npm, "config", "get", "registry"], cwd=folder, capture_output=True, timeout=60,
                              check=False)
    except (OSError, subprocess.TimeoutExpired):
        return None
    return done.stdout.decode(errors="replace").strip() or None


def unreached(npm, folder, said):
    """What to say when npm could not reach its registry."""
    where = registry(npm, folder)
    return BundleError(
        f"the first start installs the editor (CodeMirror) from the npm registry"
        f"{f' ({where})' if where else ''}, which it could not reach ({UNREACHED.search(said)[1]}): connect "
        "to the network, or set npm's registry setting to one you can reach (npm config set registry URL), "
        "then start again")


def cache_root():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(base, "annotate-serve")


def _digest():
    digest = hashlib.sha256()
    for name in INPUTS:
        with open(os.path.join(PAGE, name), "rb") as part:
            digest.update(name.encode() + b"\0" + part.read() + b"\0")
    return digest.hexdigest()[:16]


def _run(command, folder, what):
    try:
        done = subprocess.run(command, cwd=folder, capture_output=True, timeout=600, check=False)
    except OSError as error:
        raise BundleError(f"{what}: cannot run {command[0]}: {error.strerror} (Debian: apt-get install nodejs npm)") \
            from error
    except subprocess.TimeoutExpired as expired:
        raise BundleError(f"{what}: {command[0]} took longer than 10 minutes") from expired
    if done.returncode != 0:
        said = done.stderr.decode(errors="replace")
        if command[1:2] == ["ci"] and UNREACHED.search(said):
            raise unreached(command[0], folder, said)
        # npm's first words on it (its code, and what it tried), not the path of its log.
        lines = [line.strip() for line in said.splitlines()
                 if line.strip() and "complete log" not in line]
        said = "; ".join(lines[:2])[:300] if lines else f"status {done.returncode}"
        raise BundleError(f"{what} failed: {said}")


def bundle():
    """The path of the bundled script, built first if it is not there yet."""
    folder = os.path.join(cache_root(), "page-" + _digest())
    built = os.path.join(folder, OUTPUT)
    if os.path.exists(built):
        return built
    npm = shutil.which("npm")
    if npm is None:
        raise BundleError("npm not found: the editor is bundled from npm on first use (Debian: apt-get install npm)")
    work = folder + ".part"
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name in INPUTS:
        shutil.copyfile(os.path.join(PAGE, name), os.path.join(work, name))
    # No install scripts: esbuild's binary comes as a package of its own.
    try:
        # One try, and a short wait: without the registry, it says so at once.
        _run([npm, "ci", "--ignore-scripts", "--no-audit", "--no-fund", "--loglevel=error", "--fetch-retries=0",
              "--fetch-timeout=30000"], work, "installing the editor from npm (npm ci)")
        _run([os.path.join(work, "node_modules", ".bin", "esbuild"), "app.mjs", "--bundle", "--minify",
              "--format=iife", "--target=es2020", "--legal-comments=none", f"--outfile={OUTPUT}"], work,
             "bundling the editor (esbuild)")
    except BundleError:
        shutil.rmtree(work, ignore_errors=True)
        raise
    shutil.rmtree(os.path.join(work, "node_modules"))
    shutil.rmtree(folder, ignore_errors=True)
    os.replace(work, folder)
    return built


if __name__ == "__main__":
    try:
        print(bundle())
    except BundleError as error:
        print(f"annotate-serve: {error}", file=sys.stderr)
        sys.exit(1)
