"""annotate-serve: a page on this machine to edit a C++ program, run it under annotate-run
and step through the run; it prints the one address to open."""

import argparse
import concurrent.futures
import http.server
import json
import os
import secrets
import shutil
import socket
import sys

import bundle
import guard
import kept
import limits
import sandbox
import session
import starts

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "page")
MAX_BODY = session.MAX_BYTES + session.MAX_STDIN + 64 * 1024
# A connection's requests are handled by a pool of this many threads; one that sends nothing
# for this long is closed, so that slow connections cannot hold them all.
HANDLERS = 32
IDLE_SECONDS = 5
# The editor's page may fetch and frame only itself; the step pages, which show the
# learner's output, may fetch nothing at all.
PAGE_POLICY = ("default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
               "frame-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'")
STEPS_POLICY = ("default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; "
                "frame-ancestors 'self'; base-uri 'none'; form-action 'none'")


def parse_arguments(argv):
    parser = argparse.ArgumentParser(
        prog="annotate-serve",
        usage="annotate-serve [--port N] [--cxx COMPILER] [--unwalled] [FILE]",
        description=__doc__,
        epilog="The address, with a random token in it, is the first line of standard output; the server "
        "answers only on 127.0.0.1, only to that page, and serves until stopped (Ctrl+C).",
    )
    parser.add_argument("--port", type=int, default=0, help="the port to listen on (default: any free one)")
    parser.add_argument("--cxx", default="g++", metavar="COMPILER", help="the C++ compiler (default: g++)")
    parser.add_argument(sandbox.UNWALLED_OPTION, action="store_true",
                        help="run programs even where bubblewrap cannot wall them in (at your own risk: a program "
                        "can then read and change your files)")
    parser.add_argument("file", nargs="?", metavar="FILE", help="a C++ file of yours to open the page on")
    return parser.parse_args(argv)


class Server(http.server.HTTPServer):
    """127.0.0.1 only; each connection handled by one of a bounded pool of threads."""

    request_queue_size = 128

    def __init__(self, address, handler):
        super().__init__(address, handler)
        self.pool = concurrent.futures.ThreadPoolExecutor(max_workers=HANDLERS, thread_name_prefix="handler")

    def process_request(self, request, client_address):
        self.pool.submit(self._handle, request, client_address)

    def _handle(self, request, client_address):
        try:
            self.finish_request(request, client_address)
        except Exception:  # noqa: BLE001 (one connection's failure is not the server's)
            self.handle_error(request, client_address)
        finally:
            self.shutdown_request(request)

    def handle_error(self, request, client_address):
        pass

    def server_close(self):
        super().server_close()
        self.pool.shutdown(wait=False, cancel_futures=True)


def make_handler(context):
    class Handler(http.server.BaseHTTPRequestHandler):
        server_version = "annotate-serve"
        sys_version = ""
        timeout = IDLE_SECONDS

        def handle_one_request(self):
            """A request that fails inside the server answers 500, with a line of why."""
            try:
                super().handle_one_request()
            except (socket.timeout, ConnectionError):
                self.close_connection = True
            except Exception as error:  # noqa: BLE001
                self.close_connection = True
                try:
                    self._send(500, f"the server failed: {type(error).__name__}: {error}\n".encode())
                except OSError:
                    pass

        def log_message(self, form, *args):  # noqa: A003 (the base class's name)
            if context["verbose"]:
                super().log_message(form, *args)

        def _send(self, status, body, kind="text/plain; charset=utf-8", policy=PAGE_POLICY):
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.send_header("Referrer-Policy", "no-referrer")
            self.send_header("X-Content-Type-Options", "nosniff")
            self.send_header("Cross-Origin-Resource-Policy", "same-origin")
            self.send_header("Content-Security-Policy", policy)
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def _refused(self):
            refusal = guard.refusal(self.command, self.path, self.headers, context["port"], context["token"])
            if refusal is not None:
                self.log_message("refused: %s", refusal[1])
                self._send(refusal[0], f"refused: {refusal[1]}\n".encode())
                return True
            return False

        def _route(self):
            return self.path.split("?", 1)[0].split("/")[2:]

        def do_GET(self):  # noqa: N802 (http.server's name)
            if self._refused():
                return
            route = self._route()
            if not route:
                self.send_response(308)
                self.send_header("Location", f"/{context['token']}/")
                self.send_header("Content-Length", "0")
                self.end_headers()
            elif route == [""]:
                self._send(200, context["index"], "text/html; charset=utf-8")
            elif route == ["app.js"]:
                self._send(200, context["script"], "text/javascript; charset=utf-8")
            elif route == ["app.css"]:
                self._send(200, context["style"], "text/css; charset=utf-8")
            elif route == ["starts"]:
                self._send(200, json.dumps(context["starts"]).encode(), "application/json")
            elif route == ["walls"]:
                self._send(200, json.dumps(context["walls"]).encode(), "application/json")
            elif len(route) == 3 and route[0] == "steps" and route[1].isdigit():
                page = context["session"].page(int(route[1]), route[2])
                if page is None:
                    self._send(404, b"that run's page is gone: run again\n")
                else:
                    self._send(200, page, "text/html; charset=utf-8", STEPS_POLICY)
            else:
                self._send(404, b"not found\n")

        do_HEAD = do_GET  # noqa: N815

        def do_POST(self):  # noqa: N802
            if self._refused():
                return
            if self._route() != ["run"]:
                self._send(404, b"not found\n")
                return
            try:
                length = int(self.headers.get("Content-Length", "-1"))
            except ValueError:
                length = -1
            if not 0 <= length <= MAX_BODY:
                self._send(413, b"the request is too large\n")
                return
            try:
                body = json.loads(self.rfile.read(length))
            except ValueError as error:
                self._send(400, f"not JSON: {error}\n".encode())
                return
            except RecursionError:
                self._send(400, b"not JSON a run takes: nested too deep\n")
                return
            try:
                result = context["session"].run(body)
            except ValueError as error:
                self._send(400, f"not JSON: {error}\n".encode())
                return
            except session.Invalid as error:
                self._send(400, json.dumps({"message": str(error)}).encode(), "application/json")
                return
            if result is None:
                self._send(409, json.dumps({"message": "A run is going on: wait for it to end."}).encode(),
                           "application/json")
                return
            self._send(200, json.dumps(result).encode(), "application/json")

        def _refuse_method(self):
            if not self._refused():
                self._send(405, b"not answered\n")

        do_PUT = do_DELETE = do_PATCH = do_OPTIONS = _refuse_method  # noqa: N815

    return Handler


def read(name):
    with open(os.path.join(PAGE, name), "rb") as part:
        return part.read()


def missing_tools(compiler):
    """What a run needs that is not found, said with what to do; "" when nothing is."""
    if shutil.which(compiler) is None:
        package = "clang" if "clang" in os.path.basename(compiler) else "g++"
        return (f"the compiler {compiler} is not found: install it (Debian and Ubuntu: sudo apt-get install "
                f"{package}), or name another with --cxx COMPILER")
    if shutil.which("gdb") is None:
        return "gdb is not found: annotate-run follows each run under it (Debian and Ubuntu: sudo apt-get install gdb)"
    return ""


def walls_for(options, user, kept_folder):
    """The walls of this server's stages, and why runs are refused (None when they are not)."""
    walls = sandbox.Walls(sandbox.find_bwrap(), user, kept_folder.tools, kept_folder.cache, kept_folder.objects)
    problem = sandbox.problem(walls, limits.preexec(limits.with_processes(limits.COMPILE, user), user))
    if problem is not None:
        if options.unwalled:
            walls.bwrap = None
            walls.unwalled = True
            print(f"annotate-serve: runs are not walled in ({problem}): {sandbox.UNWALLED_OPTION} accepts that",
                  file=sys.stderr)
        else:
            walls.refused = sandbox.refusal(problem)
            print(f"annotate-serve: {walls.refused}", file=sys.stderr)
    return walls


def main(argv):
    options = parse_arguments(argv)
    missing = missing_tools(options.cxx)
    if missing:
        print(f"annotate-serve: {missing}", file=sys.stderr)
        return 2
    try:
        user = limits.run_user()
        script_path = bundle.bundle()
        points = starts.starting_points(options.file)
    except (limits.Refused, bundle.BundleError) as error:
        print(f"annotate-serve: {error}", file=sys.stderr)
        return 1
    except OSError as error:
        print(f"annotate-serve: {options.file}: {error.strerror}", file=sys.stderr)
        return 1
    for point in points:
        if point.get("note"):
            print(f"annotate-serve: {point['note']}", file=sys.stderr)
    folder = kept.Kept()
    try:
        return serve(options, user, script_path, points, folder)
    finally:
        folder.remove()


def serve(options, user, script_path, points, folder):
    failed = folder.build_helpers()
    if failed is not None:
        print(f"annotate-serve: annotate-run's helpers could not be built: {failed}", file=sys.stderr)
        return 1
    walls = walls_for(options, user, folder)
    with open(script_path, "rb") as script:
        context = {"script": script.read()}
    context.update(index=read("index.html"), style=read("app.css"), starts=points, token=secrets.token_urlsafe(24),
                   verbose=bool(os.environ.get("ANNOTATE_SERVE_LOG")),
                   walls={"unwalled": walls.unwalled, "refused": walls.refused})
    try:
        httpd = Server(("127.0.0.1", options.port), make_handler(context))
    except OSError as error:
        print(f"annotate-serve: cannot listen on 127.0.0.1:{options.port}: {error.strerror}", file=sys.stderr)
        return 1
    context["port"] = httpd.server_address[1]
    context["session"] = session.Session(options.cxx, walls)
    print(f"http://127.0.0.1:{context['port']}/{context['token']}/", flush=True)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        httpd.server_close()
        context["session"].close()
    return 0
