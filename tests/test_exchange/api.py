"""The exchange's API on an instance: routing of the identity, betting,
account and navigation paths to the stateful operations, with faults and
records around each call.

  POST /api/login | /api/keepAlive | /api/logout       identity ("login", ...)
  POST /exchange/betting/rest/v1.0/<op>/               betting operation <op>
  POST /exchange/account/rest/v1.0/<op>/               account operation <op>
  GET  /exchange/betting/rest/v1/<locale>/navigation/menu.json   "menu"

Betting, account and menu calls need a known "X-Application" and a live
"X-Authentication", else HTTP 400 with the error object. Their body is the
parameters as a JSON object (an empty body means none); any other body is
HTTP 400 and counted as refused. A reply carries the operation's result.
"""
import http
import json
import re
import threading
import traceback
import urllib.parse

import books  # noqa: F401  registers the book, catalogue and event operations
from account import Account  # also registers the account operations
from clock import InstanceClock
from markets import Markets
from menu import Menu
from operations import REGISTRY
from reply import ApiError, Reply, parse_json, wants_gzip, write
from scripts import STALL_LIMIT
from orders import Orders  # also registers the order operations
from session import Session

IDENTITY = {"/api/login": "login", "/api/keepAlive": "keepAlive", "/api/logout": "logout"}
_SERVICE_PATH = re.compile(r"^/exchange/(betting|account)/rest/v1\.0/([A-Za-z]+)/?$")
_MENU_PATH = re.compile(r"^/exchange/betting/rest/v1/([a-z]{2})/navigation/menu\.json$")
_MALFORMED_JSON = b'{"result":[{"marketId":"1.1","runners":[{"selectionId":bogus}]}]}'
_HTML = "<html><head><title>%d %s</title></head><body><h1>%s</h1></body></html>"


class State:
    """Everything an instance's operations read and write, under one lock."""

    def __init__(self):
        self.lock = threading.RLock()
        self.clock = InstanceClock()
        self.session = Session()
        self.account = Account()
        self.markets = Markets()
        self.orders = Orders()
        self.menu = Menu()
        self.book_reply = None   # (key, reply) of the last listMarketBook (books.py)
        self.gzip = True    # gzip replies when the client asks


def route(path):
    """(service, operation) of an API path without its query, or None."""
    if path in IDENTITY:
        return "identity", IDENTITY[path]
    match = _SERVICE_PATH.match(path)
    if match:
        return match.group(1), match.group(2)
    if _MENU_PATH.match(path):
        return "menu", "menu"
    return None


def _markets(params):
    """The markets a call touches, each once, for the per-market in-flight count."""
    markets = []
    if isinstance(params.get("marketId"), str):
        markets.append(params["marketId"])
    if isinstance(params.get("marketIds"), list):
        markets += [m for m in params["marketIds"] if isinstance(m, str)]
    return list(dict.fromkeys(markets))


class Call:
    """One request to the API: the handler instance.record() hands out."""

    def __init__(self, instance, request, service, op):
        self.instance = instance
        self.state = instance.state
        self.request = request
        self.service = service
        self.op = op
        self.timeout = None   # a "timeout" fault the order operations answer

    def used(self):
        return False

    def applied(self, n):
        self.instance.records.instructions(self.op, n)

    # -- the call ---------------------------------------------------------

    def respond(self, conn):
        params, refusal = self._params()
        markets = _markets(params) if params else []
        records = self.instance.records
        records.begin(self.op, markets)
        try:
            if refusal is not None:
                records.refused(self.op)
            return self._answer(conn, params, refusal)
        finally:
            records.end(self.op, markets)

    def _answer(self, conn, params, refusal):
        fault = self.instance.faults.take(self.op)
        if fault and fault.kind == "timeout":
            self.timeout, fault = fault, None
        if fault and fault.when == "before":
            if fault.lossy:
                return self._strike(conn, fault, None)
            self._pause(fault)
        reply = Reply.error(refusal, self.service) if refusal is not None else self._run(params)
        if fault and fault.when == "after":
            if fault.lossy:
                return self._strike(conn, fault, reply)
            self._pause(fault)
        return self._send(conn, reply, fault.seconds if fault and fault.kind == "drip" else 0.0)

    def _params(self):
        """The parameters, and the ApiError of a body that is not a JSON object."""
        if self.service == "identity":
            form = urllib.parse.parse_qs(self.request.body.decode("latin-1"), keep_blank_values=True)
            return {name: values[-1] for name, values in form.items()}, None
        if self.service == "menu" or not self.request.body.strip():
            return {}, None
        try:
            params = parse_json(self.request.body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError, RecursionError):
            params = None   # RecursionError: nested past the parser's depth
        if not isinstance(params, dict):
            return None, ApiError("INVALID_INPUT_DATA", "the body is not a JSON object")
        return params, None

    def _run(self, params):
        request = self.request
        key, token = request.header("X-Application"), request.header("X-Authentication")
        with self.state.lock:
            session = self.state.session
            try:
                if self.service == "identity":
                    return self._identity(session, key, token, params)
                expected = "GET" if self.service == "menu" else "POST"
                if request.method != expected:
                    return Reply.json({"error": "use %s" % expected}, 405)
                session.check_head(key, token)
                if self.service == "menu":
                    reply = Reply(200, b"")
                    reply.body, reply.zipped = self.state.menu.encoded(self.state.markets)
                    return reply
                operation = REGISTRY.get((self.service, self.op))
                if operation is None:
                    return Reply.error(ApiError("INVALID_INPUT_DATA", "no operation " + self.op, 404),
                                       self.service)
                return Reply.json(operation(self, params))
            except ApiError as error:
                return Reply.error(error, self.service)
            except Exception as error:   # an operation's own fault: loud, logged, never a dropped line
                traceback.print_exc()
                return Reply.error(ApiError("UNEXPECTED_ERROR", repr(error), 500), self.service)

    def _identity(self, session, key, token, params):
        if self.request.method != "POST":
            return Reply.json({"error": "use POST"}, 405)
        if self.op == "login":
            return Reply.json(session.login(key, params.get("username", ""), params.get("password", "")))
        if self.op == "keepAlive":
            return Reply.json(session.keep_alive(key, token))
        return Reply.json(session.logout(key, token))

    # -- writing ------------------------------------------------------------

    def _date(self):
        return self.state.clock.http_date()

    def _send(self, conn, reply, drip=0.0):
        reply.gzip = self.state.gzip and wants_gzip(self.request)
        return write(conn, reply.data(self._date()), drip)

    def _pause(self, fault):
        if fault.kind == "delay":
            self.instance.sleep(fault.seconds)
        elif fault.kind == "hold":
            self.instance.faults.hold(self.op, lambda: self.instance.closed)

    def _strike(self, conn, fault, reply):
        """A fault that loses the operation's reply; returns whether to keep the connection."""
        if fault.kind == "stall":
            conn.wait_until_closed(STALL_LIMIT)
            return False
        if fault.kind == "reset":
            conn.reset()
            return False
        if fault.kind == "close":
            return False
        if fault.kind == "status":
            return self._send(conn, self._error_status(fault.status, fault.body))
        if fault.kind == "malformed_json":
            return self._send(conn, Reply(200, _MALFORMED_JSON))
        # truncated_gzip: whole framing, half a gzip stream
        lost = reply or Reply.json({"result": "lost"})
        lost.gzip = True
        body = lost.encoded_body()
        body = body[:len(body) // 2]
        return write(conn, lost.data(self._date(), body))

    def _error_status(self, status, kind):
        if kind == "json":
            code = "SERVICE_BUSY" if status >= 500 else "INVALID_INPUT_DATA"
            return Reply.error(ApiError(code, "fault set by the test", status), self.service)
        try:
            phrase = http.HTTPStatus(status).phrase
        except ValueError:
            phrase = "Error"
        return Reply(status, _HTML % (status, phrase, phrase), "text/html")
