"""Replies of the stateful exchange: status line, headers in their usual
capitals, Content-Length framing, gzip when the client asks for it, and the
exchange's error object.
"""
import gzip
import http
import json
import time
import uuid

# The exchange's fault strings of the error codes it answers with.
FAULT_STRINGS = {
    "TOO_MUCH_DATA": "ANGX-0001", "INVALID_INPUT_DATA": "ANGX-0002",
    "INVALID_SESSION_INFORMATION": "ANGX-0003", "NO_APP_KEY": "ANGX-0004", "NO_SESSION": "ANGX-0005",
    "UNEXPECTED_ERROR": "ANGX-0006", "INVALID_APP_KEY": "ANGX-0007", "TOO_MANY_REQUESTS": "ANGX-0008",
    "SERVICE_BUSY": "ANGX-0009", "TIMEOUT_ERROR": "ANGX-0010",
}


def _not_json(constant):
    raise ValueError("%s is not JSON" % constant)


def parse_json(text):
    """Strict JSON: NaN and Infinity, which Python would take, are refused,
    so nothing the exchange stores can make it write invalid JSON."""
    return json.loads(text, parse_constant=_not_json)


class ApiError(Exception):
    """An operation's refusal: HTTP `status` with the error object of `code`."""

    def __init__(self, code, details="", status=400):
        super().__init__(code)
        self.code = code
        self.details = details
        self.status = status


def error_object(code, details, service):
    name = "AccountAPINGException" if service == "account" else "APINGException"
    return {"faultcode": "Client", "faultstring": FAULT_STRINGS.get(code, "ANGX-0006"),
            "detail": {name: {"requestUUID": str(uuid.uuid4()), "errorCode": code, "errorDetails": details},
                       "exceptionname": name}}


class RawJSON:
    """A result already written as JSON text, with its gzip form when made
    beforehand (a cached reply)."""

    def __init__(self, text, zipped=None):
        self.text = text
        self.zipped = zipped


# Replies are compressed as a web server would (zlib's default level), not
# at gzip's slowest setting.
GZIP_LEVEL = 6


class Reply:
    def __init__(self, status=200, body=b"", content_type="application/json"):
        self.status = status
        self.body = body if isinstance(body, bytes) else body.encode("utf-8")
        self.content_type = content_type
        self.gzip = False
        self.zipped = None    # the body's gzip form when made beforehand

    @staticmethod
    def json(value, status=200):
        if isinstance(value, RawJSON):
            reply = Reply(status, value.text)
            reply.zipped = value.zipped
            return reply
        return Reply(status, json.dumps(value, separators=(",", ":")))

    @staticmethod
    def error(error, service):
        return Reply.json(error_object(error.code, error.details, service), error.status)

    def encoded_body(self):
        if not self.gzip:
            return self.body
        return self.zipped if self.zipped is not None else gzip.compress(self.body, GZIP_LEVEL, mtime=0)

    def head(self, date, length):
        try:
            reason = http.HTTPStatus(self.status).phrase
        except ValueError:
            reason = "Status"
        lines = ["HTTP/1.1 %d %s" % (self.status, reason), "Date: " + date, "Server: ovsrv-test-exchange",
                 "Content-Type: " + self.content_type]
        if self.gzip:
            lines.append("Content-Encoding: gzip")
        lines.append("Content-Length: %d" % length)
        return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")

    def data(self, date, body=None, declared=None):
        """The whole reply; `body` replaces the encoded body, `declared` its stated length."""
        body = self.encoded_body() if body is None else body
        return self.head(date, len(body) if declared is None else declared) + body


def write(conn, data, drip=0.0):
    """Writes data, a byte every `drip` seconds when drip > 0; False once the client has gone."""
    if drip <= 0:
        return conn.write(data)
    for i in range(len(data)):
        if not conn.write(data[i:i + 1]):
            return False
        time.sleep(drip)
    return True


def wants_gzip(request):
    accepted = request.header("Accept-Encoding") or ""
    return any(part.split(";")[0].strip().lower() == "gzip" for part in accepted.split(","))
