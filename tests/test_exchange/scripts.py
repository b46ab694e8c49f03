"""Scripted replies: what one path answers, and how it writes the answer.

A script is a dict (JSON from the test) with these keys, all optional:
  status, reason       status line (200, "OK")
  body | body_file | body_sample
                       the reply body: text, a file read once, or one of the
                       exchange reply samples (tests/fixtures/api-ng-samples) by file name
  content_type         "application/json"
  pad                  that many bytes "a" appended to the body, before any
                       compression (a large reply from a small script)
  gzip                 true: "Content-Encoding: gzip" (compressed once, when scripted)
  framing              "length" (Content-Length), "chunked", "te_gzip"
                       ("Transfer-Encoding: gzip", no length) or "none"
  chunks               chunk sizes for "chunked" (default: two halves)
  split_writes         true: every chunk, size line and the final "0" line is
                       written in separate small pieces
  date                 "now", "ahead" (one hour ahead) or "none"
  action               "answer", "stall" (never answer), "close" (close after
                       reading the request), "reset" (RST after reading it) or
                       "raw" (write `raw`, a latin-1 text, exactly)
  drip                 seconds between single bytes of the reply
  after                "keep", "close", "close_idle" (close the idle connection
                       after `idle_delay` seconds) or "close_idle_alert" (the same
                       with a TLS close alert first)
  times                how many requests the script answers before it is dropped
                       (default: all of them)
"""
import email.utils
import gzip
import os
import socket
import struct
import time

STALL_LIMIT = 60.0


def samples_dir():
    """The exchange reply samples kept with the tests."""
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.join(os.path.dirname(here), "fixtures", "api-ng-samples")


class Script:
    def __init__(self, spec):
        self.spec = spec
        self.status = int(spec.get("status", 200))
        self.reason = spec.get("reason", "OK")
        body = spec.get("body", "")
        if "body_sample" in spec:
            spec = dict(spec, body_file=os.path.join(samples_dir(), spec["body_sample"]))
        if "body_file" in spec:
            with open(spec["body_file"], "rb") as f:
                body = f.read()
        self.body = body.encode("utf-8") if isinstance(body, str) else body
        self.body += b"a" * int(spec.get("pad", 0))
        if spec.get("gzip"):
            self.body = gzip.compress(self.body, mtime=0)
        self.times = spec.get("times")
        self.action = spec.get("action", "answer")
        self.after = spec.get("after", "keep")

    def used(self):
        """Counts one use; True when the script is spent."""
        if self.times is None:
            return False
        self.times -= 1
        return self.times <= 0

    def head(self):
        spec = self.spec
        lines = ["HTTP/1.1 %d %s" % (self.status, self.reason)]
        date = spec.get("date", "now")
        if date != "none":
            offset = 3600 if date == "ahead" else 0
            lines.append("Date: " + email.utils.formatdate(time.time() + offset, usegmt=True))
        lines.append("Server: ovsrv-test-exchange")
        lines.append("Content-Type: " + spec.get("content_type", "application/json"))
        if spec.get("gzip"):
            lines.append("Content-Encoding: gzip")
        framing = spec.get("framing", "length")
        if framing == "length":
            lines.append("Content-Length: %d" % len(self.body))
        elif framing == "chunked":
            lines.append("Transfer-Encoding: chunked")
        elif framing == "te_gzip":
            lines.append("Transfer-Encoding: gzip")
        return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")

    def pieces(self):
        """The reply as the list of writes that make it."""
        if self.action == "raw":
            return [self.spec.get("raw", "").encode("latin-1")]
        head = self.head()
        if self.spec.get("framing", "length") != "chunked":
            return [head + self.body]
        sizes = self.spec.get("chunks") or [len(self.body) // 2, len(self.body) - len(self.body) // 2]
        writes = [head]
        at = 0
        for size in sizes:
            if size <= 0:
                continue
            data = self.body[at:at + size]
            at += size
            line = b"%x\r\n" % len(data)
            if self.spec.get("split_writes"):
                writes += [line[:1], line[1:], data[:len(data) // 2], data[len(data) // 2:], b"\r\n"]
            else:
                writes.append(line + data + b"\r\n")
        writes += [b"0", b"\r\n", b"\r\n"] if self.spec.get("split_writes") else [b"0\r\n\r\n"]
        return writes

    def respond(self, conn):
        """Answers one request on `conn`; returns True to keep the connection."""
        if self.action == "stall":
            conn.wait_until_closed(STALL_LIMIT)
            return False
        if self.action == "close":
            return False
        if self.action == "reset":
            conn.reset()
            return False
        drip = float(self.spec.get("drip", 0))
        split = self.spec.get("split_writes")
        for piece in self.pieces():
            if drip > 0:
                for i in range(len(piece)):
                    if not conn.write(piece[i:i + 1]):
                        return False   # the client gave up: stop dripping
                    time.sleep(drip)
            else:
                if not conn.write(piece):
                    return False
                if split:
                    time.sleep(0.02)   # separate reads on the client
        if self.after == "close":
            return False
        if self.after in ("close_idle", "close_idle_alert"):
            time.sleep(float(self.spec.get("idle_delay", 0.2)))
            conn.close_idle(alert=self.after == "close_idle_alert")
            return False
        return True


def not_found(path):
    return Script({"status": 404, "reason": "Not Found",
                   "body": '{"error":"no script for %s"}' % path})


def linger_reset(sock):
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
