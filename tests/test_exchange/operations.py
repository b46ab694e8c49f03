"""The betting and account operations the exchange answers, by service
("betting" or "account") and name. A module of operations registers each
with @operation and is imported by api.py.

An operation is fn(call, params) -> the reply's result (anything JSON
writes); it runs under the instance's state lock and refuses with
reply.ApiError. `call` gives the state (call.state), the instance clock
(call.state.clock) and call.applied(n), which counts instructions applied.
"""
REGISTRY = {}


def operation(service, name):
    def register(fn):
        REGISTRY[(service, name)] = fn
        return fn
    return register
