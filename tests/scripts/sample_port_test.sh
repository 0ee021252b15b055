#!/usr/bin/env bash
# The sample server on a port of the user's choosing (CONVERSOR_SAMPLE_PORT): it listens there and
# takes the sample; a port that is not a port is refused. A data folder of its own
# (CONVERSOR_SAMPLE_DIR), its socket in it, which `stop` finds again without the variable. Removed
# afterwards; the folder it remembers is the test's too.
#   sample_port_test.sh SOURCE-DIR
set -euo pipefail
root=$1
. "$root/scripts/lib/mariadb.sh"

dir=$(mktemp -d /tmp/conversor-sample-XXXXXX)
export CONVERSOR_SAMPLE_DIR=$dir
export XDG_STATE_HOME=$dir/state
cleanup() {
    "$root/scripts/sample-server" stop >/dev/null 2>&1 || true
    [ -f "$dir/sockdir" ] && [ "$(cat "$dir/sockdir")" != "$dir" ] && rm -rf "$(cat "$dir/sockdir")"
    rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

for bad in abc 0 65536 " 3309"; do
    status=0
    CONVERSOR_SAMPLE_PORT=$bad "$root/scripts/sample-server" start 2>/dev/null || status=$?
    [ "$status" = 2 ] || fail "port '$bad' gave exit status $status"
done

port=$(mariadb_free_port)
CONVERSOR_SAMPLE_PORT=$port "$root/scripts/sample-server" start
CONVERSOR_SAMPLE_PORT=$port "$root/scripts/sample-server" seed
# Over TCP on the chosen port, as the window's panels reach it.
databases=$("$(mariadb_find mariadb mysql)" --no-defaults --protocol=tcp -h127.0.0.1 -P"$port" -uroot -N \
    -e "SHOW DATABASES LIKE 'emp%'")
[ "$databases" = "$(printf 'emp000_portaria\nemp001')" ] || fail "port $port shows: $databases"
# Asked for another port while it runs, it says so rather than leaving the window pointing nowhere.
status=0
CONVERSOR_SAMPLE_PORT=$((port == 65535 ? port - 1 : port + 1)) "$root/scripts/sample-server" start 2>/dev/null ||
    status=$?
[ "$status" = 1 ] || fail "a second port while it runs gave exit status $status"
# Its socket in its own folder, and a stop without CONVERSOR_SAMPLE_DIR stops it.
[ -S "$dir/s" ] || fail "no socket in the sample's folder $dir"
mariadb_running "$dir" || fail "the sample server does not run"
env -u CONVERSOR_SAMPLE_DIR "$root/scripts/sample-server" stop
! mariadb_running "$dir" || fail "stop without CONVERSOR_SAMPLE_DIR left the sample server running"
[ ! -e "$XDG_STATE_HOME/conversor/sample-server" ] || fail "stop left the folder remembered"
echo "the sample server listens on the chosen port $port"
