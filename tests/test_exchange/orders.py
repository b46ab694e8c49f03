"""The account's orders and the order operations (placeOrders,
cancelOrders, replaceOrders, updateOrders), with the rules this test
exchange follows. They are test code, chosen so every path of the client
can be reached; a test scripts any other answer.

Matching. At placement (unless the instance option "matching" is off) a
BACK at price p fills against the runner's "availableToBack" levels at p or
above, a LAY against its "availableToLay" levels at p or below, best level
first (highest for a back, lowest for a lay), at the level's price: each
fill takes what the level holds up to the bet's rest, is one match, takes
the amount off the level and adds it to the traded volume at that price.
What is left stays EXECUTABLE; later fills come only from the control
command "fill" (bet, size, price).

Stakes. A placement below the instance's minimum stake is refused with
INVALID_BET_SIZE; a cancel or replace that leaves less stands.

Lapsing. LAPSE remainders lapse when the market's bet delay turns positive
(in play); every remainder lapses when the market closes.

Settlement (control "settle", or a move to CLOSED with winners): every bet
with something matched is SETTLED: a back on a winner wins
matched x (average - 1), on a loser loses matched; a lay the opposite; no
commission. Bets on removed runners are VOIDED.

Replies carry "betId" and "matchId" as text. Callers hold the state lock.
"""
from markets import HIGHEST_PRICE, LOWEST_PRICE, money
from operations import operation
from reply import ApiError

SIDES = ("BACK", "LAY")
PERSISTENCE = ("LAPSE", "PERSIST", "MARKET_ON_CLOSE")
ORDER_OPERATIONS = ("placeOrders", "cancelOrders", "replaceOrders", "updateOrders")
FAILED = ("FAILURE", "TIMEOUT")


class Order:
    def __init__(self, bet_id, market, selection, handicap, side, price, size, persistence, placed):
        self.bet_id = bet_id
        self.market_id = market.id
        self.selection = selection
        self.handicap = handicap
        self.side = side
        self.price = price
        self.size = size
        self.persistence = persistence
        self.placed = placed
        self.matches = []        # [match id, price, size, date]
        self.cancelled = 0.0
        self.lapsed = 0.0
        self.voided = 0.0
        self.outcome = None      # "WON", "LOST" or "VOIDED" once settled
        self.profit = 0.0
        self.settled_date = None

    @property
    def matched(self):
        return money(sum(m[2] for m in self.matches))

    @property
    def average(self):
        matched = sum(m[2] for m in self.matches)
        return round(sum(m[1] * m[2] for m in self.matches) / matched, 6) if matched else 0.0

    @property
    def remaining(self):
        return money(max(0.0, self.size - self.matched - self.cancelled - self.lapsed - self.voided))

    @property
    def status(self):
        return "EXECUTABLE" if self.remaining > 0 and self.outcome is None else "EXECUTION_COMPLETE"

    def book_form(self):
        return {"betId": self.bet_id, "orderType": "LIMIT", "status": self.status,
                "persistenceType": self.persistence, "side": self.side, "price": self.price, "size": self.size,
                "bspLiability": 0.0, "placedDate": self.placed, "avgPriceMatched": self.average,
                "sizeMatched": self.matched, "sizeRemaining": self.remaining, "sizeLapsed": self.lapsed,
                "sizeCancelled": self.cancelled, "sizeVoided": self.voided}

    def match_forms(self):
        return [{"betId": self.bet_id, "matchId": m[0], "side": self.side, "price": m[1], "matchDate": m[3],
                 "size": m[2]} for m in self.matches]

    def current_form(self):
        form = {"betId": self.bet_id, "marketId": self.market_id, "selectionId": self.selection,
                "handicap": self.handicap, "priceSize": {"price": self.price, "size": self.size},
                "bspLiability": 0.0, "side": self.side, "status": self.status,
                "persistenceType": self.persistence, "orderType": "LIMIT", "placedDate": self.placed}
        if self.matches:
            form["matchedDate"] = self.matches[-1][3]
        form.update({"averagePriceMatched": self.average, "sizeMatched": self.matched,
                     "sizeRemaining": self.remaining, "sizeLapsed": self.lapsed,
                     "sizeCancelled": self.cancelled, "sizeVoided": self.voided,
                     "regulatorCode": "GIBRALTAR REGULATOR"})
        return form

    def cleared_status(self):
        if self.outcome in ("WON", "LOST"):
            return "SETTLED"
        if self.outcome == "VOIDED":
            return "VOIDED"
        if self.matched == 0 and self.remaining == 0:
            return "LAPSED" if self.lapsed > 0 else "CANCELLED"
        return None

    def cleared_form(self, market, with_description):
        catalogue = market.catalogue if market else {}
        form = {"eventTypeId": str(catalogue.get("eventType", {}).get("id", "")),
                "eventId": str(catalogue.get("event", {}).get("id", "")), "marketId": self.market_id,
                "selectionId": self.selection, "handicap": self.handicap, "betId": self.bet_id,
                "placedDate": self.placed, "persistenceType": self.persistence, "orderType": "LIMIT",
                "side": self.side}
        if with_description:
            form["itemDescription"] = {
                "eventTypeDesc": catalogue.get("eventType", {}).get("name", ""),
                "eventDesc": catalogue.get("event", {}).get("name", ""),
                "marketDesc": catalogue.get("marketName", ""),
                "marketStartTime": catalogue.get("marketStartTime", ""),
                "runnerDesc": market.runner_name(self.selection) if market else "",
                "numberOfWinners": market.book.get("numberOfWinners", 1) if market else 1}
        if self.outcome in ("WON", "LOST"):
            form["betOutcome"] = self.outcome
        form.update({"priceRequested": self.price, "settledDate": self.settled_date or self.placed,
                     "lastMatchedDate": self.matches[-1][3] if self.matches else self.placed, "betCount": 1,
                     "commission": 0.0, "priceMatched": self.average, "priceReduced": False,
                     "sizeSettled": self.matched, "profit": self.profit, "sizeCancelled": self.cancelled})
        return form

    def as_json(self):
        return dict(self.book_form(), marketId=self.market_id, selectionId=self.selection,
                    matches=self.match_forms(), outcome=self.outcome, profit=self.profit)


class Orders:
    """Every order of the account, the order operations as they arrived, and
    the refusals a test has set."""

    def __init__(self):
        self.held = {}               # bet id text -> Order, in placement order
        self.log = []                # {"op", "marketId", "instructions", "source"} in arrival order
        self.next_bet = 300000000001
        self.next_match = 400000000001
        self.refusals = 0            # the next n placement instructions are refused ...
        self.refusal_code = "INSUFFICIENT_FUNDS"   # ... with this code
        self.min_stake = 2.0
        self.matching = True
        self.page_size = 1000

    def new_bet_id(self):
        self.next_bet += 1
        return str(self.next_bet - 1)

    def new_match_id(self):
        self.next_match += 1
        return str(self.next_match - 1)

    def set(self, spec):
        """{"refuse": n, "errorCode": code}; options come through "options"."""
        if "refuse" in spec:
            count = int(spec["refuse"])
            if count < 0:
                raise ValueError("\"refuse\" is a count >= 0")
            code = spec.get("errorCode", "INSUFFICIENT_FUNDS")
            if not isinstance(code, str) or not code:
                raise ValueError("\"errorCode\" is a text")
            self.refusals, self.refusal_code = count, code

    def options(self, spec):
        if "min_stake" in spec:
            value = float(spec["min_stake"])
            if not 0 <= value <= 1e6:
                raise ValueError("\"min_stake\" lies between 0 and 1000000")
            self.min_stake = value
        if "matching" in spec:
            self.matching = bool(spec["matching"])
        if "page_size" in spec:
            value = int(spec["page_size"])
            if not 1 <= value <= 100000:
                raise ValueError("\"page_size\" lies between 1 and 100000")
            self.page_size = value
        return {"min_stake": self.min_stake, "matching": self.matching, "page_size": self.page_size}

    def describe(self):
        return {"orders": [o.as_json() for o in self.held.values()], "operations": self.log,
                "refuse": self.refusals, "errorCode": self.refusal_code}

    def of_market(self, market_id):
        return [o for o in self.held.values() if o.market_id == market_id]


# -- fills, lapses and settlement ----------------------------------------------

def add_fill(state, market, order, price, size):
    """One match of `order` at `price` and the trade it makes on the book."""
    size = money(min(size, order.remaining))
    if size <= 0:
        return 0.0
    order.matches.append([state.orders.new_match_id(), price, size, state.clock.iso()])
    market.trade(market.runner(order.selection), price, size, state.clock)
    return size


def match_at_placement(state, market, order):
    runner = market.runner(order.selection)
    if order.side == "BACK":
        levels = sorted((l for l in runner["ex"]["availableToBack"] if l["price"] >= order.price),
                        key=lambda l: -l["price"])
        side = "availableToBack"
    else:
        levels = sorted((l for l in runner["ex"]["availableToLay"] if l["price"] <= order.price),
                        key=lambda l: l["price"])
        side = "availableToLay"
    for level in levels:
        if order.remaining <= 0:
            break
        taken = add_fill(state, market, order, level["price"], min(level["size"], order.remaining))
        level["size"] = money(level["size"] - taken)
    runner["ex"][side] = [l for l in runner["ex"][side] if l["size"] > 0]
    market.derive()


def fill(state, spec):
    """Control "fill": {"betId", "size", "price"} (price: the bet's own by default)."""
    order = state.orders.held.get(str(spec.get("betId")))
    if order is None:
        raise ValueError("no bet %r" % spec.get("betId"))
    market = state.markets.get(order.market_id)
    if market is None:
        raise ValueError("the market of bet %s is no longer loaded" % order.bet_id)
    if order.status != "EXECUTABLE":
        raise ValueError("bet %s has nothing left to fill" % order.bet_id)
    size = float(spec.get("size", order.remaining))
    price = float(spec.get("price", order.price))
    if not size > 0 or not LOWEST_PRICE <= price <= HIGHEST_PRICE:
        raise ValueError("a fill has a size above 0 and a price from 1.01 to 1000")
    add_fill(state, market, order, money(price), size)
    return order.as_json()


def lapse(state, market, before):
    """The order rules of a move: lapses at in-play and close, settlement by winners."""
    book = market.book
    closing = book.get("status") == "CLOSED" and before["status"] != "CLOSED"
    turning = (before["betDelay"] or 0) <= 0 and (book.get("betDelay") or 0) > 0
    for order in state.orders.of_market(market.id):
        if order.remaining > 0 and (closing or (turning and order.persistence == "LAPSE")):
            order.lapsed = money(order.lapsed + order.remaining)
    if closing and any(r.get("status") == "WINNER" for r in book["runners"]):
        settle_market(state, market)


def settle_market(state, market):
    for order in state.orders.of_market(market.id):
        if order.outcome is not None:
            continue
        if order.remaining > 0:
            order.lapsed = money(order.lapsed + order.remaining)
        if order.matched <= 0:
            continue
        status = (market.runner(order.selection) or {}).get("status")
        if status in ("REMOVED", "REMOVED_VACANT"):
            order.outcome, order.profit = "VOIDED", 0.0
            order.voided = order.matched
        else:
            won = status == "WINNER"
            # From each match, not the rounded average: exact to the cent at any stake.
            gain = money(sum(m[2] * (m[1] - 1) for m in order.matches))
            profit = gain if won else -order.matched
            order.profit = money(profit if order.side == "BACK" else -profit)
            order.outcome = "WON" if order.profit > 0 else "LOST"
        order.settled_date = state.clock.iso()
    market.settled = True


def settle(state, spec):
    """Control "settle": {"marketId", "winners": [selection ids]}; the market closes."""
    market = state.markets.get(spec.get("marketId"))
    if market is None:
        raise ValueError("no market %r" % spec.get("marketId"))
    if market.settled:   # its bets are paid: other winners would make the book contradict them
        raise ValueError("market %s is settled already" % market.id)
    winners = spec.get("winners", [])
    if not isinstance(winners, list) or not all(market.runner(w) for w in winners):
        raise ValueError("\"winners\" lists selection ids of the market")
    runners = []
    for runner in market.book["runners"]:
        if runner.get("status") in ("REMOVED", "REMOVED_VACANT"):
            continue
        runners.append({"selectionId": runner["selectionId"],
                        "status": "WINNER" if runner["selectionId"] in winners else "LOSER"})
    before = market.move({"status": "CLOSED", "inplay": False, "runners": runners})
    lapse(state, market, before)
    if not market.settled:
        settle_market(state, market)
    return {"marketId": market.id, "cleared": [o.cleared_form(market, False) for o in state.orders.of_market(market.id)
                                               if o.cleared_status()]}


# -- the order operations -----------------------------------------------------

def _instructions(params, required=True):
    instructions = params.get("instructions")
    if instructions is None and not required:
        return None
    if not isinstance(instructions, list) or not instructions or not all(isinstance(i, dict) for i in instructions):
        raise ApiError("INVALID_INPUT_DATA", "\"instructions\" is a list of instruction objects")
    return instructions


def _market_id(params):
    market_id = params.get("marketId")
    if not isinstance(market_id, str) or not market_id:
        raise ApiError("INVALID_INPUT_DATA", "\"marketId\" is the market's id text")
    return market_id


def _price(value):
    return money(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else None


def _market_error(market):
    if market is None:
        return "INVALID_MARKET_ID"
    status = market.book.get("status")
    if status == "SUSPENDED":
        return "MARKET_SUSPENDED"
    return None if status == "OPEN" else "MARKET_NOT_OPEN_FOR_BETTING"


def _each(call, instructions, apply, timed_out):
    """The instruction reports, in order. apply(instruction) -> (report,
    whether it took effect); an instruction a "timeout" fault strikes gets
    timed_out(instruction) instead, before it takes effect or after."""
    fault = getattr(call, "timeout", None)
    reports = []
    for index, instruction in enumerate(instructions):
        struck = fault is not None and (fault.instructions is None or index in fault.instructions)
        if struck and fault.when == "before":
            reports.append(timed_out(instruction))
            continue
        report, applied = apply(instruction)
        if applied:
            call.applied(1)
        reports.append(timed_out(instruction) if struck else report)
    return reports


def _report(call, params, reports, failure_code=None):
    """The execution report: overall status from the instruction reports."""
    statuses = [r["status"] for r in reports]
    report = {}
    if isinstance(params.get("customerRef"), str):
        report["customerRef"] = params["customerRef"]
    if failure_code:
        report.update(status="FAILURE", errorCode=failure_code)
    elif statuses and all(s == "TIMEOUT" for s in statuses):
        report["status"] = "TIMEOUT"
    elif all(s == "SUCCESS" for s in statuses):
        report["status"] = "SUCCESS"
    elif all(s == "FAILURE" for s in statuses):
        report.update(status="FAILURE", errorCode="BET_ACTION_ERROR")
    else:
        report["status"] = "PROCESSED_WITH_ERRORS"
    report["marketId"] = params.get("marketId")
    report["instructionReports"] = reports
    return report


def _log(state, op, params, source):
    state.orders.log.append({"op": op, "marketId": params.get("marketId"),
                             "instructions": params.get("instructions"), "source": source})


def _whole_failure(instructions, code, shape):
    return [dict(shape(i), status="FAILURE", errorCode=code) for i in instructions]


def _place_one(state, market, instruction, price=None):
    """Places one checked instruction; (report members, order or None)."""
    orders = state.orders
    limit = instruction.get("limitOrder")
    if instruction.get("orderType", "LIMIT") != "LIMIT" or not isinstance(limit, dict):
        return {"status": "FAILURE", "errorCode": "INVALID_BID_TYPE"}, None
    selection = instruction.get("selectionId")
    size, price = _price(limit.get("size")), _price(limit.get("price")) if price is None else price
    side, persistence = instruction.get("side"), limit.get("persistenceType", "LAPSE")
    if side not in SIDES:
        return {"status": "FAILURE", "errorCode": "INVALID_BACK_LAY_COMBINATION"}, None
    if persistence not in PERSISTENCE:
        return {"status": "FAILURE", "errorCode": "INVALID_PERSISTENCE_TYPE"}, None
    if isinstance(selection, bool) or not isinstance(selection, int) or market.runner(selection) is None:
        return {"status": "FAILURE", "errorCode": "INVALID_RUNNER"}, None
    if not market.active(selection):
        return {"status": "FAILURE", "errorCode": "RUNNER_REMOVED"}, None
    if price is None or not LOWEST_PRICE <= price <= HIGHEST_PRICE:
        return {"status": "FAILURE", "errorCode": "INVALID_ODDS"}, None
    if size is None or size <= 0 or size < orders.min_stake:
        return {"status": "FAILURE", "errorCode": "INVALID_BET_SIZE"}, None
    if orders.refusals > 0:
        orders.refusals -= 1
        return {"status": "FAILURE", "errorCode": orders.refusal_code}, None
    return _new_order(state, market, selection, instruction.get("handicap", 0.0), side, price, size, persistence)


def _new_order(state, market, selection, handicap, side, price, size, persistence):
    order = Order(state.orders.new_bet_id(), market, selection, handicap, side, price, size, persistence,
                  state.clock.iso())
    state.orders.held[order.bet_id] = order
    if state.orders.matching:
        match_at_placement(state, market, order)
    return {"status": "SUCCESS", "betId": order.bet_id, "placedDate": order.placed,
            "averagePriceMatched": order.average, "sizeMatched": order.matched}, order


def place(call, params, source="api"):
    state = call.state
    market_id = _market_id(params)
    instructions = _instructions(params)
    _log(state, "placeOrders", params, source)
    market = state.markets.get(market_id)
    error = _market_error(market)
    if error:
        return _report(call, params, _whole_failure(instructions, "ERROR_IN_ORDER",
                                                    lambda i: {"instruction": i}), error)

    def apply(instruction):
        outcome, order = _place_one(state, market, instruction)
        return dict(outcome, instruction=instruction), order is not None
    return _report(call, params, _each(call, instructions, apply,
                                       lambda i: {"status": "TIMEOUT", "instruction": i}))


@operation("betting", "placeOrders")
def place_orders(call, params):
    return place(call, params)


def _find_bet(state, market_id, bet_id):
    order = state.orders.held.get(bet_id) if isinstance(bet_id, str) else None
    return order if order is not None and (market_id is None or order.market_id == market_id) else None


@operation("betting", "cancelOrders")
def cancel_orders(call, params):
    state = call.state
    instructions = _instructions(params, required=False)
    market_id = params.get("marketId")
    if market_id is not None and not isinstance(market_id, str):
        raise ApiError("INVALID_INPUT_DATA", "\"marketId\" is the market's id text")
    if instructions is None:   # no instructions: every unmatched bet (of the market)
        instructions = [{"betId": o.bet_id} for o in state.orders.held.values()
                        if o.status == "EXECUTABLE" and market_id in (None, o.market_id)]
    _log(state, "cancelOrders", dict(params, instructions=instructions), "api")
    market = state.markets.get(market_id) if market_id is not None else None
    error = _market_error(market) if market_id is not None else None
    if error:
        return _report(call, params, _whole_failure(instructions, "ERROR_IN_ORDER",
                                                    lambda i: {"instruction": i, "sizeCancelled": 0.0}), error)
    reports = _each(call, instructions, lambda i: _cancel_one(state, market_id, i),
                    lambda i: {"status": "TIMEOUT", "instruction": i, "sizeCancelled": 0.0})
    return _report(call, dict(params, marketId=market_id), reports)


def _cancel_one(state, market_id, instruction):
    report = {"instruction": instruction, "sizeCancelled": 0.0}
    order = _find_bet(state, market_id, instruction.get("betId"))
    reduction = instruction.get("sizeReduction")
    code = None
    if order is None:
        code = "INVALID_BET_ID"
    elif _market_error(state.markets.get(order.market_id)):
        code = _market_error(state.markets.get(order.market_id))
    elif order.status != "EXECUTABLE":
        code = "BET_TAKEN_OR_LAPSED"
    elif reduction is not None and (_price(reduction) is None or _price(reduction) <= 0):
        code = "INVALID_BET_SIZE"
    if code:
        return dict(report, status="FAILURE", errorCode=code), False
    cancelled = order.remaining if reduction is None else min(order.remaining, _price(reduction))
    order.cancelled = money(order.cancelled + cancelled)
    return dict(report, status="SUCCESS", sizeCancelled=cancelled, cancelledDate=state.clock.iso()), True


@operation("betting", "replaceOrders")
def replace_orders(call, params):
    state = call.state
    market_id = _market_id(params)
    instructions = _instructions(params)
    _log(state, "replaceOrders", params, "api")
    market = state.markets.get(market_id)
    error = _market_error(market)

    def shape(instruction):
        return {"cancelInstructionReport": {"status": "FAILURE", "errorCode": "ERROR_IN_ORDER",
                                            "instruction": {"betId": instruction.get("betId")}}}
    if error:
        return _report(call, params, _whole_failure(instructions, "ERROR_IN_ORDER", shape), error)

    def apply(instruction):
        report = _replace_one(state, market, instruction)
        return report, report["status"] == "SUCCESS"
    return _report(call, params, _each(call, instructions, apply, lambda i: {"status": "TIMEOUT"}))


def _replace_one(state, market, instruction):
    bet_id = instruction.get("betId")
    cancel = {"instruction": {"betId": bet_id}}
    order = _find_bet(state, market.id, bet_id)
    price = _price(instruction.get("newPrice"))
    code = None
    if order is None:
        code = "INVALID_BET_ID"
    elif order.status != "EXECUTABLE":
        code = "BET_TAKEN_OR_LAPSED"
    elif price is None or not LOWEST_PRICE <= price <= HIGHEST_PRICE:
        code = "INVALID_ODDS"
    if code:
        return {"status": "FAILURE", "errorCode": code,
                "cancelInstructionReport": dict(cancel, status="FAILURE", errorCode=code)}
    rest = order.remaining
    order.cancelled = money(order.cancelled + rest)
    cancel.update(status="SUCCESS", sizeCancelled=rest, cancelledDate=state.clock.iso())
    placed, new = _new_order(state, market, order.selection, order.handicap, order.side, price, rest,
                             order.persistence)
    placed["instruction"] = {"selectionId": order.selection, "handicap": order.handicap,
                             "limitOrder": {"size": rest, "price": price, "persistenceType": order.persistence},
                             "orderType": "LIMIT", "side": order.side}
    return {"status": "SUCCESS", "cancelInstructionReport": cancel, "placeInstructionReport": placed}


@operation("betting", "updateOrders")
def update_orders(call, params):
    state = call.state
    market_id = _market_id(params)
    instructions = _instructions(params)
    _log(state, "updateOrders", params, "api")
    market = state.markets.get(market_id)
    error = _market_error(market)
    if error:
        return _report(call, params, _whole_failure(instructions, "ERROR_IN_ORDER",
                                                    lambda i: {"instruction": i}), error)
    reports = _each(call, instructions, lambda i: _update_one(state, market_id, i),
                    lambda i: {"status": "TIMEOUT", "instruction": i})
    return _report(call, params, reports)


def _update_one(state, market_id, instruction):
    order = _find_bet(state, market_id, instruction.get("betId"))
    persistence = instruction.get("newPersistenceType")
    code = None
    if order is None:
        code = "INVALID_BET_ID"
    elif order.status != "EXECUTABLE":
        code = "BET_TAKEN_OR_LAPSED"
    elif persistence not in PERSISTENCE:
        code = "INVALID_PERSISTENCE_TYPE"
    if code:
        return {"instruction": instruction, "status": "FAILURE", "errorCode": code}, False
    order.persistence = persistence
    return {"instruction": instruction, "status": "SUCCESS"}, True


# -- reading orders -----------------------------------------------------------

def _page(params, items, page_size):
    start, count = params.get("fromRecord", 0), params.get("recordCount", 0)
    if any(isinstance(v, bool) or not isinstance(v, int) or v < 0 for v in (start, count)):
        raise ApiError("INVALID_INPUT_DATA", "\"fromRecord\" and \"recordCount\" are counts >= 0")
    size = page_size if count == 0 else min(count, page_size)
    page = items[start:start + size]
    return page, start + len(page) < len(items)


def _id_list(params, name):
    value = params.get(name)
    if value is None:
        return None
    if not isinstance(value, list) or not all(isinstance(v, (str, int)) and not isinstance(v, bool) for v in value):
        raise ApiError("INVALID_INPUT_DATA", "\"%s\" is a list of ids" % name)
    return [str(v) for v in value]


@operation("betting", "listCurrentOrders")
def list_current_orders(call, params):
    orders = call.state.orders
    bets, markets = _id_list(params, "betIds"), _id_list(params, "marketIds")
    projection = params.get("orderProjection", "ALL")
    if projection not in ("ALL", "EXECUTABLE", "EXECUTION_COMPLETE"):
        raise ApiError("INVALID_INPUT_DATA", "unknown \"orderProjection\"")
    chosen = [o for o in orders.held.values()
              if o.outcome is None and not (o.matched == 0 and o.remaining == 0)
              and (bets is None or o.bet_id in bets) and (markets is None or o.market_id in markets)
              and projection in ("ALL", o.status)]
    page, more = _page(params, chosen, orders.page_size)
    return {"currentOrders": [o.current_form() for o in page], "moreAvailable": more}


@operation("betting", "listClearedOrders")
def list_cleared_orders(call, params):
    state = call.state
    status = params.get("betStatus")
    if status not in ("SETTLED", "VOIDED", "LAPSED", "CANCELLED"):
        raise ApiError("INVALID_INPUT_DATA", "\"betStatus\" is SETTLED, VOIDED, LAPSED or CANCELLED")
    bets, markets = _id_list(params, "betIds"), _id_list(params, "marketIds")
    types, events = _id_list(params, "eventTypeIds"), _id_list(params, "eventIds")
    chosen = []
    for order in state.orders.held.values():
        market = state.markets.get(order.market_id)
        form = None
        if order.cleared_status() == status and (bets is None or order.bet_id in bets) and \
                (markets is None or order.market_id in markets):
            form = order.cleared_form(market, bool(params.get("includeItemDescription")))
        if form and (types is None or form["eventTypeId"] in types) and (events is None or form["eventId"] in events):
            chosen.append(form)
    page, more = _page(params, chosen, state.orders.page_size)
    return {"clearedOrders": page, "moreAvailable": more}
