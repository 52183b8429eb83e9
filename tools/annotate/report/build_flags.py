"""The program's compilation units and the options each was compiled with, read from its
debug information (binutils' readelf), so that clang++ parses the sources as the build did."""

import functools
import json
import os
import re
import shlex
import subprocess

# Where the system's and the compilers' headers and libraries live: never a program's own.
SYSTEM_DIRECTORIES = ("/usr/include/", "/usr/lib/", "/usr/local/include/", "/usr/local/lib/", "/usr/share/")
SOURCE_SUFFIXES = (".cpp", ".cc", ".cxx", ".c++", ".C")

ATTRIBUTE = re.compile(r"DW_AT_(producer|name|comp_dir)\s*:\s*(?:\([^)]*\):\s*)?(.*)$")
# The options that change what the sources mean; codegen options change nothing in the AST.
# -fno-elide-constructors is kept: it decides whether the NRVO happens.
MEANING_OPTIONS = ("-std=", "-D", "-U", "-I", "-isystem", "-iquote", "-idirafter", "-include", "-fno-elide-constructors")
GNU_LANGUAGE = re.compile(r"GNU C\+\+(\d+) ")
CLANG_VERSION = re.compile(r"clang version (\d+)\.")
TAKES_VALUE = ("-D", "-U", "-I", "-isystem", "-iquote", "-idirafter", "-include")


class Unit:
    """One compilation unit: its source, the folder it was compiled in, and the options kept."""

    def __init__(self, source, directory, options, assumed=None, compiler=None):
        self.compiler = compiler  # "gnu" for g++, "clang" for clang++, from the producer
        self.source = source
        self.directory = directory
        self.options = options
        self.assumed = assumed  # the standard taken where the debug information names none

    def __repr__(self):
        return f"Unit({self.source!r}, {self.directory!r}, {self.options!r})"


def units_of_readelf(text):
    """[(name, comp_dir, producer)] of each compilation unit in readelf's --debug-dump=info."""
    units = []
    current = None
    for line in text.splitlines():
        if "Compilation Unit @" in line:
            current = {}
            units.append(current)
            continue
        match = ATTRIBUTE.search(line)
        if match and current is not None and match.group(1) not in current:
            current[match.group(1)] = match.group(2).strip()
    return [(unit.get("name", ""), unit.get("comp_dir", ""), unit.get("producer", "")) for unit in units]


def kept_options(producer):
    """The options of the producer string that change what the sources mean, in order.
    g++ writes '-std=c++17 ...' after its version; clang's -grecord-command-line its whole
    command line, with a value apart from its option ('-D X=0', '-I /tmp')."""
    try:
        words = shlex.split(producer)
    except ValueError:
        words = producer.split()
    kept = []
    index = 0
    while index < len(words):
        word = words[index]
        if word in TAKES_VALUE and index + 1 < len(words):
            kept += [word + words[index + 1]]
            index += 2
            continue
        if word.startswith(MEANING_OPTIONS) and word not in ("-include",):
            kept.append(word)
        index += 1
    language = GNU_LANGUAGE.match(producer)
    if language and not any(option.startswith("-std=") for option in kept):
        # g++ names the standard it compiled to even when no -std was given.
        kept.insert(0, f"-std=gnu++{language.group(1)}")
    return kept


def assumed_standard(producer, options):
    """(-std option, why) for a clang++ build that recorded no -std: its compiler's default,
    gnu++14 before clang 16, gnu++17 from it; None where the standard is known."""
    version = CLANG_VERSION.search(producer)
    if version is None or any(option.startswith("-std=") for option in options):
        return None
    major = int(version.group(1))
    standard = "gnu++14" if major < 16 else "gnu++17"
    return f"-std={standard}", f"{standard}, clang {major}'s default"


def compile_commands_options(directory, source):
    """The -D and -I options of the source's entry in the build folder's compile_commands.json,
    when there is one: g++ does not write them into the producer string."""
    path = os.path.join(directory, "compile_commands.json")
    try:
        with open(path, encoding="utf-8") as commands:
            entries = json.load(commands)
    except (OSError, ValueError):
        return []
    for entry in entries:
        file = os.path.normpath(os.path.join(entry.get("directory", directory), entry.get("file", "")))
        if file == os.path.normpath(source):
            words = entry["arguments"] if "arguments" in entry else shlex.split(entry.get("command", ""))
            return [option for option in kept_options(" ".join(shlex.quote(word) for word in words))
                    if not option.startswith("-std=")]
    return []


@functools.lru_cache(maxsize=None)
def is_own(path):
    return path is not None and not path.startswith(SYSTEM_DIRECTORIES) and os.path.exists(path)


def units(program, readelf="readelf"):
    """The program's own C++ compilation units, with the options that clang++ needs."""
    done = subprocess.run(
        [readelf, "--debug-dump=info", "--dwarf-depth=1", program],
        capture_output=True, text=True, errors="replace", check=False,
    )
    if done.returncode != 0:
        raise OSError(done.stderr.strip() or f"{readelf} failed")
    found = []
    for name, directory, producer in units_of_readelf(done.stdout):
        source = os.path.normpath(os.path.join(directory, name))
        if not source.endswith(SOURCE_SUFFIXES) or not is_own(source):
            continue
        options = kept_options(producer)
        for option in compile_commands_options(directory, source):
            if option not in options:
                options.append(option)
        assumed = assumed_standard(producer, options)
        if assumed is not None:
            options.insert(0, assumed[0])
        compiler = "gnu" if GNU_LANGUAGE.match(producer) else "clang" if CLANG_VERSION.search(producer) else None
        found.append(Unit(source, directory, options, assumed and assumed[1], compiler))
    return found
