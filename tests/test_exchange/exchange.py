#!/usr/bin/env python3
"""Local test exchange: HTTPS and HTTP on 127.0.0.1, stateful (api.py) with scripted replies.

  exchange.py start --dir DIR [--lifetime S]   make the certificates, start the
                                               server in the background, wait
                                               until it answers, print its ports
  exchange.py serve --dir DIR [--lifetime S]   run in the foreground
  exchange.py stop --dir DIR                   stop the server started in DIR
  exchange.py demo [--dir DIR] [--config PATH] [--lifetime S]
                                               one instance with the demo set
                                               (demo.py), in the foreground;
                                               prints its exchange.conf lines,
                                               the CA to trust and the login

DIR receives the certificates (ca.pem is the CA the tests trust), the
control port ("control_port"), the process id ("pid") and the log; the demo
keeps only its certificates there (a new temporary folder when DIR is not
given). The server ends itself after its lifetime (default 1800 s) in any
case. --config writes the printed lines to PATH (mode 0600), replacing only
a file that the demo wrote itself.
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import certs  # noqa: E402
from control import ControlServer, Exchange  # noqa: E402


def serve(directory, lifetime):
    exchange = Exchange(directory)
    control = ControlServer(exchange)
    threading.Thread(target=control.serve_forever, daemon=True).start()
    default = exchange.create({}).describe()
    port_file = os.path.join(directory, "control_port")
    with open(port_file + ".tmp", "w") as f:
        f.write("%d\n" % control.server_address[1])
    os.replace(port_file + ".tmp", port_file)
    print("control_port=%d https_port=%d http_port=%d"
          % (control.server_address[1], default["https_port"], default["http_port"]), flush=True)
    signal.signal(signal.SIGTERM, lambda *_: exchange.stopped.set())
    exchange.stopped.wait(lifetime)
    for instance in list(exchange.instances.values()):
        instance.close()
    control.shutdown()


CONFIG_MARK = "# exchange.conf written by the ovsrv test exchange demo"
JURISDICTIONS = ("uk", "italy", "spain", "romania", "sweden")


def demo_config(described):
    """exchange.conf lines for an instance: every host at it, its keys."""
    host = "localhost:%d" % described["https_port"]
    lines = ["endpoint1=https://" + host, "endpoint2=https://" + host]
    lines += ["identity.%s=%s" % (j, host) for j in JURISDICTIONS]
    lines += ["appkey.trading=" + described["trading_key"], "appkey.training=" + described["training_key"]]
    return lines


def check_config(path):
    """Refuses (exits) when a file at `path` is not one the demo wrote."""
    if os.path.lexists(path):
        if os.path.islink(path) or not os.path.isfile(path):
            raise SystemExit("%s is not a regular file: not replaced" % path)
        with open(path, errors="replace") as f:
            if f.readline().rstrip("\n") != CONFIG_MARK:
                raise SystemExit("%s was not written by the demo: not replaced" % path)


def write_config(path, lines):
    """Writes the file (0600) unless a file there is not one of ours."""
    path = os.path.abspath(path)
    check_config(path)
    os.makedirs(os.path.dirname(path), mode=0o700, exist_ok=True)
    temporary = "%s.%d.tmp" % (path, os.getpid())
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(CONFIG_MARK + "\n" + "\n".join(lines) + "\n")
    os.replace(temporary, path)


def demo(directory, config, lifetime):
    import demo as demo_set   # noqa: E402  (the module beside this script)
    if config:
        check_config(os.path.abspath(config))   # before anything is made
    if directory is None:
        directory = tempfile.mkdtemp(prefix="ovsrv-demo-")
    try:
        certs.make_certificates(directory)
    except (OSError, subprocess.CalledProcessError) as error:
        raise SystemExit("cannot make the certificates in %s: %s" % (directory, error)) from None
    exchange = Exchange(directory)
    control = ControlServer(exchange)
    threading.Thread(target=control.serve_forever, daemon=True).start()
    instance = exchange.create({})
    with instance.state.lock:
        instance.state.session.set({"user": "demo@example.com"})
    from control import OPERATIONS
    OPERATIONS["markets"](instance, {"demo": True})
    demo_set.start_drift(instance)
    described = instance.describe()
    lines = demo_config(described)
    if config:
        write_config(config, lines)
    print("\n".join(["# exchange.conf for the test exchange demo" + (" (written to %s)" % config if config else "")]
                    + lines + ["# trust its CA: SSL_CERT_FILE=" + os.path.join(directory, "ca.pem"),
                               "# login: user=%s password=%s" % (described["user"], described["password"]),
                               "# control port %d; ends after %g s" % (control.server_address[1], lifetime),
                               "# ready"]), flush=True)
    signal.signal(signal.SIGTERM, lambda *_: exchange.stopped.set())
    try:
        exchange.stopped.wait(lifetime)
    except KeyboardInterrupt:
        pass
    instance.close()
    control.shutdown()


def _read(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return ""


def _alive(pid):
    try:
        os.kill(pid, 0)
        return True
    except OSError:
        return False


def start(directory, lifetime):
    stop(directory)
    certs.make_certificates(directory)
    for name in ("control_port", "pid"):
        if os.path.exists(os.path.join(directory, name)):
            os.remove(os.path.join(directory, name))
    log = open(os.path.join(directory, "exchange.log"), "w")
    process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", "--dir", directory,
                                "--lifetime", str(lifetime)],
                               stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                               start_new_session=True)
    with open(os.path.join(directory, "pid"), "w") as f:
        f.write("%d\n" % process.pid)
    end = time.monotonic() + 20
    while time.monotonic() < end:
        if process.poll() is not None:
            sys.exit("test exchange ended at start; see " + log.name)
        if _read(os.path.join(directory, "control_port")):
            print(_read(log.name))
            return
        time.sleep(0.05)
    process.kill()
    sys.exit("test exchange did not start")


def stop(directory):
    port = _read(os.path.join(directory, "control_port"))
    pid = _read(os.path.join(directory, "pid"))
    if port:
        try:
            urllib.request.urlopen(urllib.request.Request(
                "http://127.0.0.1:%s/shutdown" % port, data=b"", method="POST"), timeout=5).read()
        except OSError:
            pass
    if pid and _alive(int(pid)):
        end = time.monotonic() + 5
        while _alive(int(pid)) and time.monotonic() < end:
            time.sleep(0.05)
        if _alive(int(pid)):
            os.kill(int(pid), signal.SIGKILL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("command", choices=("start", "serve", "stop", "demo"))
    parser.add_argument("--dir")
    parser.add_argument("--config")
    parser.add_argument("--lifetime", type=float, default=1800)
    args = parser.parse_args()
    if args.command == "demo":
        demo(os.path.abspath(args.dir) if args.dir else None, args.config, args.lifetime)
        return
    if not args.dir:
        parser.error("--dir is needed")
    directory = os.path.abspath(args.dir)
    if args.command == "start":
        start(directory, args.lifetime)
    elif args.command == "serve":
        serve(directory, args.lifetime)
    else:
        stop(directory)


if __name__ == "__main__":
    main()
