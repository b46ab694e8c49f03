"""The built-in demo set: a race over the ladders of the listMarketBook
sample, the outright of the listMarketCatalogue sample and a match-odds
market, with times relative to the instance clock; and the drift that keeps
it moving (prices step a tick, executable bets fill now and then).

Names, venues and teams are invented.
"""
import json
import os
import random
import threading

import orders
from scripts import samples_dir

RACE_ID = "1.125875153"
OUTRIGHT_ID = "1.125818641"
MATCH_ID = "1.200000001"

# The exchange's price steps in hundredths: (up to this price, step).
_STEPS = ((200, 1), (300, 2), (400, 5), (600, 10), (1000, 20), (2000, 50), (3000, 100),
          (5000, 200), (10000, 500), (100000, 1000))


def ticks():
    """Every price of the ladder, 1.01 to 1000; counted in whole hundredths,
    so each band starts one step of its own above the last band's top."""
    hundredths = 101
    prices = [hundredths / 100]
    for limit, step in _STEPS:
        while hundredths + step <= limit:
            hundredths += step
            prices.append(hundredths / 100)
    return prices


TICKS = ticks()


def _nearest(price):
    return min(range(len(TICKS)), key=lambda i: abs(TICKS[i] - price))


def ladder(price, depth=3, size=50.0):
    """Back levels from `price` down, lay levels from one tick above up."""
    at = _nearest(price)
    back = [{"price": TICKS[i], "size": round(size * (1 + n), 2)}
            for n, i in enumerate(range(at, max(at - depth, -1), -1))]
    lay = [{"price": TICKS[i], "size": round(size * (1 + n), 2)}
           for n, i in enumerate(range(at + 1, min(at + 1 + depth, len(TICKS))))]
    return {"availableToBack": back, "availableToLay": lay, "tradedVolume": []}


def _sample(name):
    with open(os.path.join(samples_dir(), name)) as f:
        return json.load(f)["result"][0]


def _race():
    book = _sample("list_market_book.json")
    runners, catalogue_runners = [], []
    horses = ("Morning Lark", "Copper Kettle", "Quiet Harbour", "Lantern Bay", "Hollow Reed", "Paper Moon")
    for position, runner in enumerate(book["runners"]):
        entry = {"selectionId": runner["selectionId"], "status": runner["status"], "ex": runner["ex"]}
        if runner.get("status") == "REMOVED":
            entry["removalDate"] = None   # set from the clock by markets()
        runners.append(entry)
        catalogue_runners.append({"selectionId": runner["selectionId"], "runnerName": horses[position % len(horses)],
                                  "sortPriority": position + 1,
                                  "metadata": {"runnerId": str(runner["selectionId"]), "CLOTH_NUMBER": str(position + 1),
                                               "JOCKEY_NAME": "J Rider", "TRAINER_NAME": "T Yard", "AGE": "5",
                                               "FORM": "%d-21" % (position + 1)}})
    return {"marketId": RACE_ID, "startIn": 600,
            "catalogue": {"marketName": "2m Hcap", "description": {"marketType": "WIN"},
                          "eventType": {"id": "7", "name": "Horse Racing"},
                          "event": {"id": "27869685", "name": "Riverside 1st Jan", "countryCode": "GB",
                                    "timezone": "Europe/London", "venue": "Riverside"},
                          "runners": catalogue_runners},
            "book": {"status": "OPEN", "inplay": False, "betDelay": 0, "runners": runners}}


def _outright():
    entry = _sample("list_market_catalogue.json")
    prices = (2.5, 4.0, 6.0, 9.0, 15.0, 21.0, 30.0, 50.0, 80.0, 150.0)
    catalogue = {k: v for k, v in entry.items() if k not in ("marketId", "marketStartTime", "totalMatched")}
    catalogue["description"] = {k: v for k, v in entry["description"].items() if k not in ("marketTime", "suspendTime")}
    catalogue["event"] = {k: v for k, v in entry["event"].items() if k != "openDate"}
    return {"marketId": OUTRIGHT_ID, "startIn": 7 * 86400, "catalogue": catalogue,
            "book": {"runners": [{"selectionId": r["selectionId"], "ex": ladder(prices[i % len(prices)])}
                                 for i, r in enumerate(entry["runners"])]}}


def _match_odds():
    teams = ((47999, "Northtown", 2.2), (58805, "Southbury", 3.6), (58806, "The Draw", 3.3))
    return {"marketId": MATCH_ID, "startIn": 7200,
            "catalogue": {"marketName": "Match Odds", "description": {"marketType": "MATCH_ODDS"},
                          "eventType": {"id": "1", "name": "Soccer"},
                          "competition": {"id": "99", "name": "Northern League"},
                          "event": {"id": "29000001", "name": "Northtown v Southbury", "countryCode": "GB",
                                    "timezone": "Europe/London"},
                          "runners": [{"selectionId": s, "runnerName": n, "sortPriority": i + 1,
                                       "metadata": {"runnerId": str(s)}} for i, (s, n, _) in enumerate(teams)]},
            "book": {"runners": [{"selectionId": s, "ex": ladder(p)} for s, _, p in teams]}}


def markets(clock):
    """The demo markets as control "markets" entries, dated from `clock`."""
    entries = [_race(), _outright(), _match_odds()]
    for entry in entries:
        start = clock.iso(clock.now() + entry["startIn"])
        event = entry["catalogue"].setdefault("event", {})
        event["openDate"] = start
        for runner in entry["book"]["runners"]:
            if "removalDate" in runner:
                runner["removalDate"] = clock.iso(clock.now() - 3600)
    return entries


def drift_once(state, chance=random.random, pick=random.choice):
    """One step: a runner's prices move a tick; each executable bet of an
    open market fills half its rest at its price with one chance in five."""
    with state.lock:
        markets_ = [m for m in state.markets.held.values()
                    if m.book.get("status") == "OPEN" and not getattr(m, "still", False)]
        if not markets_:
            return
        market = pick(markets_)
        runners = [r for r in market.book["runners"] if r.get("status") == "ACTIVE"
                   and r["ex"].get("availableToBack")]
        if runners:
            runner = pick(runners)
            step = 1 if chance() < 0.5 else -1
            best = max(l["price"] for l in runner["ex"]["availableToBack"])
            at = min(max(_nearest(best) + step, 0), len(TICKS) - 2)
            runner["ex"].update({k: v for k, v in ladder(TICKS[at]).items() if k != "tradedVolume"})
            market.book["version"] += 1
            market.derive()
        for order in list(state.orders.held.values()):
            if order.status == "EXECUTABLE" and chance() < 0.2:
                held = state.markets.get(order.market_id)
                if held is not None and held.book.get("status") == "OPEN":
                    orders.add_fill(state, held, order, order.price, max(0.01, round(order.remaining / 2, 2)))


def start_drift(instance, period=2.0):
    """Drifts the instance's markets every `period` seconds until it closes."""
    def run():
        while not instance.closed:
            instance.sleep(period)
            # The "drift" option stops it, for tests that need still prices.
            if not instance.closed and getattr(instance.state, "drift", True):
                drift_once(instance.state)
    threading.Thread(target=run, daemon=True).start()
