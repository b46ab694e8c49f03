"""What the instance saw: every request with its arrival and listener, and
per operation the requests, refused bodies, instructions applied and the
most requests in flight at once (also per market). The order operations
also count together under "orders", so a test reads the most order
requests of one market in flight at once, whatever their operations.

One lock guards everything here; callers never hold it across I/O.
"""
import threading

from orders import ORDER_OPERATIONS

ALL_ORDERS = "orders"


class _Counts:
    def __init__(self):
        self.requests = 0
        self.refused = 0
        self.instructions = 0
        self.in_flight = 0
        self.max_in_flight = 0
        self.markets = {}    # market id -> [in flight, most in flight]

    def as_json(self):
        return {"requests": self.requests, "refused": self.refused, "instructions": self.instructions,
                "in_flight": self.in_flight, "max_in_flight": self.max_in_flight,
                "markets": {m: {"in_flight": c[0], "max_in_flight": c[1]} for m, c in self.markets.items()}}


class Records:
    def __init__(self):
        self.lock = threading.Lock()
        self.requests = []
        self.operations = {}

    def add_request(self, request):
        """Numbers the request (1-based) and keeps it."""
        with self.lock:
            request.number = len(self.requests) + 1
            self.requests.append(request)

    def request(self, number):
        with self.lock:
            return self.requests[number - 1] if 0 < number <= len(self.requests) else None

    def count(self):
        with self.lock:
            return len(self.requests)

    def _op(self, name):
        counts = self.operations.get(name)
        if counts is None:
            counts = self.operations[name] = _Counts()
        return counts

    @staticmethod
    def _names(operation):
        return (operation, ALL_ORDERS) if operation in ORDER_OPERATIONS else (operation,)

    def begin(self, operation, markets):
        """One request of `operation` (touching `markets`) starts."""
        with self.lock:
            for name in self._names(operation):
                counts = self._op(name)
                counts.requests += 1
                counts.in_flight += 1
                counts.max_in_flight = max(counts.max_in_flight, counts.in_flight)
                for market in markets:
                    slot = counts.markets.setdefault(market, [0, 0])
                    slot[0] += 1
                    slot[1] = max(slot[1], slot[0])

    def end(self, operation, markets):
        with self.lock:
            for name in self._names(operation):
                counts = self._op(name)
                counts.in_flight -= 1
                for market in markets:
                    counts.markets[market][0] -= 1

    def refused(self, operation):
        with self.lock:
            self._op(operation).refused += 1

    def instructions(self, operation, n):
        with self.lock:
            self._op(operation).instructions += n

    def as_json(self):
        with self.lock:
            return {"requests": [r.as_json() for r in self.requests],
                    "operations": {name: c.as_json() for name, c in self.operations.items()}}

    def reset(self):
        """Forgets requests and counts; requests still in flight stay counted as such."""
        with self.lock:
            self.requests = []
            for name, counts in list(self.operations.items()):
                if not counts.in_flight:
                    del self.operations[name]
                    continue
                fresh = _Counts()
                fresh.in_flight = fresh.max_in_flight = counts.in_flight
                fresh.markets = {m: [c[0], c[0]] for m, c in counts.markets.items() if c[0]}
                self.operations[name] = fresh
