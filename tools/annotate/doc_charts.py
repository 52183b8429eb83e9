"""Makes the guide's charts, docs/charts/<program>/<check>.svg, with annotate-run:
rational-demo's full run and its testSetGet, friend-demo's full run. With
--pages, makes the step pages of the same runs instead, docs/steps/<program>/<check>.html,
with the reasons of each step (--why).
With --compare, writes nothing and fails when DIR's files differ from them."""

import argparse
import filecmp
import os
import subprocess
import sys
import tempfile

TOOL = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "annotate-run")


def runs(rational_demo, friend_demo, input_path):
    """(program, arguments, standard input, subfolder, the class the charts show) of each
    run that makes charts."""
    return [
        (rational_demo, [], input_path, "rational-demo", "Rational"),
        (rational_demo, ["testSetGet"], os.devnull, "rational-demo", "Rational"),
        (friend_demo, [], os.devnull, "friend-demo", "Flower"),
    ]


# Where the guide's commands find the programs, from the source tree: each chart's subtitle
# names the program as annotate-run was given it.
TYPED = os.path.join("build", "gcc-annotate", "bin")


def make(options, directory):
    with tempfile.TemporaryDirectory(prefix="doc_charts.") as tree:
        # This build's programs where the guide's commands find them, whichever build this is.
        os.makedirs(os.path.join(tree, TYPED))
        for program in (options.rational_demo, options.friend_demo):
            os.symlink(os.path.abspath(program), os.path.join(tree, TYPED, os.path.basename(program)))
        make_in(tree, options, os.path.abspath(directory))


def make_in(tree, options, directory):
    for program, arguments, stdin_path, folder, traced in runs(options.rational_demo, options.friend_demo,
                                                               os.path.abspath(options.input)):
        program = os.path.join(TYPED, os.path.basename(program))
        with open(stdin_path, "rb") as stdin:
            made = os.path.join(directory, folder)
            # docs/steps/<program>/ links to the guide beside docs/steps; its steps give the
            # compiler's reasons, which clang++ reads from the sources.
            if options.pages:
                wanted = ["--pages", made, "--guide-link", "../../reading-the-transcript.html", "--why"]
            else:
                wanted = ["--charts", made]
            # The tracer finds the checks or demonstrations, the sections, in the program's
            # own table of them; the charts and pages show its one class.
            wanted += ["--class", traced]
            gdb = os.path.abspath(options.gdb) if os.sep in options.gdb else options.gdb  # run from the tree
            command = [sys.executable, TOOL, "--gdb", gdb, *wanted, program, *arguments]
            subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, check=True, cwd=tree)


def files_ending(directory, ending):
    found = []
    for root, _, files in os.walk(directory):
        found += [os.path.relpath(os.path.join(root, name), directory) for name in files if name.endswith(ending)]
    return sorted(found)


def compare(made, committed, ending=".svg"):
    """The differences as lines; none when the two folders hold the same files."""
    problems = []
    made_files, committed_files = files_ending(made, ending), files_ending(committed, ending)
    problems += [f"missing: {name}" for name in made_files if name not in committed_files]
    problems += [f"no longer made: {name}" for name in committed_files if name not in made_files]
    for name in made_files:
        if name in committed_files and not filecmp.cmp(
            os.path.join(made, name), os.path.join(committed, name), shallow=False
        ):
            problems.append(f"differs: {name}")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--gdb", default="gdb")
    parser.add_argument("--compare", action="store_true")
    parser.add_argument("--pages", action="store_true", help="the step pages instead of the charts")
    parser.add_argument("rational_demo")
    parser.add_argument("friend_demo")
    parser.add_argument("input", help="rational-demo's standard input: four integers")
    parser.add_argument("directory")
    options = parser.parse_args(argv)
    directory = options.directory
    if options.pages:
        ending, what, target = ".html", "step pages", "annotate-pages"
    else:
        ending, what, target = ".svg", "charts", "annotate-charts"
    if not options.compare:
        make(options, directory)
        return 0
    with tempfile.TemporaryDirectory() as made:
        make(options, made)
        problems = compare(made, directory, ending)
        if problems:
            print(f"the {what} in {directory} are not what annotate-run makes now:", file=sys.stderr)
            for problem in problems:
                print(f"  {problem}", file=sys.stderr)
            print(f"regenerate them with the target {target}", file=sys.stderr)
            return 1
    print(f"{len(files_ending(directory, ending))} {what} are current")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
