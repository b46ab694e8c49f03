"""One isolated exchange: an HTTPS listener ("main"), a plain HTTP one
("http") and, on request, one more HTTPS listener per jurisdiction, all
sharing one state (api.State), one set of scripted routes, faults and
records. Tests create one instance each, so parallel tests never see each
other's state, scripts or counts.

A request goes to the first script of its path (without the query) when
there is one: scripts win over state. Otherwise the API answers it
(api.route), else 404. A handler is anything with respond(conn) and used().
"""
import socket
import socketserver
import ssl
import threading
import time

import api
import certs
from faults import Faults
from records import Records
from scripts import Script, linger_reset, not_found

MAX_HEAD = 65536
MAX_BODY = 64 * 1024 * 1024


class Request:
    def __init__(self, number, connection, method, path, headers, body, raw):
        self.arrival = time.monotonic()
        self.listener = None
        self.number = number
        self.connection = connection
        self.method = method
        self.path = path
        self.headers = headers
        self.body = body
        self.raw = raw

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def as_json(self):
        return {"number": self.number, "connection": self.connection, "method": self.method,
                "path": self.path, "headers": self.headers,
                "body": self.body.decode("latin-1"), "arrival": self.arrival, "listener": self.listener}


class Connection:
    """One accepted connection, plain or TLS."""

    def __init__(self, sock, instance):
        self.sock = sock
        self.instance = instance
        # A bytearray grows in place: a large body read in 64 KB pieces
        # costs its length, not its length squared.
        self.buffer = bytearray()

    def read_request(self, number):
        while self.buffer.find(b"\r\n\r\n") < 0:
            if len(self.buffer) > MAX_HEAD:
                return None
            data = self._recv()
            if not data:
                return None
            self.buffer += data
        end = self.buffer.find(b"\r\n\r\n")
        head = bytes(self.buffer[:end])
        del self.buffer[:end + 4]
        lines = head.decode("latin-1").split("\r\n")
        parts = lines[0].split(" ")
        if len(parts) < 3:
            return None
        headers = []
        for line in lines[1:]:
            name, _, value = line.partition(":")
            headers.append([name, value.strip()])
        length = 0
        for name, value in headers:
            if name.lower() == "transfer-encoding":
                return None   # no client of ours sends one: never guess the framing
            if name.lower() == "content-length":
                value = value or "0"
                if not (value.isascii() and value.isdigit()) or int(value) > MAX_BODY:
                    return None   # unreadable framing: drop the connection
                length = int(value)
        while len(self.buffer) < length:
            data = self._recv()
            if not data:
                return None
            self.buffer += data
        body = bytes(self.buffer[:length])
        del self.buffer[:length]
        return Request(None, number, parts[0], parts[1], headers, body,
                       head + b"\r\n\r\n" + body)

    def _recv(self):
        try:
            return self.sock.recv(65536)
        except (OSError, ssl.SSLError):
            return b""

    def write(self, data):
        """Writes all of data; False once the client has gone."""
        try:
            self.sock.sendall(data)
            return True
        except (OSError, ssl.SSLError):
            return False

    def wait_until_closed(self, limit):
        end = time.monotonic() + limit
        self.sock.settimeout(0.2)
        while time.monotonic() < end and not self.instance.closed:
            try:
                if not self.sock.recv(65536):
                    return
            except (socket.timeout, ssl.SSLWantReadError):
                continue
            except (OSError, ssl.SSLError):
                return

    def reset(self):
        linger_reset(self.sock)

    def close_idle(self, alert):
        if alert and isinstance(self.sock, ssl.SSLSocket):
            self.sock.settimeout(1.0)
            try:
                self.sock = self.sock.unwrap()   # sends the close alert
            except (OSError, ssl.SSLError):
                pass


class _Listener(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    # An outage's end listens on the port it closed.
    allow_reuse_address = True

    def __init__(self, instance, context, name, port=0):
        self.instance = instance
        self.context = context
        self.name = name
        super().__init__(("127.0.0.1", port), _Handler)

    def port(self):
        return self.server_address[1]


class _Handler(socketserver.BaseRequestHandler):
    def handle(self):
        instance = self.server.instance
        number = instance.count_connection()
        sock = self.request
        # Replies go out in several TLS records: without this, Nagle's rule
        # and the client's delayed ACK add 40 ms to every reply.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        context = self.server.context
        if context is not None:
            if instance.take_drop():
                linger_reset(sock)
                return
            sock.settimeout(10)
            try:
                sock = context.wrap_socket(sock, server_side=True)
            except (OSError, ssl.SSLError):
                return
            instance.count_handshake()
            sock.settimeout(None)
        conn = Connection(sock, instance)
        instance.track(self.server.name, sock, True)
        try:
            while not instance.closed:
                request = conn.read_request(number)
                if request is None:
                    break
                request.listener = self.server.name
                handler = instance.record(request)
                if not handler.respond(conn):
                    break
        finally:
            instance.track(self.server.name, sock, False)
            try:
                sock.close()
            except OSError:
                pass


class Instance:
    def __init__(self, number, cert_dir, cert="localhost", drop_before_handshake=0):
        self.number = number
        self.closed = False
        self.lock = threading.Lock()    # routes, counters and listeners
        self.routes = {}
        self.records = Records()
        self.faults = Faults()
        self.state = api.State()
        self.connections = 0
        self.handshakes = 0
        self.sni = []
        self.drops_left = int(drop_before_handshake)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(*certs.paths(cert_dir, cert))
        self.context.sni_callback = self._note_sni
        self.listeners = {}
        self.open = {}          # listener name -> its connections being served
        self.down = {}          # listener name -> the port an outage closed
        self._listen("main", self.context)
        self._listen("http", None)

    def _listen(self, name, context):
        """The port of listener `name`, opened unless it is already."""
        with self.lock:
            if self.closed:
                raise ValueError("the instance is closed")
            listener = self.listeners.get(name)
            if listener:
                return listener.port()
            listener = self.listeners[name] = _Listener(self, context, name)
        threading.Thread(target=listener.serve_forever, daemon=True).start()
        return listener.port()

    def track(self, name, sock, serving):
        with self.lock:
            held = self.open.setdefault(name, set())
            if serving:
                held.add(sock)
            else:
                held.discard(sock)

    def outage(self, spec):
        """{"down": true}: the main listener closes its port and every
        connection it serves, so a connection is refused until {"down":
        false} listens on that port again."""
        down = bool(spec.get("down"))
        with self.lock:
            if self.closed:
                raise ValueError("the instance is closed")
            listener = self.listeners.get("main") if down else None
            if down and listener:
                del self.listeners["main"]
                self.down["main"] = listener.port()
            connections = list(self.open.get("main", ())) if down else []
            port = None if down else self.down.pop("main", None)
        if listener:
            listener.shutdown()
            listener.server_close()
        for sock in connections:
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        if port is not None:
            with self.lock:
                listener = self.listeners["main"] = _Listener(self, self.context, "main", port)
            threading.Thread(target=listener.serve_forever, daemon=True).start()
        with self.lock:
            return {"down": "main" in self.down}

    def open_listener(self, name):
        """One more HTTPS listener sharing this instance's state; its port."""
        return self._listen(name, self.context)

    def ports(self):
        with self.lock:
            return {name: listener.port() for name, listener in self.listeners.items()}

    def describe(self):
        ports = self.ports()
        with self.state.lock:
            session = self.state.session.describe()
        return {"id": self.number, "https_port": ports["main"], "http_port": ports["http"],
                "trading_key": session["trading_key"], "training_key": session["training_key"],
                "user": session["user"], "password": session["password"]}

    def _note_sni(self, sslsock, name, context):
        with self.lock:
            self.sni.append(name or "")

    def count_connection(self):
        with self.lock:
            self.connections += 1
            return self.connections

    def count_handshake(self):
        with self.lock:
            self.handshakes += 1

    def take_drop(self):
        with self.lock:
            if self.drops_left > 0:
                self.drops_left -= 1
                return True
            return False

    def add_script(self, spec):
        script = Script(spec)
        with self.lock:
            self.routes.setdefault(spec["path"], []).append(script)

    def add_handler(self, path, handler):
        with self.lock:
            self.routes.setdefault(path, []).append(handler)

    def clear_routes(self):
        with self.lock:
            self.routes.clear()

    def record(self, request):
        """Records the request and returns the handler that answers it."""
        self.records.add_request(request)
        path = request.path.split("?", 1)[0]
        with self.lock:
            queue = self.routes.get(path)
            if queue:
                handler = queue[0]
                if handler.used():
                    queue.pop(0)
                return handler
        target = api.route(path)
        return api.Call(self, request, *target) if target else not_found(path)

    def sleep(self, seconds):
        """Sleeps, but not past the instance's end."""
        end = time.monotonic() + seconds
        while not self.closed and time.monotonic() < end:
            time.sleep(min(0.05, max(0.0, end - time.monotonic())))

    def stats(self):
        count = self.records.count()
        with self.lock:
            return {"connections": self.connections, "handshakes": self.handshakes,
                    "requests": count, "sni": ",".join(self.sni)}

    def close(self):
        with self.lock:
            self.closed = True
            listeners = list(self.listeners.values())
        for listener in listeners:
            listener.shutdown()
            listener.server_close()
