"""Markets a test loads and moves: each a catalogue entry (the
listMarketCatalogue shape, every projection filled) and a book (the
listMarketBook shape without the account's orders, which orders.py adds).

A market entry from the test (control "markets"):
  {"marketId": "1.101", "startIn": seconds, "catalogue": {...}, "book": {...},
   "still": true (optional: the demo's drift leaves its prices alone)}
Members the test leaves out get defaults: an open, pre-play market starting
`startIn` seconds (default 3600) after the instance clock's now, its runners
taken from whichever of catalogue and book lists them. A move names a held
market and gives any book or catalogue members; runners are merged by
"selectionId", their "ex" and "sp" member by member; every move bumps the
book's "version" (unless the move sets it).

Callers hold the instance's state lock.
"""
import copy
import datetime
import itertools
import json

from reply import ApiError

LOWEST_PRICE = 1.01
# Book revisions of every market, so a market loaded again under its id never
# shows the revision of the one it replaced.
_REVISIONS = itertools.count(1)
HIGHEST_PRICE = 1000.0
_LADDER_SIDES = ("availableToBack", "availableToLay", "tradedVolume")
_OUT = ("REMOVED", "REMOVED_VACANT", "HIDDEN")
MAX_RESULTS = 1000


def money(value):
    """Amounts and prices as the exchange writes them: two decimals."""
    return round(float(value) + 0.0, 2)


def parse_iso(text):
    """Seconds since the epoch of an exchange date text, or None."""
    if not isinstance(text, str):
        return None
    try:
        stamp = datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))
    except ValueError:
        return None
    if stamp.tzinfo is None:
        stamp = stamp.replace(tzinfo=datetime.timezone.utc)
    return stamp.timestamp()


def _merge(target, values):
    """Members of `values` replace those of `target`; null removes one."""
    for name, value in values.items():
        if value is None:
            target.pop(name, None)
        else:
            target[name] = copy.deepcopy(value)


def _check_levels(runner):
    ex = runner.get("ex")
    if not isinstance(ex, dict):
        raise ValueError("a runner's \"ex\" is an object")
    for side in _LADDER_SIDES:
        levels = ex.setdefault(side, [])
        if not isinstance(levels, list) or not all(
                isinstance(level, dict) and isinstance(level.get("price"), (int, float))
                and isinstance(level.get("size"), (int, float)) for level in levels):
            raise ValueError("\"%s\" is a list of {\"price\", \"size\"}" % side)
        for level in levels:   # the exchange writes amounts as decimals
            level["price"], level["size"] = money(level["price"]), money(level["size"])


def _selection(value):
    if isinstance(value, bool) or not isinstance(value, int) or value <= 0:
        raise ValueError("a runner's \"selectionId\" is a positive integer")
    return value


class Market:
    def __init__(self, spec, clock, now=None):
        """`now` is the moment `startIn` counts from (default: the clock's
        now); the markets of one request share it, so equal `startIn`s give
        equal start times even when the request crosses a second."""
        market_id = spec.get("marketId")
        if not isinstance(market_id, str) or "." not in market_id or not market_id:
            raise ValueError("a market needs its \"marketId\" (\"1.123\")")
        catalogue_spec = spec.get("catalogue") or {}
        book_spec = spec.get("book") or {}
        if not isinstance(catalogue_spec, dict) or not isinstance(book_spec, dict):
            raise ValueError("a market's \"catalogue\" and \"book\" are objects")
        self.id = market_id
        self.settled = False
        # A still market keeps its prices: the demo's drift passes it over.
        self.still = bool(spec.get("still", False))
        self.revision = 0       # new with every change of the book (derive()), unique among markets
        self._text = None       # (revision, book JSON without runners, [runner JSON])
        start = clock.iso((clock.now() if now is None else now) + float(spec.get("startIn", 3600)))
        number = market_id.split(".", 1)[1]
        runners = catalogue_spec.get("runners") or [
            {"selectionId": r.get("selectionId")} for r in book_spec.get("runners") or []]
        if not isinstance(runners, list) or not runners:
            raise ValueError("market %s lists no runners" % market_id)
        self.catalogue = {
            "marketId": market_id, "marketName": "Market " + number, "marketStartTime": start,
            "description": {"persistenceEnabled": True, "bspMarket": False, "marketTime": start,
                            "suspendTime": start, "bettingType": "ODDS", "turnInPlayEnabled": True,
                            "marketType": "WIN", "regulator": "GIBRALTAR REGULATOR", "marketBaseRate": 5.0,
                            "discountAllowed": True, "wallet": "UK wallet", "rules": "", "rulesHasDate": False},
            "totalMatched": 0.0, "runners": [],
            "eventType": {"id": "7", "name": "Horse Racing"},
            "event": {"id": "2" + number, "name": "Event " + number, "countryCode": "GB",
                      "timezone": "Europe/London", "openDate": start},
        }
        for part in ("description", "eventType", "event", "competition"):
            value = catalogue_spec.get(part)
            if value is not None and not isinstance(value, dict):
                raise ValueError("the catalogue's \"%s\" is an object" % part)
            if value:
                _merge(self.catalogue.setdefault(part, {}), value)
        _merge(self.catalogue, {k: v for k, v in catalogue_spec.items()
                                if k not in ("description", "eventType", "event", "competition", "runners")})
        for position, runner in enumerate(runners, 1):
            if not isinstance(runner, dict):
                raise ValueError("a runner is an object")
            entry = {"selectionId": _selection(runner.get("selectionId")), "runnerName": "Runner %d" % position,
                     "handicap": 0.0, "sortPriority": position, "metadata": {"runnerId": str(runner["selectionId"])}}
            _merge(entry, runner)
            self.catalogue["runners"].append(entry)
        self.book = {"marketId": market_id, "isMarketDataDelayed": False, "status": "OPEN", "betDelay": 0,
                     "bspReconciled": False, "complete": True, "inplay": False, "numberOfWinners": 1,
                     "numberOfRunners": 0, "numberOfActiveRunners": 0, "totalMatched": 0.0,
                     "totalAvailable": 0.0, "crossMatching": True, "runnersVoidable": False, "version": 1,
                     "runners": [self._new_runner(r["selectionId"], r.get("handicap", 0.0))
                                 for r in self.catalogue["runners"]]}
        self.move({k: v for k, v in book_spec.items()}, bump=False)

    @staticmethod
    def _new_runner(selection, handicap):
        return {"selectionId": selection, "handicap": handicap, "status": "ACTIVE", "totalMatched": 0.0,
                "sp": {"backStakeTaken": [], "layLiabilityTaken": []},
                "ex": {"availableToBack": [], "availableToLay": [], "tradedVolume": []}}

    def runner(self, selection):
        for runner in self.book["runners"]:
            if runner["selectionId"] == selection:
                return runner
        return None

    def runner_name(self, selection):
        for runner in self.catalogue["runners"]:
            if runner["selectionId"] == selection:
                return runner.get("runnerName", "")
        return ""

    def move(self, spec, bump=True):
        """Applies book members; returns the book as it was (for the order rules)."""
        before = {name: self.book.get(name) for name in ("status", "betDelay", "inplay")}
        runners = spec.get("runners") or []
        if not isinstance(runners, list):
            raise ValueError("the book's \"runners\" is a list")
        for change in runners:
            if not isinstance(change, dict):
                raise ValueError("a runner is an object")
            selection = _selection(change.get("selectionId"))
            runner = self.runner(selection)
            if runner is None:
                runner = self._new_runner(selection, change.get("handicap", 0.0))
                self.book["runners"].append(runner)
            for part in ("ex", "sp"):
                value = change.get(part)
                if value is not None and not isinstance(value, dict):
                    raise ValueError("a runner's \"%s\" is an object" % part)
                if value:
                    _merge(runner.setdefault(part, {}), value)
            # Orders and fills are the account's, kept by orders.py.
            _merge(runner, {k: v for k, v in change.items()
                            if k not in ("ex", "sp", "selectionId", "orders", "matches")})
            _check_levels(runner)
        explicit = {k: v for k, v in spec.items() if k not in ("runners", "marketId")}
        _merge(self.book, explicit)
        if not isinstance(self.book.get("version"), int) or isinstance(self.book.get("version"), bool):
            raise ValueError("the book's \"version\" is an integer")
        if bump and "version" not in explicit:
            self.book["version"] += 1
        self.derive(explicit)
        return before

    def derive(self, explicit=()):
        """Counts and totals the test did not set itself; every change of the
        book ends here, so this also retires the book's cached text."""
        self.revision = next(_REVISIONS)
        runners = self.book["runners"]
        if "numberOfRunners" not in explicit:
            self.book["numberOfRunners"] = len(runners)
        if "numberOfActiveRunners" not in explicit:
            self.book["numberOfActiveRunners"] = sum(1 for r in runners if r.get("status") == "ACTIVE")
        if "totalAvailable" not in explicit:
            self.book["totalAvailable"] = money(sum(
                level["size"] for r in runners for side in ("availableToBack", "availableToLay")
                for level in r.get("ex", {}).get(side, [])))
        self.catalogue["totalMatched"] = self.book.get("totalMatched", 0.0)

    def trade(self, runner, price, size, clock):
        """One fill at `price`: traded volume, totals, last price and time, a new version."""
        volume = runner["ex"]["tradedVolume"]
        for level in volume:
            if level["price"] == price:
                level["size"] = money(level["size"] + size)
                break
        else:
            volume.append({"price": price, "size": money(size)})
            volume.sort(key=lambda level: level["price"])
        runner["totalMatched"] = money(runner.get("totalMatched", 0.0) + size)
        runner["lastPriceTraded"] = price
        self.book["totalMatched"] = money(self.book.get("totalMatched", 0.0) + size)
        self.book["lastMatchTime"] = clock.iso()
        self.book["version"] += 1
        self.derive()

    def texts(self):
        """The book as JSON texts: its members without "runners" (an object
        text) and each runner's (object texts), made once per revision."""
        if self._text is None or self._text[0] != self.revision:
            members = {k: v for k, v in self.book.items() if k != "runners"}
            self._text = (self.revision, json.dumps(members, separators=(",", ":")),
                          [json.dumps(r, separators=(",", ":")) for r in self.book["runners"]])
        return self._text[1], self._text[2]

    def active(self, selection):
        runner = self.runner(selection)
        return runner is not None and runner.get("status") not in _OUT

    def as_json(self):
        return {"catalogue": self.catalogue, "book": self.book}

    # -- filters ------------------------------------------------------------

    def matches(self, market_filter):
        """Whether the market passes a market filter's members."""
        catalogue = self.catalogue
        checks = {
            "marketIds": self.id,
            "eventTypeIds": str(catalogue.get("eventType", {}).get("id", "")),
            "eventIds": str(catalogue.get("event", {}).get("id", "")),
        }
        for name, value in checks.items():
            wanted = market_filter.get(name)
            if wanted is not None and value not in [str(w) for w in wanted]:
                return False
        query = market_filter.get("textQuery")
        if query is not None:
            words = str(query).replace("*", " ").lower().split()
            text = " ".join(str(x) for x in (
                catalogue.get("marketName", ""), catalogue.get("event", {}).get("name", ""),
                catalogue.get("event", {}).get("venue", ""), catalogue.get("eventType", {}).get("name", ""),
                catalogue.get("competition", {}).get("name", ""))).lower()
            if not all(word in text for word in words):
                return False
        window = market_filter.get("marketStartTime")
        if window is not None:
            start = parse_iso(catalogue.get("marketStartTime"))
            low, high = parse_iso(window.get("from")), parse_iso(window.get("to"))
            if start is None or (low is not None and start < low) or (high is not None and start > high):
                return False
        return True


def check_filter(params):
    """The market filter of a catalogue or events call, checked."""
    market_filter = params.get("filter")
    if not isinstance(market_filter, dict):
        raise ApiError("INVALID_INPUT_DATA", "\"filter\" is a market filter object")
    for name in ("marketIds", "eventTypeIds", "eventIds"):
        value = market_filter.get(name)
        if value is not None and not (isinstance(value, list) and all(isinstance(v, (str, int)) for v in value)):
            raise ApiError("INVALID_INPUT_DATA", "\"%s\" is a list of ids" % name)
    window = market_filter.get("marketStartTime")
    if window is not None and (not isinstance(window, dict) or any(
            window.get(end) is not None and parse_iso(window.get(end)) is None for end in ("from", "to"))):
        raise ApiError("INVALID_INPUT_DATA", "\"marketStartTime\" is {\"from\", \"to\"} with dates")
    return market_filter


class Markets:
    """The loaded markets, in load order, and a generation that moves with them."""

    def __init__(self):
        self.held = {}
        self.generation = 0

    def get(self, market_id):
        return self.held.get(market_id) if isinstance(market_id, str) else None

    def load(self, market):
        self.held.pop(market.id, None)
        self.held[market.id] = market
        self.generation += 1

    def remove(self, market_id):
        self.generation += 1
        return self.held.pop(market_id, None) is not None

    def clear(self):
        self.held.clear()
        self.generation += 1

    def filtered(self, market_filter):
        return [m for m in self.held.values() if m.matches(market_filter)]
