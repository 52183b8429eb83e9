"""Which requests the server answers: only its own page's, from this machine's browser.
Any page the learner's browser opens can send requests to 127.0.0.1; these checks refuse
them, and a page elsewhere can neither read the token nor forge the page's own headers."""

import hmac

# The header the page's own scripts put on each POST. A page elsewhere cannot send it
# without a CORS preflight, which the server never grants.
OWN_HEADER = "X-Annotate-Serve"
# Where a request may come from, by the browser's Sec-Fetch-Site: the learner typing the
# address (none), or the page itself (same-origin). Browsers that do not send it leave it
# out (None): the token, Host and Origin still hold.
FETCH_SITES = {None, "none", "same-origin"}


def hosts(port):
    """The Host values that name this server."""
    return {f"127.0.0.1:{port}", f"localhost:{port}"}


def refusal(method, path, headers, port, token):
    """None when the request is the page's own; else (status, reason). headers is a mapping
    whose get takes the header's name in any case."""
    parts = path.split("?", 1)[0].split("/")
    # /TOKEN/...: the token is the first part of the path, so the page's relative
    # addresses carry it.
    if len(parts) < 2 or not hmac.compare_digest(parts[1].encode(), token.encode()):
        return 403, "no token, or not this server's"
    host = headers.get("Host")
    if host not in hosts(port):
        return 403, f"Host {host!r} is not this server"
    origin = headers.get("Origin")
    if origin is not None and origin not in {f"http://{each}" for each in hosts(port)}:
        return 403, f"Origin {origin!r} is not this server's page"
    site = headers.get("Sec-Fetch-Site")
    if site not in FETCH_SITES:
        return 403, f"a request from another site ({site})"
    if method == "POST":
        if headers.get(OWN_HEADER) != "1":
            return 403, f"a POST without the page's {OWN_HEADER} header"
        if site is not None and site != "same-origin":
            return 403, "a POST not made by the page"
        if (headers.get("Content-Type") or "").split(";")[0].strip() != "application/json":
            return 415, "the body must be JSON"
    elif method not in ("GET", "HEAD"):
        return 405, f"{method} is not answered"
    return None
