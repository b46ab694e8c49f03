#!/bin/bash
# make demo: the server against the local test exchange's demo, in a fresh
# temporary HOME that is removed again at the end. It never reaches the real
# exchange. Ctrl-C (or SIGTERM) ends both processes.
#
# Environment: DEMO_OVSRV   the server to run (default build/release/ovsrv)
#              DEMO_HTDOCS  the staged front end (default beside the release build)
#              DEMO_PORT    the base port: listeners on it and the five above (9080)
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
ovsrv=${DEMO_OVSRV:-$root/build/release/ovsrv}
htdocs=${DEMO_HTDOCS:-$root/build/release/bundle/Products/usr/local/bin/htdocs}
port=${DEMO_PORT:-9080}
lifetime=31536000  # the exchange must outlast the server

fail() { echo "demo: $*" >&2; }
# A pause a signal interrupts at once (a foreground sleep would delay the trap).
pause() {
    sleep "$1" &
    wait $!
}

case $port in
'' | *[!0-9]* | ??????*) fail "DEMO_PORT must be a port number"; exit 2 ;;
esac
port=$((10#$port))
if [ "$port" -lt 1 ] || [ "$port" -gt 65530 ]; then
    fail "DEMO_PORT must be a port number"
    exit 2
fi
[ -x "$ovsrv" ] || { fail "no server at $ovsrv"; exit 2; }
[ -d "$htdocs" ] || { fail "no front end at $htdocs"; exit 2; }

# Taken means the server could not bind it: a listener, or a socket another
# program holds bound without listening (which a connect would not find).
taken=$(python3 - "$port" <<'EOF_PORTS'
import socket, sys
base = int(sys.argv[1])
for port in range(base, base + 6):
    probe = socket.socket()
    try:
        probe.bind(("127.0.0.1", port))
    except OSError:
        print(port)
        break
    finally:
        probe.close()
EOF_PORTS
)
if [ -n "$taken" ]; then
    fail "port $taken is already taken"
    exit 1
fi

home=$(mktemp -d "${TMPDIR:-/tmp}/ovsrv-demo.XXXXXX") || { fail "cannot make a HOME"; exit 1; }
chmod 700 "$home"
exchange_pid=
server_pid=

cleanup() {
    trap - INT TERM EXIT
    for pid in $server_pid $exchange_pid; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in $server_pid $exchange_pid; do
        wait "$pid" 2>/dev/null
    done
    rm -rf "$home"
}
trap 'cleanup; exit 130' INT
trap 'cleanup; exit 143' TERM
trap cleanup EXIT

install -d -m 700 "$home/.Orvello"
cp -R "$htdocs" "$home/.Orvello/htdocs"

python3 "$root/tests/test_exchange/exchange.py" demo --dir "$home/exchange" \
    --config "$home/.Orvello/exchange.conf" --lifetime "$lifetime" >"$home/exchange.log" 2>&1 &
exchange_pid=$!
for _ in $(seq 300); do
    grep -q '^# ready' "$home/exchange.log" 2>/dev/null && break
    kill -0 "$exchange_pid" 2>/dev/null || break
    pause 0.1
done
if ! grep -q '^# ready' "$home/exchange.log" 2>/dev/null; then
    fail "the test exchange did not start:"
    sed 's/^/  /' "$home/exchange.log" >&2
    exit 1
fi
login=$(sed -n 's/^# login: //p' "$home/exchange.log")
user=$(printf '%s\n' "$login" | sed -n 's/^user=\([^ ]*\) .*/\1/p')
password=$(printf '%s\n' "$login" | sed -n 's/.* password=\([^ ]*\)$/\1/p')

HOME=$home SSL_CERT_FILE=$home/exchange/ca.pem OVSRV_BASE_PORT=$port "$ovsrv" -v -p "$port" &
server_pid=$!
started=
for _ in $(seq 200); do
    kill -0 "$server_pid" 2>/dev/null || break
    if (exec 3<>"/dev/tcp/127.0.0.1/$((port + 5))") 2>/dev/null; then
        started=1
        break
    fi
    pause 0.1
done
if [ -z "$started" ]; then
    fail "the server did not start"
    exit 1
fi

echo "demo: open http://127.0.0.1:$port/ in the browser"
echo "demo: log in with user $user and password $password (no security code)"
echo "demo: switch Training on in the page's header to bet with the simulator's training wallet (nothing is sent to the exchange)"
echo "demo: Ctrl-C ends the demo"

# Ends when either process ends, or on a signal.
wait -n "$server_pid" "$exchange_pid"
kill -0 "$server_pid" 2>/dev/null || fail "the server ended"
kill -0 "$exchange_pid" 2>/dev/null || fail "the test exchange ended"
exit 1
