"""The navigation menu: built from the loaded markets (root id 0, then
EVENT_TYPE, EVENT, for racing RACE, then MARKET with its "exchangeId"; each
race also directly under its racing EVENT_TYPE), or
the tree a test posts (control "menu"). The JSON text and its gzip form are
kept until the markets or the posted tree change: a poll of an unchanged
menu costs no rebuild.

Callers hold the state lock.
"""
import gzip
import json

from reply import GZIP_LEVEL

RACING = ("7", "4339")


def _race(event_id, market, catalogue):
    start = catalogue.get("marketStartTime", "")
    event = catalogue.get("event", {})
    race = {"id": "%s.%s" % (event_id, start[11:16].replace(":", "")), "name": start[11:16] or "Race",
            "type": "RACE", "startTime": start, "children": []}
    for name in ("venue", "countryCode"):
        if event.get(name):
            race[name] = event[name]
    return race


def _market_entry(market):
    catalogue = market.catalogue
    return {"exchangeId": market.id.split(".", 1)[0], "id": market.id, "marketStartTime":
            catalogue.get("marketStartTime", ""), "marketType": catalogue.get("description", {}).get("marketType", ""),
            "numberOfWinners": market.book.get("numberOfWinners", 1), "name": catalogue.get("marketName", ""),
            "type": "MARKET"}


def build(markets):
    root = {"children": [], "id": 0, "name": "ROOT", "type": "GROUP"}
    sports, events, races = {}, {}, {}
    for market in markets.held.values():
        catalogue = market.catalogue
        sport_id = str(catalogue.get("eventType", {}).get("id", ""))
        sport = sports.get(sport_id)
        if sport is None:
            sport = sports[sport_id] = {"children": [], "id": int(sport_id) if sport_id.isdigit() else sport_id,
                                        "name": catalogue.get("eventType", {}).get("name", ""), "type": "EVENT_TYPE"}
            root["children"].append(sport)
        event_info = catalogue.get("event", {})
        event_id = str(event_info.get("id", ""))
        event = events.get((sport_id, event_id))
        if event is None:
            event = events[(sport_id, event_id)] = {"children": [], "id": event_id,
                                                    "name": event_info.get("name", ""), "type": "EVENT"}
            if event_info.get("countryCode"):
                event["countryCode"] = event_info["countryCode"]
            sport["children"].append(event)
        parent = event
        if sport_id in RACING:
            key = (sport_id, event_id, catalogue.get("marketStartTime", ""))
            parent = races.get(key)
            if parent is None:
                parent = races[key] = _race(event_id, market, catalogue)
                event["children"].append(parent)
        parent["children"].append(_market_entry(market))
    _day_card(sports, races)
    return root


def _day_card(sports, races):
    """The exchange lists each race also directly under its racing sport (the
    day's card the server's "Todays Card" and next race read). The copies go
    first, so that the walk registers the race under its event last."""
    for (sport_id, _, _), race in sorted(races.items(), key=lambda item: item[1]["startTime"], reverse=True):
        sports[sport_id]["children"].insert(0, dict(race))


class Menu:
    def __init__(self):
        self.posted = None      # a tree the test set, or None: built from the markets
        self.generation = 0
        self._cache = None      # (key, JSON bytes, gzip bytes)
        self.builds = 0         # how often the text was made, for the tests

    def set(self, spec):
        """{"menu": tree} sets the tree; {"menu": null} builds it from the markets again."""
        if "menu" in spec:
            tree = spec["menu"]
            if tree is not None and not isinstance(tree, dict):
                raise ValueError("a menu is a JSON object (its root entry)")
            self.posted = tree
            self.generation += 1

    def encoded(self, markets):
        """The menu as JSON bytes and as gzip bytes, rebuilt only after a change."""
        key = (self.generation, markets.generation)
        if self._cache is None or self._cache[0] != key:
            tree = self.posted if self.posted is not None else build(markets)
            body = json.dumps(tree, separators=(",", ":")).encode("utf-8")
            self._cache = (key, body, gzip.compress(body, GZIP_LEVEL, mtime=0))
            self.builds += 1
        return self._cache[1], self._cache[2]

    def describe(self, markets):
        body, _ = self.encoded(markets)
        return {"menu": json.loads(body), "posted": self.posted is not None, "builds": self.builds}
