"""The instance clock: real time unless the test freezes or offsets it.

Every date the exchange writes comes from now(); the HTTP Date header adds a
separate skew, so a test can make the exchange's Date disagree with the
dates inside its replies.
"""
import datetime
import email.utils
import threading
import time

LATEST = 253402300800.0   # 10000-01-01T00:00:00Z


class InstanceClock:
    def __init__(self):
        self.lock = threading.Lock()
        self.frozen = None      # seconds since the epoch, or None
        self.offset = 0.0       # added to the real time
        self.date_skew = 0.0    # added to now() in the Date header only

    def now(self):
        with self.lock:
            return self.frozen if self.frozen is not None else time.time() + self.offset

    def set(self, spec):
        """Applies a control request: {"freeze": s} | {"offset": s} | {"real": true}, "date_skew": s."""
        values = {name: float(spec[name]) for name in ("freeze", "offset", "date_skew") if name in spec}
        with self.lock:
            frozen, offset, skew = self.frozen, self.offset, self.date_skew
            if spec.get("real"):
                frozen, offset = None, 0.0
            if "freeze" in values:
                frozen = values["freeze"]
            if "offset" in values:
                frozen, offset = None, values["offset"]
            skew = values.get("date_skew", skew)
            # Every date written must stay a date: years 1970 to 9999.
            base = frozen if frozen is not None else time.time() + offset
            if not all(0 <= t < LATEST for t in (base, base + skew)):
                raise ValueError("the instance clock stays within the years 1970 to 9999")
            self.frozen, self.offset, self.date_skew = frozen, offset, skew

    def describe(self):
        with self.lock:
            frozen, offset, skew = self.frozen, self.offset, self.date_skew
        return {"now": self.now(), "frozen": frozen is not None, "offset": offset, "date_skew": skew}

    def http_date(self):
        with self.lock:
            skew = self.date_skew
        return email.utils.formatdate(self.now() + skew, usegmt=True)

    def iso(self, seconds=None):
        """An exchange date text ("2026-12-14T18:47:03.000Z") of now or `seconds`."""
        moment = self.now() if seconds is None else seconds
        stamp = datetime.datetime.fromtimestamp(moment, tz=datetime.timezone.utc)
        return stamp.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (stamp.microsecond // 1000)
