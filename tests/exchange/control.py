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
                                     connection number in "X-Connection"
  POST   /shutdown
"""
import http.server
import json
import threading

from instance import Instance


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
        return json.loads(self.rfile.read(length) or b"{}")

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
            self._reply(200, json.dumps(exchange.create(self._json_body()).describe()))
            return
        instance = self._instance(parts)
        if instance and len(parts) == 3 and parts[2] == "scripts":
            instance.add_script(self._json_body())
            self._reply(200, '{"ok":true}')
            return
        self._reply(404, '{"error":"unknown control path"}')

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
        if parts[2] == "stats":
            text = "".join("%s=%s\n" % item for item in instance.stats().items())
            self._reply(200, text, "text/plain")
        elif parts[2] == "requests" and len(parts) == 3:
            with instance.lock:
                records = [r.as_json() for r in instance.requests]
            self._reply(200, json.dumps(records))
        elif parts[2] == "requests" and len(parts) == 4:
            with instance.lock:
                index = int(parts[3]) - 1
                record = instance.requests[index] if 0 <= index < len(instance.requests) else None
            if record is None:
                self._reply(404, '{"error":"no such request"}')
            else:
                self._reply(200, record.raw, "application/octet-stream",
                            {"X-Connection": str(record.connection)})
        else:
            self._reply(404, '{"error":"unknown control path"}')


class ControlServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, exchange):
        self.exchange = exchange
        super().__init__(("127.0.0.1", 0), ControlHandler)
