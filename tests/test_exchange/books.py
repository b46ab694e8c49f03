"""The read operations of the loaded markets: listMarketBook (books with the
account's orders and every fill), listMarketCatalogue and listEvents.
They run under the state lock. A book's JSON text is kept per revision of
the market (markets.Market.texts): only the account's orders are written
anew on each call.
"""
import copy
import gzip
import json

from markets import MAX_RESULTS, check_filter
from operations import operation
from reply import GZIP_LEVEL, ApiError, RawJSON

# Catalogue members each projection adds; marketId, marketName and
# totalMatched come always.
PROJECTIONS = {
    "COMPETITION": ("competition",), "EVENT": ("event",), "EVENT_TYPE": ("eventType",),
    "MARKET_START_TIME": ("marketStartTime",), "MARKET_DESCRIPTION": ("description",),
    "RUNNER_DESCRIPTION": ("runners",), "RUNNER_METADATA": ("runners",),
}
_ORDER_PROJECTIONS = ("ALL", "EXECUTABLE", "EXECUTION_COMPLETE")


def book_of(state, market, order_projection, with_matches):
    """The book as JSON text with the account's orders and fills spliced into
    its runners; the rest is the market's cached text of its revision."""
    head, runners = market.texts()
    if order_projection is not None or with_matches:
        orders = state.orders.of_market(market.id)
        runners = [_with_orders(text, selection, orders, order_projection, with_matches)
                   for text, selection in zip(runners, (r["selectionId"] for r in market.book["runners"]))]
    return head[:-1] + (',' if head != "{}" else '') + '"runners":[' + ",".join(runners) + "]}"


def _with_orders(text, selection, orders, order_projection, with_matches):
    mine = [o for o in orders if o.selection == selection]
    extra = ""
    if order_projection is not None:
        extra += ',"orders":' + json.dumps([o.book_form() for o in mine if order_projection in ("ALL", o.status)],
                                           separators=(",", ":"))
    if with_matches:
        extra += ',"matches":' + json.dumps([m for o in mine for m in o.match_forms()], separators=(",", ":"))
    return text[:-1] + extra + "}"


@operation("betting", "listMarketBook")
def list_market_book(call, params):
    ids = params.get("marketIds")
    if not isinstance(ids, list) or not all(isinstance(i, str) for i in ids):
        raise ApiError("INVALID_INPUT_DATA", "\"marketIds\" is a list of market id texts")
    projection = params.get("orderProjection")
    if projection is not None and projection not in _ORDER_PROJECTIONS:
        raise ApiError("INVALID_INPUT_DATA", "unknown \"orderProjection\"")
    state = call.state
    with_matches = params.get("matchProjection") is not None
    markets = [m for m in (state.markets.get(i) for i in ids) if m is not None]
    # The last reply is kept with its gzip form while nothing it shows has
    # changed: a poll of a quiet market costs a look at its orders.
    key = (projection, with_matches, tuple((m.id, m.revision, _orders_key(state, m)) for m in markets))
    cached = state.book_reply
    if cached is None or cached[0] != key:
        text = "[" + ",".join(book_of(state, m, projection, with_matches) for m in markets) + "]"
        cached = state.book_reply = (key, RawJSON(text, gzip.compress(text.encode("utf-8"), GZIP_LEVEL, mtime=0)))
    return cached[1]


def _orders_key(state, market):
    """Everything of the market's orders that a book shows."""
    return tuple((o.bet_id, o.persistence, len(o.matches), o.cancelled, o.lapsed, o.voided, o.outcome)
                 for o in state.orders.of_market(market.id))


def _max_results(params):
    count = params.get("maxResults")
    if isinstance(count, bool) or not isinstance(count, int) or not 1 <= count <= MAX_RESULTS:
        raise ApiError("INVALID_INPUT_DATA", "\"maxResults\" is a count from 1 to %d" % MAX_RESULTS)
    return count


@operation("betting", "listMarketCatalogue")
def list_market_catalogue(call, params):
    market_filter = check_filter(params)
    count = _max_results(params)
    projection = params.get("marketProjection") or []
    if not isinstance(projection, list) or any(p not in PROJECTIONS for p in projection):
        raise ApiError("INVALID_INPUT_DATA", "\"marketProjection\" lists projection names")
    members = {"marketId", "marketName", "totalMatched"}
    for name in projection:
        members.update(PROJECTIONS[name])
    entries = []
    for market in call.state.markets.filtered(market_filter)[:count]:
        entry = {k: copy.deepcopy(v) for k, v in market.catalogue.items() if k in members}
        if "runners" in entry and "RUNNER_METADATA" not in projection:
            for runner in entry["runners"]:
                runner.pop("metadata", None)
        entries.append(entry)
    return entries


@operation("betting", "listEvents")
def list_events(call, params):
    market_filter = check_filter(params)
    events = {}
    for market in call.state.markets.filtered(market_filter):
        event = market.catalogue.get("event") or {}
        key = str(event.get("id", ""))
        if key in events:
            events[key]["marketCount"] += 1
        else:
            events[key] = {"event": copy.deepcopy(event), "marketCount": 1}
    return list(events.values())
