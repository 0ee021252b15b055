# Shared by the scripts that run a MariaDB server of their own (tests, benchmarks, the sample).
# Source it; it defines functions only.

mariadb_find() {
    local b p
    for b in "$@"; do
        if command -v "$b" >/dev/null 2>&1; then command -v "$b"; return 0; fi
        for p in /usr/sbin /usr/bin /usr/local/sbin /usr/local/bin; do
            [ -x "$p/$b" ] && { echo "$p/$b"; return 0; }
        done
    done
    return 1
}

mariadb_free_port() {
    python3 - <<'PY' 2>/dev/null && return 0
import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()
PY
    local port
    for _ in $(seq 1 200); do
        port=$(( (RANDOM % 30000) + 20000 ))
        if ! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then echo "$port"; return 0; fi
    done
    return 1
}

mariadb_running() {  # DIR
    [ -f "$1/pid" ] && kill -0 "$(cat "$1/pid")" 2>/dev/null
}

# mariadb_client DIR [args...]: the command-line client as root over the server's own socket. The
# MySQL clients' variables of the caller's shell (a host, a port, a password) are not for it.
mariadb_client() {
    local dir=$1; shift
    env -u MYSQL_HOST -u MYSQL_TCP_PORT -u MYSQL_PWD "$(mariadb_find mariadb mysql)" --no-defaults --default-character-set=utf8mb4 --protocol=socket \
        --socket="$(cat "$dir/sockdir")/s" -uroot "$@"
}

# mariadb_start DIR PORT: a server with its data in DIR/data (made on first use, kept afterwards),
# listening on 127.0.0.1:PORT only; root logs in over TCP with an empty password. Server options
# listed in DIR/options, one a line, come after the usual ones (and so win).
mariadb_start() {
    local dir=$1 port=$2 server install spid
    local extra=()
    [ -f "$dir/options" ] && mapfile -t extra <"$dir/options"
    server=$(mariadb_find mariadbd mysqld) || { echo "mariadbd not found: install mariadb-server" >&2; return 1; }
    install=$(mariadb_find mariadb-install-db mysql_install_db) || { echo "mariadb-install-db not found" >&2; return 1; }
    mkdir -p "$dir/tmp"
    # A socket path must stay short: keep it in a short folder of its own.
    if [ ! -f "$dir/sockdir" ] || [ ! -d "$(cat "$dir/sockdir")" ]; then
        mktemp -d /tmp/mdb.XXXXXX >"$dir/sockdir"
    fi
    if [ ! -d "$dir/data/mysql" ]; then
        rm -rf "$dir/data"
        # Its own temporary folder: installs running side by side in /tmp can trip over each
        # other's temporary tables. A failed install leaves no half-made data folder behind for
        # the next attempt to start on.
        "$install" --no-defaults --user="$(id -un)" --datadir="$dir/data" --tmpdir="$dir/tmp" \
            --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve --force \
            >"$dir/install.log" 2>&1 \
            || { cat "$dir/install.log" >&2; rm -rf "$dir/data"; return 1; }
    fi
    "$server" --no-defaults --user="$(id -un)" --datadir="$dir/data" --tmpdir="$dir/tmp" \
        --socket="$(cat "$dir/sockdir")/s" --port="$port" --bind-address=127.0.0.1 \
        --pid-file="$dir/server.pid" --log-error="$dir/error.log" --skip-name-resolve \
        --innodb-buffer-pool-size=256M --innodb-log-file-size=64M \
        --max-allowed-packet=64M --character-set-server=utf8mb4 \
        --collation-server=utf8mb4_general_ci "${extra[@]}" >/dev/null 2>&1 &
    spid=$!
    for _ in $(seq 1 300); do
        mariadb_client "$dir" -e "select 1" >/dev/null 2>&1 && break
        kill -0 $spid 2>/dev/null || break
        sleep 0.1
    done
    if ! kill -0 $spid 2>/dev/null || ! mariadb_client "$dir" -e "select 1" >/dev/null 2>&1; then
        kill $spid 2>/dev/null || true
        wait $spid 2>/dev/null || true
        return 1
    fi
    echo $spid >"$dir/pid"
    mariadb_client "$dir" -e "
        CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '';
        GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;
        CREATE USER IF NOT EXISTS 'root'@'%' IDENTIFIED BY '';
        GRANT ALL PRIVILEGES ON *.* TO 'root'@'%' WITH GRANT OPTION;
        FLUSH PRIVILEGES;"
    echo "$port" >"$dir/port"
}

# mariadb_stop DIR: stops the server; the data stays.
mariadb_stop() {
    local dir=$1 pid
    if [ -f "$dir/pid" ]; then
        pid=$(cat "$dir/pid")
        if kill "$pid" 2>/dev/null; then
            for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
            kill -9 "$pid" 2>/dev/null || true
        fi
        rm -f "$dir/pid"
    fi
}
