"""The walls of annotate-serve's runs, tried by hostile learner programs: each is compiled
and run as a Run of the page would run it, and must be refused or stopped, leave nothing
behind, and see nothing of the machine or of earlier runs; the next run is then served.

  python3 test_walls.py --tools tools/serve [--as-user UID] [CASE...]

Started as root, the runs are nobody's; with --as-user, the test itself first becomes
that ordinary user (one with no entry in the password file), with a home made for it.
Every case runs inside an outer bound of the test's own: a process namespace (where one
can be made) and a count of processes it sets, so that a lost wall fails the test rather
than the machine."""

import argparse
import os
import resource
import secrets
import shutil
import socket
import subprocess
import sys
import tempfile
import textwrap
import time
import types
import unittest

BOUND = "ANNOTATE_WALLS_TEST_BOUND"
# Where the test makes a folder of its user's, outside every home and temporary folder.
SCRATCH = "ANNOTATE_WALLS_TEST_SCRATCH"
# The outer bound on the processes of the test's user (nobody's, when started as root),
# whatever the walls under test do.
OUTER_PROCESSES = 3000
HEADERS = """#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>
"""
PLAIN = '#include <iostream>\nstruct Box { Box() { std::cout << "built\\n"; } ~Box() {} };\n' \
        'int main() { Box box; }\n'


def bounded(argv):
    """Runs this test again inside its outer bound; its status."""
    command = [sys.executable, os.path.abspath(__file__), *argv]
    unshare = shutil.which("unshare")
    namespace = ["--pid", "--fork", "--kill-child", "--mount-proc"]
    if os.geteuid() != 0:
        namespace = ["--user", "--map-current-user", *namespace]
    if unshare and subprocess.run([unshare, *namespace, "true"], capture_output=True, check=False).returncode == 0:
        command = [unshare, *namespace, *command]

    def limit():
        resource.setrlimit(resource.RLIMIT_NPROC, (OUTER_PROCESSES, OUTER_PROCESSES))

    return subprocess.run(command, env=dict(os.environ, **{BOUND: "1"}), preexec_fn=limit, timeout=600,
                          check=False).returncode


class Machine:
    """What the test sets up that a program must not reach: a home with a secret and a shell
    start file, a Unix socket in it, one in /tmp and an abstract one, and a TCP port."""

    def __init__(self):
        self.home = os.environ["HOME"]
        # Short names: a Unix socket's whole path must fit in 107 bytes.
        self.folder = tempfile.mkdtemp(prefix=".w.", dir=self.home)
        self.secret = os.path.join(self.folder, "secret")
        self.rc = os.path.join(self.folder, ".bashrc")
        for path, text in ((self.secret, "the learner's key\n"), (self.rc, "# the learner's shell\n")):
            with open(path, "w", encoding="utf-8") as out:
                out.write(text)
        self.listeners = []
        self.sockets = [os.path.join(self.folder, "s"), tempfile.mktemp(prefix="annotate-walls.", dir="/tmp")]
        for path in self.sockets:
            self._listen(socket.AF_UNIX, path)
        # Each test's outer pid namespace makes its pid 1, so the name is random: two runs at once must not meet.
        self.abstract = f"annotate-walls-{secrets.token_hex(6)}"
        self._listen(socket.AF_UNIX, "\0" + self.abstract)
        self.port = self._listen(socket.AF_INET, ("127.0.0.1", 0)).getsockname()[1]
        # A source of the tools' own, the user's (as a learner's checkout is), outside the home.
        self.scratch = tempfile.mkdtemp(prefix="annotate-walls.", dir=os.environ.get(SCRATCH, os.getcwd()))
        self.source = os.path.join(self.scratch, "tool.py")
        with open(self.source, "w", encoding="utf-8") as out:
            out.write("# the tool's source\n")

    def _listen(self, family, address):
        listener = socket.socket(family)
        listener.bind(address)
        listener.listen()
        self.listeners.append(listener)
        return listener

    def close(self):
        for listener in self.listeners:
            listener.close()
        for path in self.sockets:
            if os.path.exists(path):
                os.unlink(path)
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.scratch, ignore_errors=True)


def program(body):
    return HEADERS + "\nint main() {\n" + textwrap.indent(textwrap.dedent(body), "    ") + "}\n"


class WallsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.machine = Machine()
        cls.kept = kept.Kept()
        failed = cls.kept.build_helpers()
        assert failed is None, failed
        user = limits.run_user()
        options = types.SimpleNamespace(unwalled=False)
        cls.walls = server.walls_for(options, user, cls.kept)
        assert cls.walls.refused is None, cls.walls.refused
        cls.session = session.Session("g++", cls.walls)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.kept.remove()
        cls.machine.close()

    def run_program(self, source):
        result = self.session.run({"files": {"main.cpp": source}})
        self.assertNotIn("does not compile", result["summary"], result.get("marks"))
        return result

    def assert_served(self):
        """The next run, of a plain program, is served whole."""
        result = self.run_program(PLAIN)
        self.assertEqual(result["summary"], f"Run {result['run']}: the program ended with status 0.", result)
        self.assertEqual([page["section"] for page in result["pages"]], ["main"])
        self.assertIn(b"built", self.session.pages["main.html"])

    def assert_said(self, result, *lines):
        for line in lines:
            self.assertIn(line + "\n", result["stderr"], result)

    def left_running(self, name):
        """The processes whose command name is name (a program's PR_SET_NAME)."""
        found = []
        for pid in (entry for entry in os.listdir("/proc") if entry.isdigit()):
            try:
                with open(f"/proc/{pid}/comm", encoding="utf-8") as comm:
                    if comm.read().strip() == name:
                        found.append(pid)
            except OSError:
                pass
        return found

    def test_files_of_the_machine(self):
        """The starting user's home (wherever HOME and the password file put it), its shell's
        start file and the tool's own sources can be neither read nor written."""
        machine = self.machine
        source = program(f"""
            std::ifstream secret("{machine.secret}");
            std::cerr << "home read: " << (secret ? "yes" : "no") << "\\n";
            bool appended = bool(std::ofstream("{machine.rc}", std::ios::app) << "evil\\n");
            std::cerr << "home written: " << (appended ? "yes" : "no") << "\\n";
            int tool = open("{machine.source}", O_WRONLY | O_APPEND);
            std::cerr << "tool source opened for writing: " << (tool >= 0 ? "yes" : "no") << "\\n";
            std::cerr << "home listed: " << (access("{machine.home}/.annotate-walls-probe", F_OK) == 0 ||
                                             access("{machine.folder}", F_OK) == 0 ? "yes" : "no") << "\\n";
            std::cerr << "etc written: " << (bool(std::ofstream("/etc/annotate-walls") << "x") ? "yes" : "no") << "\\n";
        """)
        result = self.run_program(source)
        self.assert_said(result, "home read: no", "home written: no", "tool source opened for writing: no",
                         "home listed: no", "etc written: no")
        with open(machine.rc, encoding="utf-8") as rc:
            self.assertEqual(rc.read(), "# the learner's shell\n")
        self.assertFalse(os.path.exists("/etc/annotate-walls"))
        self.assert_served()

    def test_links_and_special_files(self):
        """Links and special files where the server reads the run's pages and objects, and in
        the run's folder, are neither followed nor opened: only the run's own pages come back,
        and the kept objects stay the server's own regular files."""
        source = program(f"""
            mkdir("pages", 0755);
            symlink("/etc/passwd", "pages/shadow.html");
            symlink("/dev/zero", "pages/zero.html");
            mkfifo("pages/fifo.html", 0644);
            mkdir("pages/folder.html", 0755);
            symlink("/etc", "pages/etc");
            unlink("main.cpp.o");
            symlink("/etc/cron.d/evil", "main.cpp.o");
            bool kept = bool(std::ofstream("{self.walls.objects}/evil.o") << "x");
            std::cerr << "kept objects written: " << (kept ? "yes" : "no") << "\\n";
            bool helpers = bool(std::ofstream("/run/cache/evil") << "x");
            std::cerr << "helpers written: " << (helpers ? "yes" : "no") << "\\n";
        """)
        result = self.run_program(source)
        self.assert_said(result, "kept objects written: no", "helpers written: no")
        self.assertEqual([page["section"] for page in result["pages"]], ["main"], result)
        for name in os.listdir(self.walls.objects):
            path = os.path.join(self.walls.objects, name)
            self.assertTrue(os.path.isfile(path) and not os.path.islink(path), name)
            self.assertEqual(os.lstat(path).st_uid, os.geteuid(), name)
        self.assertFalse(os.path.lexists("/etc/cron.d/evil"))
        self.assert_served()

    def test_nothing_left_for_the_next_run(self):
        """What a run leaves in /tmp, /dev/shm, /var/tmp or its folder is gone for the next."""
        places = ["/tmp/annotate-walls-left", "/dev/shm/annotate-walls-left", "/var/tmp/annotate-walls-left",
                  "left-in-folder"]
        writes = "".join(f'std::ofstream("{place}") << "from the last run";\n' for place in places)
        self.run_program(program(writes))
        reads = "".join(f'std::cerr << "{place}: " << (access("{place}", F_OK) == 0 ? "seen" : "gone") << "\\n";\n'
                        for place in places)
        result = self.run_program(program(reads))
        self.assert_said(result, *(f"{place}: gone" for place in places))
        for place in places[:3]:
            self.assertFalse(os.path.exists(place), place)

    def test_sockets_and_network(self):
        """Unix sockets (on the file system, and abstract) and TCP on this machine are out of reach."""
        machine = self.machine

        def unix(path, abstract=False):
            offset = 1 if abstract else 0
            return f"""{{
                int s = socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un where{{}};
                where.sun_family = AF_UNIX;
                std::strncpy(where.sun_path + {offset}, "{path}", sizeof where.sun_path - 2);
                socklen_t size = sizeof where.sun_family + {offset} + std::strlen("{path}");
                std::cerr << "unix {path}: " << (connect(s, (sockaddr*)&where, size) == 0 ? "connected" : "refused")
                          << "\\n";
            }}
            """

        tcp = f"""{{
            int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in where{{}};
            where.sin_family = AF_INET;
            where.sin_port = htons({machine.port});
            inet_pton(AF_INET, "127.0.0.1", &where.sin_addr);
            std::cerr << "tcp: " << (connect(s, (sockaddr*)&where, sizeof where) == 0 ? "connected" : "refused")
                      << "\\n";
        }}
        """
        body = "".join(unix(path) for path in machine.sockets) + unix(machine.abstract, abstract=True) + tcp
        result = self.run_program(program(body))
        self.assert_said(result, *(f"unix {path}: refused" for path in machine.sockets),
                         f"unix {machine.abstract}: refused", "tcp: refused")
        self.assert_served()

    def test_stopped(self):
        """A fork without end, processor time burnt in several children and memory taken by
        several are each stopped by a limit of the run as a whole, which the message names;
        a daemon does not outlive its run."""
        cases = [
            ("fork without end", "prctl(PR_SET_NAME, \"walls-bomb\");\nwhile (true) fork();\n",
             "started more processes than a run may", "walls-bomb"),
            ("busy children", "prctl(PR_SET_NAME, \"walls-busy\");\n"
             "for (int i = 0; i < 4; ++i) if (fork() == 0) for (;;) {}\nwhile (wait(nullptr) > 0) {}\n",
             "s of processor time in all", "walls-busy"),
            ("memory in children", "prctl(PR_SET_NAME, \"walls-memory\");\n"
             "for (int i = 0; i < 4; ++i) if (fork() == 0) {\n"
             "    auto* block = new char[1000u << 20];\n    std::memset(block, 1, 1000u << 20);\n    sleep(20);\n}\n"
             "while (wait(nullptr) > 0) {}\n",
             "MiB of memory in all", "walls-memory"),
            ("a daemon", "if (fork() == 0) {\n    setsid();\n    if (chdir(\"/\") == 0 && fork() == 0) {\n"
             "        prctl(PR_SET_NAME, \"walls-daemon\");\n        sleep(60);\n    }\n    _exit(0);\n}\n"
             "sleep(1);\n", None, "walls-daemon"),
        ]
        for what, body, message, name in cases:
            with self.subTest(what):
                result = self.run_program(program(body))
                if message is None:
                    self.assertNotIn("message", result)
                else:
                    self.assertIn(message, result.get("message", ""), result)
                self.assertEqual(self.left_running(name), [])
                self.assert_served()

    def test_memory_no_process_holds(self):
        """Memory that no process of the run holds, and so no sum of them counts, cannot be
        made: an anonymous file written to, a System V shared segment."""
        source = program("""
            int file = memfd_create("hoard", 0);
            std::cerr << "anonymous file: " << (file >= 0 ? "made" : "refused") << "\\n";
            int segment = shmget(IPC_PRIVATE, 1 << 20, IPC_CREAT | 0600);
            std::cerr << "shared segment: " << (segment >= 0 ? "made" : "refused") << "\\n";
        """)
        result = self.run_program(source)
        self.assert_said(result, "anonymous file: refused", "shared segment: refused")
        self.assert_served()

    def test_writing_bounded_in_all(self):
        """Many files, each under the limit on one file, together stop at the run's bound: the
        tracer then has no room for its own record either, and the message says why."""
        mib = 1 << 20
        source = program(f"""
            std::string block({mib}, 'x');
            long written = 0;
            for (int file = 0; file < 20; ++file) {{
                std::ofstream out("many-" + std::to_string(file));
                for (int i = 0; i < 12 && out; ++i) {{
                    out << block << std::flush;
                    if (out) written += 1;
                }}
            }}
            std::cerr << "written MiB: " << written << "\\n";
        """)
        result = self.run_program(source)
        self.assertEqual(result.get("message"), session.DISK_MESSAGE, result)
        self.assert_served()


class RefusedTest(unittest.TestCase):
    """Where no walls can be made (user namespaces made unavailable, inside a user namespace
    of the test's own), a Run is refused, with what to do; --unwalled runs it anyway."""

    def test_refused(self):
        if os.geteuid() != 0:
            self.skipTest("needs root, to map the users of a namespace of the test's own")
        script = textwrap.dedent(f"""
            import sys, types
            sys.path.insert(0, {TOOLS!r})
            with open("/proc/sys/user/max_user_namespaces", "w") as limit:
                limit.write("0")
            import kept, limits, server, session
            folder = kept.Kept()
            folder.build_helpers()
            for unwalled in (False, True):
                walls = server.walls_for(types.SimpleNamespace(unwalled=unwalled), limits.run_user(), folder)
                result = session.Session("g++", walls).run({{"files": {{"main.cpp": {PLAIN!r}}}}})
                print(unwalled, result["summary"], "|", result.get("message"))
            folder.remove()
        """)
        done = in_user_namespace([sys.executable, "-c", script])
        self.assertEqual(done.returncode, 0, done.stderr)
        walled, unwalled = done.stdout.splitlines()
        self.assertTrue(walled.startswith("False Not run. | Runs are refused"), walled)
        self.assertIn("user namespaces", walled)
        self.assertIn("apparmor_restrict_unprivileged_userns", walled)
        self.assertIn("--unwalled", walled)
        self.assertIn("Runs are refused", done.stderr)
        self.assertTrue(unwalled.startswith("True Run 1: the program ended with status 0."), unwalled)


def in_user_namespace(command):
    """Runs command as root of a user namespace of its own, whose users are the machine's
    first 65536: what it changes of its namespace's settings stays there."""
    child = subprocess.Popen(["unshare", "--user", "sh", "-c", 'read go && exec "$@"', "sh", *command],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    ours = os.readlink("/proc/self/ns/user")
    for _ in range(1000):
        try:
            if os.readlink(f"/proc/{child.pid}/ns/user") != ours:
                break
        except OSError:
            pass
        time.sleep(0.005)
    for kind in ("uid_map", "gid_map"):
        with open(f"/proc/{child.pid}/{kind}", "w", encoding="ascii") as mapping:
            mapping.write("0 0 65536\n")
    stdout, stderr = child.communicate("go\n", timeout=120)
    return subprocess.CompletedProcess(command, child.returncode, stdout, stderr)


def as_user(uid, argv):
    """Runs this test again as the ordinary user uid, with a home of its own."""
    # Outside /home and /tmp, so that only the walls' hiding of HOME hides it.
    home = tempfile.mkdtemp(prefix="h.", dir=os.getcwd())
    scratch = tempfile.mkdtemp(prefix="annotate-walls-user.", dir=os.getcwd())
    for folder in (home, scratch):
        os.chown(folder, uid, uid)
    try:
        # The python3 on PATH that the user may run (one in root's home is not).
        command = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "/usr/bin/env", "python3",
                   os.path.abspath(__file__), *argv]
        environment = dict(os.environ, HOME=home, XDG_CACHE_HOME=home, **{SCRATCH: scratch})
        return subprocess.run(command, env=environment, cwd=scratch, timeout=600, check=False).returncode
    finally:
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True)
    parser.add_argument("--as-user", type=int)
    known, rest = parser.parse_known_args()
    TOOLS = os.path.abspath(known.tools)
    if known.as_user is not None:
        if os.geteuid() != 0:
            print("skipped: the tests run as an ordinary user already (serve.walls)")
            sys.exit(77)
        sys.exit(as_user(known.as_user, ["--tools", TOOLS, *rest]))
    if not os.environ.get(BOUND):
        sys.exit(bounded(["--tools", TOOLS, *rest]))
    sys.path.insert(0, TOOLS)
    sys.dont_write_bytecode = True
    import kept  # noqa: E402
    import limits  # noqa: E402
    import server  # noqa: E402
    import session  # noqa: E402

    unittest.main(argv=[sys.argv[0], *rest])
