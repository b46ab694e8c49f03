"""Faults the test sets per operation ("getAccountFunds", "login",
"keepAlive", "logout", "menu", ...): for the next `times` requests of that
operation, after letting `skip` through, struck `when` "before" the
operation runs (it never takes effect) or "after" it has taken effect (its
reply is lost or spoiled).

A fault is a dict from the test:
  op       the operation
  kind     "stall"          never answer (until the client goes)
           "delay"          answer `seconds` late
           "reset"          RST once the request has been read
           "close"          close once the request has been read
           "status"         HTTP `status` (default 503) with an "html" or
                            "json" `body` (default "html"); -2 or -1 is
                            a peer's lie: a status line the client's own
                            "not sent" values could be mistaken for
           "truncated_gzip" a gzip body cut short (Content-Length matches the cut)
           "malformed_json" a 200 reply whose JSON breaks off
           "drip"           the reply a byte at a time, `seconds` apart
           "hold"           wait until the test releases it
           "timeout"        order operations only: the exchange answers
                            "TIMEOUT" for the whole request, or for the
                            `instructions` named by their positions (0-based)
  times    default 1; skip default 0; when "before" (default) or "after"
"""
import threading
import time

from orders import ORDER_OPERATIONS

KINDS = ("stall", "delay", "reset", "close", "status", "truncated_gzip", "malformed_json", "drip", "hold",
         "timeout")
# Kinds after which the operation's own reply never reaches the client.
LOSSY = ("stall", "reset", "close", "status", "truncated_gzip", "malformed_json")
HOLD_LIMIT = 60.0
LYING_STATUSES = (-2, -1)


class FaultError(ValueError):
    pass


class Fault:
    def __init__(self, spec):
        self.op = spec.get("op")
        self.kind = spec.get("kind")
        if not isinstance(self.op, str) or not self.op:
            raise FaultError("a fault needs its operation in \"op\"")
        if self.kind not in KINDS:
            raise FaultError("unknown fault kind %r; the kinds are %s" % (self.kind, ", ".join(KINDS)))
        self.when = spec.get("when", "before")
        if self.when not in ("before", "after"):
            raise FaultError("\"when\" is \"before\" or \"after\"")
        self.times = int(spec.get("times", 1))
        self.skip = int(spec.get("skip", 0))
        if self.times < 1 or self.skip < 0:
            raise FaultError("a fault strikes \"times\" >= 1 requests after \"skip\" >= 0")
        self.seconds = float(spec.get("seconds", 0.01 if self.kind == "drip" else 1.0))
        if not 0 <= self.seconds <= HOLD_LIMIT:
            raise FaultError("a fault's \"seconds\" lie between 0 and %g" % HOLD_LIMIT)
        self.status = int(spec.get("status", 503))
        if not (400 <= self.status <= 599 or self.status in LYING_STATUSES):
            raise FaultError("a fault's status is an HTTP error, 400 to 599, or -2 or -1")
        self.body = spec.get("body", "html")
        if self.body not in ("html", "json"):
            raise FaultError("a fault's body is \"html\" or \"json\"")
        if self.kind == "timeout" and self.op not in ORDER_OPERATIONS:
            raise FaultError("a \"timeout\" fault is one of an order operation: %s" % ", ".join(ORDER_OPERATIONS))
        self.instructions = spec.get("instructions")
        if self.instructions is not None and not (
                isinstance(self.instructions, list) and all(
                    isinstance(i, int) and not isinstance(i, bool) and i >= 0 for i in self.instructions)):
            raise FaultError("a fault's \"instructions\" are positions (0-based) in the request")

    @property
    def lossy(self):
        return self.kind in LOSSY

    def as_json(self):
        return {"op": self.op, "kind": self.kind, "when": self.when, "times": self.times, "skip": self.skip,
                "instructions": self.instructions}


class Faults:
    def __init__(self):
        self.lock = threading.Lock()
        self.pending = []       # in the order set
        self.held = []          # [operation, threading.Event] of requests on hold

    def add(self, specs):
        faults = [Fault(spec) for spec in specs]   # all or none
        with self.lock:
            self.pending += faults

    def clear(self):
        with self.lock:
            self.pending = []

    def take(self, operation):
        """The fault that strikes this request of `operation`, or None."""
        with self.lock:
            for fault in self.pending:
                if fault.op != operation:
                    continue
                if fault.skip > 0:
                    fault.skip -= 1
                    return None
                fault.times -= 1
                if fault.times <= 0:
                    self.pending.remove(fault)
                return fault
        return None

    def hold(self, operation, closed):
        """Blocks until released, the instance closes or the limit passes."""
        entry = [operation, threading.Event()]
        with self.lock:
            self.held.append(entry)
        end = time.monotonic() + HOLD_LIMIT
        while not closed() and time.monotonic() < end:
            if entry[1].wait(0.1):
                break
        with self.lock:
            if entry in self.held:
                self.held.remove(entry)

    def release(self, operation=None, count=None):
        """Lets held requests go on, oldest first; returns how many."""
        if count is not None and int(count) < 0:
            raise FaultError("\"count\" is how many held requests go on, >= 0")
        with self.lock:
            chosen = [e for e in self.held if operation is None or e[0] == operation]
            if count is not None:
                chosen = chosen[:int(count)]
            for entry in chosen:
                self.held.remove(entry)
                entry[1].set()
        return len(chosen)

    def as_json(self):
        with self.lock:
            held = {}
            for operation, _ in self.held:
                held[operation] = held.get(operation, 0) + 1
            return {"faults": [f.as_json() for f in self.pending], "held": held}
