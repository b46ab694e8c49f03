"""A stand-in for the server on 127.0.0.1, for the launcher's tests.

    fake_server.py --port-file F --log F [--port N] MODE [ARG...]

MODE reply STATUS BODY [REPEAT]: every request gets STATUS with BODY
(repeated REPEAT times) as its body; silent: requests are read and never
answered; close: connections are closed without a reply; drip: a reply
whose body comes one byte every 0.2 s and never ends; drip-head: the same
with the reply's head. Each request's
head goes to the log as one JSON line {"conn": n, "head": text}; the port
is written to the port file once listening. Ends on SIGTERM.
"""
import argparse
import json
import os
import socket
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("mode", choices=["reply", "silent", "close", "drip", "drip-head"])
    parser.add_argument("args", nargs="*")
    options = parser.parse_args()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", options.port))
    listener.listen(16)
    log_lock = threading.Lock()
    held = []

    def record(conn, head):
        with log_lock, open(options.log, "a") as log:
            log.write(json.dumps({"conn": conn, "head": head}) + "\n")

    def serve(sock, conn):
        data = b""
        while True:
            while b"\r\n\r\n" not in data:
                chunk = sock.recv(4096)
                if not chunk:
                    sock.close()
                    return
                data += chunk
            head, data = data.split(b"\r\n\r\n", 1)
            record(conn, head.decode("latin-1"))
            if options.mode == "silent":
                held.append(sock)
                return
            if options.mode == "close":
                sock.close()
                return
            if options.mode in ("drip", "drip-head"):
                sock.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n"
                             + (b"X-Slow: " if options.mode == "drip-head" else b"\r\n"))
                try:
                    while True:
                        sock.sendall(b"x")
                        time.sleep(0.2)
                except OSError:
                    return
            status = int(options.args[0])
            body = options.args[1].encode() * (int(options.args[2]) if len(options.args) > 2 else 1)
            sock.sendall(b"HTTP/1.1 %d Reply\r\nContent-Type: text/plain\r\n"
                         b"Content-Length: %d\r\n\r\n" % (status, len(body)) + body)

    tmp = options.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(listener.getsockname()[1]))
    os.replace(tmp, options.port_file)
    conn = 0
    while True:
        sock, _ = listener.accept()
        conn += 1
        threading.Thread(target=serve, args=(sock, conn), daemon=True).start()


if __name__ == "__main__":
    main()
