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
  GET    /instances/<id>/records     {"requests": [...], "operations": {op: counts}}
  POST   /instances/<id>/reset       forgets the records
"""
import http.server
import json
import threading

from faults import FaultError
from instance import Instance


def _options(instance, spec):
    for name in spec.get("listeners") or []:
        if not isinstance(name, str) or not name.isalnum():
            raise ValueError("a listener's name is letters and digits")
        instance.open_listener(name)
    with instance.state.lock:
        if "gzip" in spec:
            instance.state.gzip = bool(spec["gzip"])
        gzip = instance.state.gzip
    return {"listeners": instance.ports(), "gzip": gzip}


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
    "records": lambda instance, spec: instance.records.as_json(),
    "reset": _reset,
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
        length = int(self.headers.get("Content-Length") or 0)
        try:
            return json.loads(self.rfile.read(length) or b"{}")
        except ValueError:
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
        except (FaultError, ValueError, TypeError, KeyError, AttributeError) as error:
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
        if len(parts) == 3 and parts[2] in OPERATIONS and parts[2] not in ("release", "reset"):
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
