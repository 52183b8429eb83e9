"""tools/annotate-serve's parts that a small test shows best: which requests it refuses,
the walls around a stage, the compiler's marks, the checks of a run request, the starting
points and the diff of two transcripts.
  python3 test_serve.py --tools tools/serve [CASE...]"""

import argparse
import atexit
import collections
import http.client
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest
import unittest.mock

TOKEN = "S3cr3t-token_0123456789abcd"
PORT = 8123


class Headers(dict):
    """Header names in any case, as http.server's message gives them."""

    def get(self, name, default=None):
        for key, value in self.items():
            if key.lower() == name.lower():
                return value
        return default


class GuardTest(unittest.TestCase):
    OWN = {"Host": f"127.0.0.1:{PORT}"}
    POST = {"Host": f"127.0.0.1:{PORT}", "Origin": f"http://127.0.0.1:{PORT}", "Sec-Fetch-Site": "same-origin",
            "X-Annotate-Serve": "1", "Content-Type": "application/json"}

    def check(self, method, path, headers):
        return guard.refusal(method, path, Headers(headers), PORT, TOKEN)

    def test_answered(self):
        cases = [
            ("GET", f"/{TOKEN}/", dict(self.OWN, **{"Sec-Fetch-Site": "none"}), "the address typed"),
            ("GET", f"/{TOKEN}/app.js", dict(self.OWN, **{"Sec-Fetch-Site": "same-origin"}), "the page's script"),
            ("GET", f"/{TOKEN}/starts", {"host": f"localhost:{PORT}"}, "localhost, no Sec-Fetch headers"),
            ("POST", f"/{TOKEN}/run", self.POST, "the page's run"),
            ("POST", f"/{TOKEN}/run", dict(self.POST, **{"Content-Type": "application/json; charset=utf-8"}),
             "JSON with its charset"),
        ]
        for method, path, headers, what in cases:
            with self.subTest(what):
                self.assertIsNone(self.check(method, path, headers))

    def test_refused(self):
        cases = [
            ("GET", "/", self.OWN, 403, "no token"),
            ("GET", "/starts", self.OWN, 403, "no token before the route"),
            ("GET", f"/{TOKEN[:-1]}/", self.OWN, 403, "a part of the token"),
            ("GET", f"/{TOKEN}x/", self.OWN, 403, "the token and more"),
            ("GET", f"/?{TOKEN}", self.OWN, 403, "the token in the query"),
            ("GET", f"/{TOKEN}/", {}, 403, "no Host"),
            ("GET", f"/{TOKEN}/", {"Host": f"example.com:{PORT}"}, 403, "a foreign Host (DNS rebinding)"),
            ("GET", f"/{TOKEN}/", {"Host": f"127.0.0.1:{PORT + 1}"}, 403, "another port"),
            ("GET", f"/{TOKEN}/", dict(self.OWN, Origin="http://example.com"), 403, "a foreign Origin"),
            ("GET", f"/{TOKEN}/", dict(self.OWN, Origin="null"), 403, "an opaque Origin"),
            ("POST", f"/{TOKEN}/run", dict(self.POST, Origin="http://127.0.0.1:9999"), 403, "another port's Origin"),
            ("POST", f"/{TOKEN}/run", dict(self.POST, Origin="http://localhost:3000"), 403,
             "another port's Origin, by name"),
            ("POST", f"/{TOKEN}/run", dict(self.POST, Origin="http://127.0.0.1"), 403, "an Origin without the port"),
            ("GET", f"/{TOKEN}/", dict(self.OWN, **{"Sec-Fetch-Site": "cross-site"}), 403, "another site"),
            ("GET", f"/{TOKEN}/", dict(self.OWN, **{"Sec-Fetch-Site": "same-site"}), 403, "another port's page"),
            ("POST", f"/{TOKEN}/run", {k: v for k, v in self.POST.items() if k != "X-Annotate-Serve"}, 403,
             "a POST without the page's header"),
            ("POST", f"/{TOKEN}/run", dict(self.POST, **{"X-Annotate-Serve": "yes"}), 403, "the header, not 1"),
            ("POST", f"/{TOKEN}/run", dict(self.POST, **{"Sec-Fetch-Site": "none"}), 403, "a POST not from a page"),
            ("POST", f"/{TOKEN}/run", dict(self.POST, **{"Content-Type": "text/plain"}), 415, "a form's body"),
            ("PUT", f"/{TOKEN}/run", self.POST, 405, "another method"),
        ]
        for method, path, headers, status, what in cases:
            with self.subTest(what):
                refusal = self.check(method, path, headers)
                self.assertIsNotNone(refusal)
                self.assertEqual(refusal[0], status, refusal[1])


def policy(header):
    """A Content-Security-Policy header as {directive: [sources]}."""
    directives = {}
    for part in header.split(";"):
        words = part.split()
        if words:
            directives[words[0]] = words[1:]
    return directives


class StartedServerTest(unittest.TestCase):
    """The server as a learner starts it, with a stand-in for the page's script."""

    @classmethod
    def setUpClass(cls):
        cls.cache = tempfile.mkdtemp(prefix="serve-test-cache.")
        script = os.path.join(cls.cache, "annotate-serve", "page-" + bundle._digest(), bundle.OUTPUT)
        os.makedirs(os.path.dirname(script))
        with open(script, "w", encoding="utf-8") as out:
            out.write("// the page's script\n")
        tool = os.path.join(os.path.dirname(os.path.abspath(bundle.__file__)), os.pardir, "annotate-serve")
        cls.server = subprocess.Popen([tool], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                      env=dict(os.environ, XDG_CACHE_HOME=cls.cache))
        address = cls.server.stdout.readline().strip()
        if not address:
            cls.server.wait(timeout=30)
            shutil.rmtree(cls.cache)
            raise AssertionError(f"the server did not start: {cls.server.stderr.read()}")
        cls.port = int(address.split(":")[2].split("/")[0])
        cls.token = address.split("/")[3]

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.communicate(timeout=30)
        shutil.rmtree(cls.cache)

    def request(self, method, route, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        self.addCleanup(connection.close)
        sent = {"Content-Type": "application/json", "X-Annotate-Serve": "1"} if method == "POST" else {}
        connection.request(method, f"/{self.token}/{route}", body=body, headers=dict(sent, **(headers or {})))
        answer = connection.getresponse()
        return answer, answer.read()

    def test_policies(self):
        """The editor's page may fetch and frame only itself; a step page, which shows what the
        learner's program wrote, may fetch nothing at all."""
        answer, _ = self.request("GET", "")
        self.assertEqual(answer.status, 200)
        self.assertEqual(policy(answer.getheader("Content-Security-Policy")), {
            "default-src": ["'none'"], "script-src": ["'self'"], "style-src": ["'self'", "'unsafe-inline'"],
            "connect-src": ["'self'"], "frame-src": ["'self'"], "img-src": ["'self'", "data:"],
            "frame-ancestors": ["'none'"], "base-uri": ["'none'"], "form-action": ["'none'"]})
        program = {"main.cpp": '#include <cstdio>\nint main() {\n    std::puts("<img src=x>");\n}\n'}
        answer, body = self.request("POST", "run", json.dumps({"files": program}))
        self.assertEqual(answer.status, 200, body)
        result = json.loads(body)
        self.assertTrue(result.get("pages"), result)
        answer, page = self.request("GET", result["pages"][0]["address"])
        self.assertEqual(answer.status, 200)
        self.assertIn(b"<title>", page)
        self.assertEqual(policy(answer.getheader("Content-Security-Policy")), {
            "default-src": ["'none'"], "script-src": ["'unsafe-inline'"], "style-src": ["'unsafe-inline'"],
            "img-src": ["data:"], "frame-ancestors": ["'self'"], "base-uri": ["'none'"], "form-action": ["'none'"]})

    def test_body_too_large(self):
        """A body over the limit is refused from its length alone: the answer comes though the
        body is never sent (were the server to read it first, none would come)."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as connection:
            connection.sendall((f"POST /{self.token}/run HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\n"
                                "Content-Type: application/json\r\nX-Annotate-Serve: 1\r\n"
                                f"Content-Length: {200 * 1024 * 1024}\r\n\r\n").encode())
            self.assertRegex(connection.recv(64).decode(), r"^HTTP/1\.[01] 413 ")

    def test_nested_json(self):
        for body in ("[" * 100000, '{"files": ' * 50000):
            with self.subTest(body[:12]):
                answer, text = self.request("POST", "run", body)
                self.assertEqual(answer.status, 400, text)

    def test_listens_on_loopback_only(self):
        """It listens on 127.0.0.1 alone: another address of this machine is refused."""
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.2", self.port), timeout=30).close()
        socket.create_connection(("127.0.0.1", self.port), timeout=30).close()


class MissingToolsTest(unittest.TestCase):
    def test_said_at_start(self):
        """Without the compiler, or without gdb, the server says at its start what is missing
        and what to do, before it bundles or serves anything."""
        folder = tempfile.mkdtemp(prefix="serve-test-tools.")
        self.addCleanup(shutil.rmtree, folder)
        tool = os.path.join(os.path.dirname(os.path.abspath(server.__file__)), os.pardir, "annotate-serve")
        # A PATH with python3 and the compiler alone (and, first, nothing but python3).
        os.symlink(shutil.which("python3"), os.path.join(folder, "python3"))
        environment = dict(os.environ, PATH=folder, XDG_CACHE_HOME=os.path.join(folder, "cache"))
        cases = [
            (None, "the compiler g++ is not found: install it (Debian and Ubuntu: sudo apt-get install g++), or "
             "name another with --cxx COMPILER"),
            ("g++", "gdb is not found: annotate-run follows each run under it (Debian and Ubuntu: sudo apt-get "
             "install gdb)"),
        ]
        for present, said in cases:
            with self.subTest(said[:20]):
                if present:
                    os.symlink(shutil.which(present), os.path.join(folder, present))
                done = subprocess.run([tool], capture_output=True, text=True, env=environment, timeout=60,
                                      check=False)
                self.assertEqual((done.returncode, done.stdout, done.stderr), (2, "", f"annotate-serve: {said}\n"))


class FirstStartTest(unittest.TestCase):
    def test_registry_unreached(self):
        """Started for the first time without the npm registry, it says what it was doing,
        where it could not go, and which setting names another registry."""
        if shutil.which("npm") is None:
            self.skipTest("npm not found")
        folder = tempfile.mkdtemp(prefix="serve-test-first.")
        self.addCleanup(shutil.rmtree, folder)
        tool = os.path.join(os.path.dirname(os.path.abspath(bundle.__file__)), os.pardir, "annotate-serve")
        # Nothing listens on port 1; an empty cache of npm's own, so that nothing comes from it.
        environment = dict(os.environ, XDG_CACHE_HOME=os.path.join(folder, "cache"),
                           npm_config_registry="http://127.0.0.1:1/", npm_config_cache=os.path.join(folder, "npm"))
        done = subprocess.run([tool], capture_output=True, text=True, env=environment, timeout=120, check=False)
        self.assertEqual((done.returncode, done.stdout), (1, ""))
        self.assertRegex(done.stderr, r"^annotate-serve: the first start installs the editor \(CodeMirror\) from "
                         r"the npm registry \(http://127\.0\.0\.1:1/\), which it could not reach \(ECONNREFUSED\)")
        self.assertIn("npm's registry setting", done.stderr)
        self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)


class StageTest(unittest.TestCase):
    """A stage with small limits, inside its walls: each ends as it must, its limits hold for
    its processes in all, and it hands back only the regular files asked for."""

    LIMITS = {"seconds": 3, "cpu": 1, "memory": 512 * 1024 * 1024, "file": 1024 * 1024, "processes": 64}

    @classmethod
    def setUpClass(cls):
        cls.kept = kept.Kept()
        cls.walls = server.walls_for(types.SimpleNamespace(unwalled=False), limits.run_user(), cls.kept)
        if cls.walls.refused is not None:
            raise unittest.SkipTest(cls.walls.refused)

    @classmethod
    def tearDownClass(cls):
        cls.kept.remove()

    def run_stage(self, script, limits_=None, cap=1024 * 1024, **more):
        return stage.run(["sh", "-c", script], self.walls, limits_ or self.LIMITS, {"PATH": "/usr/bin:/bin"},
                         cap=cap, **more)

    def test_ends(self):
        python = "python3 -c 'import os, time\n{}'"
        cases = [
            ("echo done", lambda ran: ran["status"] == 0 and ran["stdout"] == b"done\n", "a run that ends"),
            ("exec sleep 30", lambda ran: ran["stopped"] == "seconds" and ran["status"] is None,
             "a wait past the time"),
            ("while :; do :; done", lambda ran: ran["stopped"] == "cpu", "a busy loop"),
            ("for i in 1 2 3 4; do (while :; do :; done) & done; wait",
             lambda ran: ran["stopped"] == "cpu" and ran["cpu"] < 2.5, "busy children, summed"),
            (" & ".join([python.format("b = bytearray(200 << 20); time.sleep(5)")] * 3) + "; wait",
             lambda ran: ran["stopped"] == "memory", "memory taken by three children, summed"),
            (python.format("b = bytearray(600 << 20)"),
             lambda ran: ran["status"] != 0 and b"MemoryError" in ran["stderr"], "past the address space"),
            # Stopped by the count of the stage's processes, or ended by forks the kernel refused.
            ("f() { f & f & wait; }; f", lambda ran: ran["stopped"] == "processes" or
             (ran["stopped"] is None and b"Cannot fork" in ran["stderr"]), "a fork without end"),
            ("head -c 2000000 /dev/zero > big; echo $?", lambda ran: ran["stdout"] != b"0\n", "a file past the limit"),
            ("yes", lambda ran: ran["stopped"] == "output" and len(ran["stdout"]) <= 1024 * 1024, "a flood of output"),
            # Memory that no process holds, which no sum of them counts: refused (EPERM is 1).
            (python.format("import ctypes\ntry:\n    os.memfd_create(\"x\")\nexcept OSError as error:\n"
                           "    print(\"memfd\", error.errno)\nlibc = ctypes.CDLL(None, use_errno=True)\n"
                           "print(\"shmget\", libc.shmget(0, 1 << 20, 0o1600), ctypes.get_errno())"),
             lambda ran: ran["stdout"] == b"memfd 1\nshmget -1 1\n", "an anonymous file, a shared segment"),
        ]
        for script, ended, what in cases:
            with self.subTest(what):
                ran = self.run_stage(script)
                self.assertTrue(ended(ran), {key: value for key, value in ran.items() if key != "stdout"})

    def test_files(self):
        """The files given are there, and only regular files that the patterns name come back:
        no link, no special file, nothing out of the folder."""
        script = ("cat given; echo made > out.txt; mkdir sub; echo deeper > sub/in.txt; ln -s /etc/passwd link.txt; "
                  "mkfifo fifo.txt; mkdir folder.txt; ln -s /etc sub2; echo skipped > other.log")
        ran = self.run_stage(script, files=[("given", b"in\n", 0o644)], keep=["*.txt", "sub/*.txt", "sub2/*"])
        self.assertEqual(ran["stdout"], b"in\n", ran["stderr"])
        self.assertEqual(ran["files"], {"out.txt": b"made\n", "sub/in.txt": b"deeper\n"})

    def test_unwalled(self):
        """Without walls (--unwalled), a stage runs in a fresh folder of TMPDIR that holds its
        files, hands back what it made, and leaves neither the folder nor a process behind,
        even one in a session of its own."""
        unwalled = sandbox.Walls(None, self.walls.user, self.kept.tools, self.kept.cache, self.kept.objects)
        marker = f"{os.getpid()}.{time.monotonic_ns() % 1000}"
        with tempfile.TemporaryDirectory() as temporary:
            os.chmod(temporary, 0o777)
            old = os.environ.get("TMPDIR")
            os.environ["TMPDIR"] = temporary
            tempfile.tempdir = None
            try:
                script = f"cat given; echo made > out.txt; setsid sleep {marker} >/dev/null 2>&1 &"
                ran = stage.run(["sh", "-c", script], unwalled, self.LIMITS, {"PATH": "/usr/bin:/bin"},
                                files=[("given", b"in\n", 0o644)], keep=["*.txt"])
            finally:
                os.environ.pop("TMPDIR") if old is None else os.environ.update(TMPDIR=old)
                tempfile.tempdir = None
            self.assertEqual((ran["stdout"], ran["files"]), (b"in\n", {"out.txt": b"made\n"}), ran["stderr"])
            self.assertEqual(os.listdir(temporary), [])
        time.sleep(0.05)
        left = [pid for pid in os.listdir("/proc") if pid.isdigit() and cmdline(pid) == f"sleep\0{marker}\0".encode()]
        self.assertEqual(left, [])

    def test_results_checked(self):
        """What a stage hands back is read as walled.sh writes it, and nothing else."""
        cases = [
            (b"file a.txt 3\nabc", {"a.txt": b"abc"}, "a file"),
            (b"", {}, "none"),
            (b"file my prog.txt 1\nx", {"my prog.txt": b"x"}, "a blank in the name"),
        ]
        for data, expected, what in cases:
            with self.subTest(what):
                self.assertEqual(stage.parse_results(data, ["*.txt"]), expected)
        broken = [
            (b"file a.txt 9\nabc", "cut short"),
            (b"file ../a.txt 1\nx", "out of the folder"),
            (b"file /etc/a.txt 1\nx", "an absolute path"),
            (b"file a.o 1\nx", "not asked for"),
            (b"junk", "not a line"),
            (b"file a.txt -1\n", "a negative size"),
        ]
        for data, what in broken:
            with self.subTest(what):
                with self.assertRaises(stage.Broken):
                    stage.parse_results(data, ["*.txt"])

    def test_lower_hard_limits(self):
        """Where the server's own hard limits are lower than a stage's (ulimit -v, -t), the
        stage runs within them: a limit cannot be raised above its hard one."""
        gib = 1024 * 1024 * 1024
        script = (
            "import resource, sys, types\n"
            f"sys.path.insert(0, {os.path.dirname(os.path.abspath(limits.__file__))!r})\n"
            "import kept, limits, server, stage\n"
            f"resource.setrlimit(resource.RLIMIT_AS, ({gib}, {gib}))\n"
            "resource.setrlimit(resource.RLIMIT_CPU, (3, 3))\n"
            "folder = kept.Kept()\n"
            "walls = server.walls_for(types.SimpleNamespace(unwalled=False), limits.run_user(), folder)\n"
            "ran = stage.run(['sh', '-c', 'ulimit -Hv; ulimit -Ht'], walls, limits.RUN, {'PATH': '/usr/bin:/bin'})\n"
            "folder.remove()\n"
            "print(ran['status'], ran['stdout'].decode().split(), ran['stderr'].decode())\n"
        )
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=30, check=False)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.split("]")[0] + "]", f"0 ['{gib // 1024}', '3']")

    def test_busy_user(self):
        """A user who already runs more processes than a stage may start (a learner's browser
        has hundreds of threads) can still run one."""
        user = self.walls.user

        def as_user():
            if user is not None:
                os.setgid(user[1])
                os.setuid(user[0])

        others = [subprocess.Popen(["sleep", "30"], preexec_fn=as_user) for _ in range(80)]
        try:
            ran = self.run_stage("sleep 0.01 & wait; echo forked")
        finally:
            for other in others:
                other.kill()
                other.wait()
        self.assertEqual(ran["stdout"], b"forked\n", ran["stderr"])


class ServerTest(unittest.TestCase):
    """The server itself, on a port of its own: a bounded pool of threads, slow connections
    closed, and a failure inside it answered."""

    class FailingSession:
        def run(self, body):
            raise RuntimeError("the run went wrong")

    @classmethod
    def setUpClass(cls):
        context = {"index": b"<!doctype html>", "script": b"", "style": b"", "starts": [], "walls": {}, "token": TOKEN,
                   "verbose": False, "session": cls.FailingSession()}
        cls.httpd = server.Server(("127.0.0.1", 0), server.make_handler(context))
        context["port"] = cls.port = cls.httpd.server_address[1]
        cls.thread = threading.Thread(target=cls.httpd.serve_forever, daemon=True)
        cls.thread.start()

    @classmethod
    def tearDownClass(cls):
        cls.httpd.shutdown()
        cls.httpd.server_close()

    def request(self, method, path, body=b"", headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request(method, path, body=body, headers={"Host": f"127.0.0.1:{self.port}", **(headers or {})})
            answer = connection.getresponse()
            return answer.status, answer.read()
        finally:
            connection.close()

    def test_slow_connections(self):
        """Connections that never finish their request hold no more than the pool's threads,
        are closed, and the server answers the next."""
        before = threading.active_count()
        slow = []
        for _ in range(server.HANDLERS + 4):
            connection = socket.create_connection(("127.0.0.1", self.port))
            connection.sendall(b"GET /" + TOKEN.encode() + b"/ HTTP/1.1\r\nHost: 127.0.0.1")
            slow.append(connection)
        try:
            connection = socket.create_connection(("127.0.0.1", self.port))
            slow.append(connection)
            connection.settimeout(server.IDLE_SECONDS * 4)
            self.assertEqual(connection.recv(1), b"", "a connection that sent nothing was not closed")
            self.assertLessEqual(threading.active_count(), before + server.HANDLERS)
        finally:
            for connection in slow:
                connection.close()
        self.assertEqual(self.request("GET", f"/{TOKEN}/")[0], 200)

    def test_failure_answered(self):
        headers = {"Origin": f"http://127.0.0.1:{self.port}", "X-Annotate-Serve": "1",
                   "Content-Type": "application/json"}
        status, body = self.request("POST", f"/{TOKEN}/run", b'{"files": {"a.cpp": "int main() {}"}}', headers)
        self.assertEqual(status, 500)
        self.assertEqual(body, b"the server failed: RuntimeError: the run went wrong\n")
        self.assertEqual(self.request("GET", f"/{TOKEN}/")[0], 200)


def cmdline(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as line:
            return line.read()
    except OSError:
        return b""


class MarksTest(unittest.TestCase):
    BAD = "int main() {\n    int x = 1;\n    return undeclared + x;\n}\n"

    def compile(self, compiler, options):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "bad.cpp"), "w", encoding="utf-8") as out:
                out.write(self.BAD)
            done = subprocess.run([compiler, "-std=c++17", *options, "-c", "bad.cpp"], cwd=folder,
                                  capture_output=True, text=True, check=False)
        return done.stderr

    def test_real_compilers(self):
        compilers = [("g++", ["-fdiagnostics-format=json"], build.json_marks),
                     ("clang++", ["-fno-caret-diagnostics", "-fno-diagnostics-color"], build.text_marks)]
        for compiler, options, parse in compilers:
            with self.subTest(compiler):
                if shutil.which(compiler) is None:
                    self.skipTest(f"{compiler} not found")
                marks = parse(self.compile(compiler, options))
                self.assertEqual([(mark["file"], mark["line"], mark["severity"]) for mark in marks],
                                 [("bad.cpp", 3, "error")])
                self.assertIn("undeclared", marks[0]["message"])
                self.assertEqual(marks[0]["column"], 12)
                self.assertEqual(build.speaks_json(compiler), parse is build.json_marks)

    def test_text(self):
        text = ("In file included from main.cpp:1:\n"
                "Box.h:4:5: error: unknown type name 'Strin'\n"
                "Box.h:2:7: note: to match this '{'\n"
                "main.cpp:9:1: warning: unused variable 'y' [-Wunused-variable]\n"
                "main.cpp:12: fatal error: 'missing.h' file not found\n"
                "2 errors generated.\n")
        marks = build.text_marks(text)
        self.assertEqual([(mark["file"], mark["line"], mark["column"], mark["severity"]) for mark in marks],
                         [("Box.h", 4, 5, "error"), ("main.cpp", 9, 1, "warning"), ("main.cpp", 12, 0, "error")])
        self.assertIn("note: to match this", marks[0]["message"])

    def test_json_notes(self):
        text = ('[{"kind": "error", "message": "no match", "locations": [{"caret": {"file": "a.cpp", "line": 3, '
                '"column": 7}}], "children": [{"kind": "note", "message": "candidate", "locations": [{"caret": '
                '{"file": "a.h", "line": 9, "column": 1}}]}]}]\n[]\n')
        marks = build.json_marks(text)
        self.assertEqual(len(marks), 1)
        self.assertEqual(marks[0]["message"], "no match\na.h:9: note: candidate")


class RequestTest(unittest.TestCase):
    def test_refused(self):
        big = "x" * (session.MAX_BYTES + 1)
        cases = [
            ({}, "no files"),
            ({"files": {}}, "no file"),
            ({"files": {"../evil.cpp": "int main(){}"}}, "a path out of the folder"),
            ({"files": {"sub/a.cpp": "int main(){}"}}, "a folder"),
            ({"files": {"program": "int main(){}"}}, "the program's own name"),
            ({"files": {".hidden.cpp": "int main(){}"}}, "a hidden file"),
            ({"files": {"notes.txt": "hello"}}, "not a source file"),
            ({"files": {"-o.cpp": "int main(){}"}}, "a compiler's option"),
            ({"files": {" a.cpp": "int main(){}"}}, "a space first"),
            ({"files": {"a.h": "int f();"}}, "no .cpp"),
            ({"files": {"a.cpp": big}}, "too large"),
            ({"files": {f"f{n}.cpp": "" for n in range(session.MAX_FILES + 1)}}, "too many files"),
            ({"files": {"a.cpp": "int main(){}"}, "stdin": "1" * (session.MAX_STDIN + 1)}, "too much input"),
            ({"files": {"a.cpp": 3}}, "not text"),
            ({"files": {"a.cpp": "int main(){}"}, "why": "yes"}, "why not a boolean"),
        ]
        for body, what in cases:
            with self.subTest(what):
                with self.assertRaises(session.Invalid):
                    session.check_request(body)

    def test_learners_names(self):
        for name in ("my prog.cpp", "1st.cpp", "übung.cpp", "a+b.h", "v2.0-final.cc"):
            with self.subTest(name):
                self.assertEqual(list(session.check_request({"files": {name: "int main(){}", "x.cpp": ""}})[0]),
                                 [name, "x.cpp"])

    def test_answered(self):
        files, stdin, why = session.check_request({"files": {"main.cpp": "int main(){}", "Box.h": ""}, "stdin": "1 2"})
        self.assertEqual(sorted(files), ["Box.h", "main.cpp"])
        self.assertEqual((stdin, why), ("1 2", False))
        self.assertTrue(session.check_request({"files": {"main.cpp": ""}, "why": True})[2])


class StartsTest(unittest.TestCase):
    def test_each_compiles(self):
        """Each check and demonstration, cut from its file, compiles with the class beside it."""
        points = starts.starting_points()
        self.assertEqual(len([p for p in points if p["group"] == "rational-demo"]), 12)
        self.assertEqual([p["name"] for p in points if p["group"] == "friend-demo"],
                         ["friendGlobalFunction", "friendMemberFunction", "friendClass"])
        compilers = []
        for point in points:
            folder = tempfile.mkdtemp(prefix="serve-starts.")
            self.addCleanup(shutil.rmtree, folder)
            for name, text in point["files"].items():
                with open(os.path.join(folder, name), "w", encoding="utf-8") as out:
                    out.write(text)
            self.assertIn(f"int main() {{ {point['name']}(); }}", point["files"][point["main"]]) \
                if point["group"] != "a program of your own" else None
            compilers.append((point["name"], subprocess.Popen(
                ["g++", "-std=c++17", "-Wall", "-Wextra", "-Werror", "-fsyntax-only", point["main"]], cwd=folder,
                stderr=subprocess.PIPE)))
        for name, compiler in compilers:
            with self.subTest(name):
                _, errors = compiler.communicate()
                self.assertEqual(compiler.returncode, 0, errors.decode())

    def test_learner_file(self):
        with tempfile.NamedTemporaryFile("w", suffix=".cc", delete=False) as mine:
            mine.write("int main() {}\n")
        self.addCleanup(os.unlink, mine.name)
        first = starts.starting_points(mine.name)[0]
        self.assertEqual(first["files"], {os.path.basename(mine.name) + ".cpp": "int main() {}\n"})

    def test_learner_names_and_encodings(self):
        """The learner's file opens whatever it is called and however it is encoded; what
        was made of it is said."""
        folder = tempfile.mkdtemp(prefix="serve-starts.")
        self.addCleanup(shutil.rmtree, folder)
        latin = '// caf\xe9\nint main() { return 0; }\n'
        cases = [
            ("my prog.cpp", "int main() {}\n".encode(), "my prog.cpp", "int main() {}\n", None),
            ("1st.cpp", "// é\n".encode(), "1st.cpp", "// é\n", None),
            ("latin.cpp", latin.encode("latin-1"), "latin.cpp", latin, "read as Latin-1"),
            ("-x.cpp", b"int main() {}\n", "main.cpp", "int main() {}\n", "-x.cpp is called main.cpp here"),
        ]
        for given, data, name, text, note in cases:
            with self.subTest(given):
                path = os.path.join(folder, given)
                with open(path, "wb") as out:
                    out.write(data)
                first = starts.starting_points(path)[0]
                self.assertEqual((first["main"], first["files"]), (name, {name: text}))
                if note is None:
                    self.assertNotIn("note", first)
                else:
                    self.assertIn(note, first["note"])
                session.check_request({"files": first["files"]})


KEPT = []


def walls():
    """The walls of a server started here, as annotate-serve makes them, with a kept folder
    of this test run's own."""
    if not KEPT:
        KEPT.append(kept.Kept())
        KEPT[0].build_helpers()
        atexit.register(KEPT[0].remove)
    return server.walls_for(types.SimpleNamespace(unwalled=False), limits.run_user(), KEPT[0])


def steps_of(page):
    """The steps of a step page, from the data it carries."""
    text = page.decode() if isinstance(page, bytes) else page
    data = text.split('<script type="application/json" id="steps">', 1)[1].split("</script>", 1)[0]
    return json.loads(data)["steps"]


def page_data(page):
    text = page.decode()
    return json.loads(text.split('<script type="application/json" id="steps">', 1)[1].split("</script>", 1)[0])


def lives(steps):
    return {kind: sum(step["kind"] == kind for step in steps) for kind in ("born", "dies")}


class FailedBuildTest(unittest.TestCase):
    """A program that does not compile or link: counted, marked as errors where the compiler
    or the linker names a place, with the learner's file names."""

    CASES = [
        ({"main.cpp": '#include "missing.h"\nint main() {}\n'}, "compile", [("main.cpp", 1)], "missing",
         "a header not found"),
        ({"main.cpp": "int f();\n\nint main() {\n    return f();\n}\n"}, "link", [("main.cpp", 4)],
         "undefined reference to `f()'", "a function declared, never defined"),
        ({"main.cpp": "int g() { return 1; }\nint main() { return g(); }\n", "two.cpp": "int g() { return 2; }\n"},
         "link", [("two.cpp", 1)], "multiple definition of `g()'", "a function defined twice"),
        ({"main.cpp": "int mian() { return 0; }\n"}, "link", [("", 0)], "undefined reference to `main'",
         "no main"),
    ]

    def test_counted_and_marked(self):
        for compiler in ("g++", "clang++"):
            if shutil.which(compiler) is None:
                continue
            built = session.Session(compiler, walls())
            self.addCleanup(built.close)
            for files, stage_name, places, said, what in self.CASES:
                with self.subTest(f"{compiler}: {what}"):
                    result = built.run({"files": files})
                    errors = [mark for mark in result["marks"] if mark["severity"] == "error"]
                    self.assertEqual([(mark["file"], mark["line"]) for mark in errors], places, result)
                    self.assertIn(said, errors[0]["message"])
                    count = len(places)
                    self.assertEqual(result["summary"], f"Run {result['run']}: it does not {stage_name} "
                                     f"({count} error{'s' * (count != 1)}).")
                    shown = result["compiler_output"] + "".join(mark["message"] for mark in result["marks"])
                    self.assertNotRegex(shown, r"\.cpp\.o|annotate-serve")


class SeriesTest(unittest.TestCase):
    """Each page's runs are numbered, and compared, among themselves."""

    @staticmethod
    def program(line):
        return {"main.cpp": f'#include <cstdio>\n\nint main() {{\n    std::puts("{line}");\n}}\n'}

    def test_numbered_and_compared_per_page(self):
        served = session.Session("g++", walls())
        self.addCleanup(served.close)

        def run(series, line):
            result = served.run({"files": self.program(line), "series": series})
            changes = result["diff"] and [(each["kind"], each["text"]) for each in result["diff"]
                                          if each["kind"] != "same"]
            return result["summary"], changes

        self.assertEqual(run("tab-a", "one"), ("Run 1: the program ended with status 0.", None))
        self.assertEqual(run("tab-a", "two")[1], [("removed", "one"), ("added", "two")])
        # Another tab, or a new starting point: a series of its own, from run 1 and no diff.
        self.assertEqual(run("tab-b", "three"), ("Run 1: the program ended with status 0.", None))
        self.assertEqual(run("tab-a", "four"), ("Run 3: the program ended with status 0.",
                                                [("removed", "two"), ("added", "four")]))
        self.assertEqual(run("tab-b", "five")[1], [("removed", "three"), ("added", "five")])

    def test_refused(self):
        for series in ("../x", "a b", "x" * 65, 7):
            with self.subTest(series):
                with self.assertRaises(session.Invalid):
                    session.series_of({"files": {}, "series": series})


class LearnerNamesTest(unittest.TestCase):
    def test_runs(self):
        """A file called as a learner calls it compiles, runs and is stepped through; the
        linker's marks name it."""
        served = session.Session("g++", walls())
        self.addCleanup(served.close)
        box = ('#include <cstdio>\nstruct Box {\n    Box() { std::puts("box"); }\n'
               '    ~Box() { std::puts("~box"); }\n};\n')
        for main, header in (("my prog.cpp", "my box.h"), ("1st.cpp", "2nd.h"), ("main.cc", "box.hpp")):
            with self.subTest(main):
                code = f'#include "{header}"\n\nint main() {{\n    Box b;\n}}\n'
                result = served.run({"files": {main: code, header: box}})
                self.assertEqual(result["summary"], f"Run {result['run']}: the program ended with status 0.", result)
                _, serial, page = result["pages"][0]["address"].split("/")
                self.assertEqual(lives(steps_of(served.page(int(serial), page))), {"born": 1, "dies": 1})
                result = served.run({"files": {main: code.replace("Box b;", "void f();\n    f();"), header: box}})
                self.assertEqual([(mark["file"], mark["line"]) for mark in result["marks"]], [(main, 5)], result)


class TimeLimitTest(unittest.TestCase):
    def test_program_that_waits(self):
        """A program that waits past annotate-run's time is stopped with a message that states
        that limit, and the page shows the program's own standard error, not annotate-run's."""
        served = session.Session("g++", walls())
        self.addCleanup(served.close)
        code = "#include <cstdio>\n#include <unistd.h>\n\nint main() {\n    std::fputs(\"waiting\\n\", stderr);\n" \
               "    sleep(60);\n}\n"
        # annotate-run's limit made short, so that the test is.
        with unittest.mock.patch.object(session, "TRACE_SECONDS", 1):
            result = served.run({"files": {"main.cpp": code}})
        self.assertRegex(result["message"], r"^The program ran for longer than 1 s under gdb, and was stopped")
        self.assertEqual(result["stderr"], "waiting\n")

    def test_readme_states_the_limits(self):
        with open(os.path.join(starts.ROOT, "README.md"), encoding="utf-8") as readme:
            text = " ".join(readme.read().split())
        for said in (f"the run (annotate-run, gdb and the program) {limits.RUN['seconds']} s, of which the program "
                     f"{session.TRACE_SECONDS} s under gdb, and {limits.RUN['cpu']} s of processor time",
                     f"({limits.RUN_WITH_WHY['seconds']} s and {limits.RUN_WITH_WHY['cpu']} s with the reasons"):
            self.assertTrue(said in text, f"the README does not say: {said}")


class StoppedBuildTest(unittest.TestCase):
    """A compiler stopped by a limit is said to be, with that limit: never "0 errors" alone."""

    SLOW = ("#include <iostream>\n#include <map>\n#include <regex>\n#include <string>\n\n"
            "int main() {\n    std::map<std::string, int> seen;\n    std::regex word(\"[a-z]+\");\n"
            "    std::string text = \"one two\";\n"
            "    for (std::sregex_iterator at(text.begin(), text.end(), word), end; at != end; ++at) {\n"
            "        ++seen[at->str()];\n    }\n    std::cout << seen.size() << '\\n';\n}\n")

    def setUp(self):
        self.served = session.Session("g++", walls())
        self.addCleanup(self.served.close)

    def test_time(self):
        # A compile of <regex> takes most of a second of the machine's time, far above this.
        with unittest.mock.patch.dict(limits.COMPILE, seconds=0.2):
            result = self.served.run({"files": {"main.cpp": self.SLOW}})
        self.assertEqual(result["summary"], f"Run {result['run']}: the compiler was stopped.")
        self.assertEqual(result["message"], "The compiler took longer than 0.2 s, and was stopped.")

    def test_each_limit(self):
        """What the stage reports, as the server's watch of it or a refused fork does."""
        cases = [
            ({"stopped": "cpu"}, f"more than {limits.COMPILE['cpu']} s of processor time in all"),
            ({"stopped": "memory"}, f"more than {limits.COMPILE['memory'] // limits.MIB} MiB of memory in all"),
            ({"stopped": "processes"}, f"more processes than it may ({limits.COMPILE['processes']})"),
            ({"stopped": None, "stderr": b"sh: 1: Cannot fork\n"}, "more processes than it may"),
        ]
        for stopped, said in cases:
            with self.subTest(stopped):
                ended = dict({"stdout": b"", "stderr": b"", "files": {}, "status": 2, "cpu": 0.0}, **stopped)
                with unittest.mock.patch.object(build.stage, "run", return_value=ended):
                    result = self.served.run({"files": {"main.cpp": "int main() {}\n"}})
                self.assertEqual(result["summary"], f"Run {result['run']}: the compiler was stopped.")
                self.assertIn(said, result["message"])


class FileMacroTest(unittest.TestCase):
    def test_learners_names(self):
        """__FILE__ (and so assert's message) names the file as the learner named it, with
        either compiler."""
        code = '#include <cstdio>\n\nint main() {\n    std::puts(__FILE__);\n}\n'
        for compiler in ("g++", "clang++"):
            if shutil.which(compiler) is None:
                continue
            with self.subTest(compiler):
                served = session.Session(compiler, walls())
                self.addCleanup(served.close)
                result = served.run({"files": {"my prog.cpp": code}})
                _, serial, page = result["pages"][0]["address"].split("/")
                self.assertEqual(page_data(served.page(int(serial), page))["output"], "my prog.cpp\n")


class StartsRunTest(unittest.TestCase):
    def test_each_shows_its_objects(self):
        """Each check and demonstration, run from its starting point with either compiler, shows
        the events of the committed step page; one server's runs, so that the class's object
        file kept from the first is reused by the others."""
        for compiler in ("g++", "clang++"):
            if shutil.which(compiler) is None:
                continue
            chosen = session.Session(compiler, walls())
            self.addCleanup(chosen.close)
            self.each_shows_its_objects(chosen, compiler)

    def each_shows_its_objects(self, chosen, compiler):
        for point in starts.starting_points():
            if point["group"] == "a program of your own":
                continue
            with self.subTest(f"{compiler}: {point['name']}"):
                result = chosen.run({"files": point["files"], "stdin": point["stdin"]})
                self.assertEqual([page["section"] for page in result.get("pages", [])], ["main"], result)
                _, serial, name = result["pages"][0]["address"].split("/")
                shown = collections.Counter(step["kind"] for step in steps_of(chosen.page(int(serial), name)))
                with open(os.path.join(starts.ROOT, "docs", "steps", point["group"], point["name"] + ".html"),
                          encoding="utf-8") as committed:
                    expected = collections.Counter(step["kind"] for step in steps_of(committed.read()))
                self.assertGreater(expected["born"], 0)
                # Every event of the committed page: births, deaths, calls, returns, writes; and one
                # statement more, the starting point's main calling the check.
                expected["statement"] += 1
                self.assertEqual(shown, expected)


class DiffTest(unittest.TestCase):
    def test_lines(self):
        def marked(before, after):
            return [(line["kind"][0], line["text"]) for line in session.diff_lines(before, after)]

        cases = [
            ("a\nb\n", "a\nb\n", [("s", "a"), ("s", "b")], "the same"),
            ("a\ncopy\nb\n", "a\nb\n", [("s", "a"), ("r", "copy"), ("s", "b")], "a line gone"),
            ("a\n", "a\nmove\n", [("s", "a"), ("a", "move")], "a line new"),
            ("x\nx\n", "x\n", [("s", "x"), ("r", "x")], "one of two same lines"),
            ("", "a\n", [("a", "a")], "from nothing"),
        ]
        for before, after, expected, what in cases:
            with self.subTest(what):
                self.assertEqual(marked(before, after), expected)

    def test_transcript(self):
        notes = b"# == main ==\n# a.cpp:3  f();\nline one\n#1 born: b in main\n two\n"
        self.assertEqual(session.transcript(notes), "line one\n two\n")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tools", required=True)
    known, rest = parser.parse_known_args()
    sys.path.insert(0, os.path.abspath(known.tools))
    sys.dont_write_bytecode = True
    import build  # noqa: E402
    import bundle  # noqa: E402
    import guard  # noqa: E402
    import kept  # noqa: E402
    import limits  # noqa: E402
    import sandbox  # noqa: E402
    import server  # noqa: E402
    import session  # noqa: E402
    import stage  # noqa: E402
    import starts  # noqa: E402

    unittest.main(argv=[sys.argv[0], *rest])
