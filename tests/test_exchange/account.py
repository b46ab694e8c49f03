"""Account operations: funds per wallet and the account's details, as the
test sets them."""
from operations import operation
from reply import ApiError

WALLETS = ("UK", "AUSTRALIAN")


def _funds():
    return {"availableToBetBalance": 0.0, "exposure": 0.0, "retainedCommission": 0.0,
            "exposureLimit": 0.0, "discountRate": 0.0, "pointsBalance": 0}


class Account:
    def __init__(self):
        self.funds = {wallet: _funds() for wallet in WALLETS}
        self.details = {"currencyCode": "GBP", "firstName": "Test", "lastName": "Tester", "localeCode": "en",
                        "region": "GBR", "timezone": "GMT", "discountRate": 0.0, "pointsBalance": 0,
                        "countryCode": "GB"}

    def set(self, spec):
        """{"funds": {"UK": {...}}, "details": {...}}; members given replace those held
        (null removes one, so a reply can lack it)."""
        for wallet, values in (spec.get("funds") or {}).items():
            if wallet not in WALLETS:
                raise ValueError("unknown wallet %r" % wallet)
            self._merge(self.funds[wallet], values)
        self._merge(self.details, spec.get("details") or {})

    @staticmethod
    def _merge(target, values):
        for name, value in values.items():
            if value is None:
                target.pop(name, None)
            else:
                target[name] = value

    def describe(self):
        return {"funds": self.funds, "details": self.details}


@operation("account", "getAccountFunds")
def get_account_funds(call, params):
    wallet = params.get("wallet", "UK")
    if wallet not in WALLETS:
        raise ApiError("INVALID_INPUT_DATA", "wallet is UK or AUSTRALIAN")
    return dict(call.state.account.funds[wallet], wallet=wallet)


@operation("account", "getAccountDetails")
def get_account_details(call, params):
    return dict(call.state.account.details)
