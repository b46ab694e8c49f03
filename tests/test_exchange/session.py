"""The identity service's state: the two application keys, one user with
a password (and, when set, a two-step code appended to it), and the tokens
it has issued. Callers hold the instance's state lock.
"""
import secrets
import string

from reply import ApiError

_ALPHANUMERIC = string.ascii_letters + string.digits


def _key():
    return "".join(secrets.choice(_ALPHANUMERIC) for _ in range(16))


class Session:
    def __init__(self):
        self.trading_key = _key()
        self.training_key = _key()
        self.user = "tester@example.com"
        self.password = "pw-" + secrets.token_hex(6)
        self.code = ""               # two-step code; "" when none is asked
        self.login_answer = None     # a reply object every login gets instead
        self.keep_alive_answer = None   # "NO_SESSION": every keep-alive is refused
        self.tokens = {}             # token -> live

    def set(self, spec):
        for name in ("trading_key", "training_key", "user", "password", "code"):
            if name in spec:
                setattr(self, name, str(spec[name]))
        if "login_answer" in spec:
            self.login_answer = spec["login_answer"]
        if "keep_alive" in spec:
            self.keep_alive_answer = spec["keep_alive"]
        if spec.get("expire"):
            for token in self.tokens:
                self.tokens[token] = False

    def describe(self):
        return {"trading_key": self.trading_key, "training_key": self.training_key, "user": self.user,
                "password": self.password, "code": self.code,
                "live_tokens": [t for t, live in self.tokens.items() if live]}

    def known_key(self, key):
        return key in (self.trading_key, self.training_key)

    def live(self, token):
        return bool(token) and self.tokens.get(token, False)

    def check_head(self, key, token):
        """A betting or account call's head; a bad one fails loudly."""
        if not self.known_key(key):
            raise ApiError("INVALID_APP_KEY", "unknown or missing X-Application")
        if not self.live(token):
            raise ApiError("INVALID_SESSION_INFORMATION", "unknown, expired or missing X-Authentication")

    @staticmethod
    def _answer(key, token, status, error):
        return {"token": token, "product": key or "", "status": status, "error": error}

    def login(self, key, username, password):
        if self.login_answer is not None:
            return self.login_answer
        if not self.known_key(key):
            return self._answer(key, "", "FAIL", "INVALID_APP_KEY")
        if username == self.user and password == self.password + self.code:
            token = secrets.token_urlsafe(24)
            self.tokens[token] = True
            return self._answer(key, token, "SUCCESS", "")
        if username == self.user and self.code and password == self.password:
            return self._answer(key, "", "LOGIN_RESTRICTED", "STRONG_AUTH_CODE_REQUIRED")
        return self._answer(key, "", "FAIL", "INVALID_USERNAME_OR_PASSWORD")

    def keep_alive(self, key, token):
        if self.keep_alive_answer == "NO_SESSION" or not self.live(token):
            return self._answer(key, "", "FAIL", "NO_SESSION")
        if not self.known_key(key):
            return self._answer(key, "", "FAIL", "INVALID_APP_KEY")
        return self._answer(key, token, "SUCCESS", "")

    def logout(self, key, token):
        """A refused logout leaves the session as it was and carries the token sent."""
        if not self.live(token):
            return self._answer(key, token or "", "FAIL", "NO_SESSION")
        if not self.known_key(key):
            return self._answer(key, token, "FAIL", "INVALID_APP_KEY")
        self.tokens[token] = False
        return self._answer(key, token, "SUCCESS", "")
