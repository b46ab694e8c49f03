"""The control interface the tests speak to (plain HTTP on loopback):

  POST   /instances                  {"cert": "localhost"|"wrongname"|"untrusted",
                                      "drop_before_handshake": n}
                                     -> {"id", "https_port", "http_port"}
  DELETE /instances/<id>
  POST   /instances/<id>/scripts     one script (see scripts.py), with "path"
  DELETE /instances/<id>/scripts     forget every script
  GET    /instances/<id>/stats       "name=value" lines: connections,
                                     handshakes, requests, sni
  GET    /instances/<id>/requests    every recorded request as JSON
  GET    /instances/<id>/requests/<n>  request n (1-based), raw bytes, with its
                                     connection number in "X-Connection", its
                                     listener in "X-Listener" and its arrival
                                     (monotonic seconds) in "X-Arrival"
  POST   /shutdown

The stateful exchange of an instance (see api.py), each answering its new
state as JSON (GET answers it unchanged):
  POST   /instances/<id>/options     {"listeners": ["italy", ...], "gzip": bool}
                                     -> {"listeners": {name: port}, "gzip"}
  POST   /instances/<id>/session     keys, user, password, two-step "code",
                                     "login_answer", "keep_alive": "NO_SESSION",
                                     "expire": true (see session.py)
  POST   /instances/<id>/account     {"funds": {wallet: {...}}, "details": {...}}
  POST   /instances/<id>/clock       {"freeze": s} | {"offset": s} | {"real": true},
                                     "date_skew": s
  POST   /instances/<id>/faults      one fault or {"faults": [...]} (faults.py);
                                     {"clear": true} forgets them
  POST   /instances/<id>/release     {"op", "count"} (both optional) -> {"released"}
  POST   /instances/<id>/outage      {"down": bool}: the main port refuses every
                                     connection (those open are closed) until
                                     it listens again -> {"down"}
  GET    /instances/<id>/records     {"requests": [...], "operations": {op: counts}}
                                     (the order operations also together as "orders")
  POST   /instances/<id>/reset       forgets the records

Markets and orders (markets.py, orders.py, menu.py):
  POST   /instances/<id>/markets     {"load": [market, ...], "move": [market, ...],
                                      "remove": [id, ...], "clear": true, "demo": true,
                                      "drift": steps, "seed": n}
                                     -> {"markets": {id: {"catalogue", "book"}}}
  POST   /instances/<id>/fill        {"betId", "size", "price"} -> the order
  POST   /instances/<id>/settle      {"marketId", "winners": [selection ids]}
                                     -> {"marketId", "cleared": [...]}
  POST   /instances/<id>/orders      {"place": {"marketId", "instructions"}} as placeOrders,
                                     {"refuse": n, "errorCode": code}
                                     -> {"orders", "operations", "refuse", "errorCode"[, "placed"]}
  POST   /instances/<id>/menu        {"menu": tree} | {"menu": null} (built from the markets)
                                     -> {"menu", "posted", "builds"}
Instance options also take "drift" (false stops the demo's drift, true
resumes it), "min_stake", "matching" (at placement) and
"page_size" (of the current and cleared orders).
"""
import copy
import http.server
import json
import random
import threading
import types

import demo
import orders
from faults import FaultError
from instance import Instance
from markets import Market
from reply import parse_json


def _options(instance, spec):
    for name in spec.get("listeners") or []:
        if not isinstance(name, str) or not name.isalnum():
            raise ValueError("a listener's name is letters and digits")
        instance.open_listener(name)
    with instance.state.lock:
        if "gzip" in spec:
            instance.state.gzip = bool(spec["gzip"])
        gzip = instance.state.gzip
        if "drift" in spec:
            instance.state.drift = bool(spec["drift"])
        drift = getattr(instance.state, "drift", True)
        trading = instance.state.orders.options(spec)
    return dict(trading, listeners=instance.ports(), gzip=gzip, drift=drift)


def _markets(instance, spec):
    """Moves, clears, loads and removes markets (in that order), then drifts
    them; a request that cannot be applied whole changes nothing."""
    state = instance.state
    removed = spec.get("remove") or []
    if not isinstance(removed, list) or not all(isinstance(m, str) for m in removed):
        raise ValueError("\"remove\" is a list of market ids")
    steps, seed = int(spec.get("drift", 0)), spec.get("seed", 0)
    if not 0 <= steps <= 10000 or not isinstance(seed, (int, str)):
        raise ValueError("\"drift\" is a count of steps from 0 to 10000, \"seed\" a number or text")
    with state.lock:
        now = state.clock.now()
        loaded = [Market(entry, state.clock, now) for entry in _entries(spec, "load")]
        if spec.get("demo"):
            loaded += [Market(entry, state.clock, now) for entry in demo.markets(state.clock)]
        moves = _entries(spec, "move")
        for entry in moves:   # tried on a copy first: a bad move changes nothing
            if state.markets.get(entry.get("marketId")) is None:
                raise ValueError("no market %r to move" % entry.get("marketId"))
            _check_move(copy.deepcopy(state.markets.get(entry["marketId"])), entry)
        for entry in moves:
            move_market(state, entry)
        if spec.get("clear"):
            state.markets.clear()
        for market in loaded:
            state.markets.load(market)
        for market_id in removed:
            state.markets.remove(market_id)
        if steps:   # steps of the demo's drift, repeatable by "seed"
            generator = random.Random(seed)
            for _ in range(steps):
                demo.drift_once(state, generator.random, generator.choice)
            state.markets.generation += 1
        return {"markets": {m.id: m.as_json() for m in state.markets.held.values()}}


def _entries(spec, name):
    entries = spec.get(name) or []
    if not isinstance(entries, list) or not all(isinstance(e, dict) for e in entries):
        raise ValueError("\"%s\" is a list of market objects" % name)
    return entries


def _check_move(market, entry):
    _apply_catalogue(market, entry.get("catalogue"))
    book = entry.get("book") or {}
    if not isinstance(book, dict):
        raise ValueError("a market's \"book\" is an object")
    market.move(book)


def move_market(state, entry):
    """One move of a held market: book and catalogue members, then the order rules."""
    market = state.markets.get(entry.get("marketId"))
    _apply_catalogue(market, entry.get("catalogue"))
    orders.lapse(state, market, market.move(entry.get("book") or {}))
    state.markets.generation += 1


def _apply_catalogue(market, catalogue):
    if catalogue is not None:
        if not isinstance(catalogue, dict):
            raise ValueError("a market's \"catalogue\" is an object")
        for name, value in catalogue.items():
            if isinstance(value, dict) and isinstance(market.catalogue.get(name), dict):
                market.catalogue[name].update(value)
            else:
                market.catalogue[name] = value


def _fill(instance, spec):
    with instance.state.lock:
        if not spec:
            return instance.state.orders.describe()
        return orders.fill(instance.state, spec)


def _settle(instance, spec):
    with instance.state.lock:
        if not spec:
            return instance.state.orders.describe()
        return orders.settle(instance.state, spec)


def _orders(instance, spec):
    state = instance.state
    with state.lock:
        state.orders.set(spec)
        placed = None
        if "place" in spec:
            if not isinstance(spec["place"], dict):
                raise ValueError("\"place\" holds placeOrders' parameters")
            call = types.SimpleNamespace(state=state, timeout=None,
                                         applied=lambda n: instance.records.instructions("placeOrders", n))
            try:
                placed = orders.place(call, spec["place"], source="control")
            except orders.ApiError as error:
                raise ValueError(error.details) from None
        result = state.orders.describe()
        if placed is not None:
            result["placed"] = placed
        return result


def _menu(instance, spec):
    state = instance.state
    with state.lock:
        state.menu.set(spec)
        return state.menu.describe(state.markets)


def _locked(part, setter):
    def apply(instance, spec):
        state = instance.state
        with state.lock:
            if spec:
                setter(getattr(state, part), spec)
            return getattr(state, part).describe()
    return apply


def _faults(instance, spec):
    if spec.get("clear"):
        instance.faults.clear()
    elif spec:
        instance.faults.add(spec["faults"] if "faults" in spec else [spec])
    return instance.faults.as_json()


def _release(instance, spec):
    return {"released": instance.faults.release(spec.get("op"), spec.get("count"))}


def _reset(instance, spec):
    instance.records.reset()
    return {"ok": True}


# Control operations of the stateful exchange: fn(instance, spec) -> JSON.
OPERATIONS = {
    "options": _options,
    "session": _locked("session", lambda part, spec: part.set(spec)),
    "account": _locked("account", lambda part, spec: part.set(spec)),
    "clock": _locked("clock", lambda part, spec: part.set(spec)),
    "faults": _faults,
    "release": _release,
    "outage": lambda instance, spec: instance.outage(spec),
    "records": lambda instance, spec: instance.records.as_json(),
    "reset": _reset,
    "markets": _markets,
    "fill": _fill,
    "settle": _settle,
    "orders": _orders,
    "menu": _menu,
}


class Exchange:
    def __init__(self, cert_dir):
        self.cert_dir = cert_dir
        self.lock = threading.Lock()
        self.instances = {}
        self.next_id = 0
        self.stopped = threading.Event()

    def create(self, options):
        with self.lock:
            number = self.next_id
            self.next_id += 1
        instance = Instance(number, self.cert_dir, options.get("cert", "localhost"),
                            options.get("drop_before_handshake", 0))
        with self.lock:
            self.instances[number] = instance
        return instance

    def find(self, number):
        with self.lock:
            return self.instances.get(number)

    def remove(self, number):
        with self.lock:
            instance = self.instances.pop(number, None)
        if instance:
            # Listeners take up to half a second to stop; nobody waits for it.
            threading.Thread(target=instance.close, daemon=True).start()
        return instance is not None


class ControlHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _reply(self, status, body, content_type="application/json", extra=None):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def _json_body(self):
        try:
            length = int(self.headers.get("Content-Length") or 0)
            return parse_json(self.rfile.read(max(0, length)) or b"{}")
        except (ValueError, RecursionError):
            return None

    def _instance(self, parts):
        try:
            return self.server.exchange.find(int(parts[1]))
        except (IndexError, ValueError):
            return None

    def do_POST(self):
        parts = self.path.strip("/").split("/")
        exchange = self.server.exchange
        if parts == ["shutdown"]:
            self._reply(200, "{}")
            exchange.stopped.set()
            return
        if parts == ["instances"]:
            options = self._json_body()
            if not isinstance(options, dict):
                self._reply(400, '{"error":"instance options are a JSON object"}')
                return
            self._reply(200, json.dumps(exchange.create(options).describe()))
            return
        instance = self._instance(parts)
        if instance and len(parts) == 3 and parts[2] == "scripts":
            spec = self._json_body()
            if not isinstance(spec, dict) or not isinstance(spec.get("path"), str):
                self._reply(400, '{"error":"a script is a JSON object with its \\"path\\""}')
                return
            try:
                instance.add_script(spec)
            except (OSError, ValueError, TypeError) as error:
                self._reply(400, json.dumps({"error": str(error)}))
                return
            self._reply(200, '{"ok":true}')
            return
        if instance and len(parts) == 3 and parts[2] in OPERATIONS:
            self._operate(instance, parts[2], self._json_body())
            return
        self._reply(404, '{"error":"unknown control path"}')

    def _operate(self, instance, name, spec):
        try:
            if not isinstance(spec, dict):
                raise ValueError("the control body is a JSON object")
            result = OPERATIONS[name](instance, spec)
        except (FaultError, ValueError, TypeError, KeyError, AttributeError, OverflowError, RecursionError,
                OSError) as error:   # OSError: a date past the platform's range
            self._reply(400, json.dumps({"error": str(error)}))
            return
        self._reply(200, json.dumps(result))

    def do_DELETE(self):
        parts = self.path.strip("/").split("/")
        instance = self._instance(parts)
        if instance and len(parts) == 2:
            self.server.exchange.remove(instance.number)
            self._reply(200, '{"ok":true}')
        elif instance and parts[2:] == ["scripts"]:
            instance.clear_routes()
            self._reply(200, '{"ok":true}')
        else:
            self._reply(404, '{"error":"unknown control path"}')

    def do_GET(self):
        parts = self.path.strip("/").split("/")
        instance = self._instance(parts)
        if not instance or len(parts) < 3:
            self._reply(404, '{"error":"unknown control path"}')
            return
        if len(parts) == 3 and parts[2] in OPERATIONS and parts[2] not in ("release", "reset", "outage"):
            self._operate(instance, parts[2], {})
        elif parts[2] == "stats":
            text = "".join("%s=%s\n" % item for item in instance.stats().items())
            self._reply(200, text, "text/plain")
        elif parts[2] == "requests" and len(parts) == 3:
            self._reply(200, json.dumps(instance.records.as_json()["requests"]))
        elif parts[2] == "requests" and len(parts) == 4:
            record = instance.records.request(int(parts[3])) if parts[3].isdigit() else None
            if record is None:
                self._reply(404, '{"error":"no such request"}')
            else:
                self._reply(200, record.raw, "application/octet-stream",
                            {"X-Connection": str(record.connection), "X-Listener": record.listener or "",
                             "X-Arrival": "%.6f" % record.arrival})
        else:
            self._reply(404, '{"error":"unknown control path"}')


class ControlServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, exchange):
        self.exchange = exchange
        super().__init__(("127.0.0.1", 0), ControlHandler)
