#!/usr/bin/env bash
# Starts or stops the tests' MariaDB server on 127.0.0.1.
# Usage: mariadb_fixture.sh start <state folder> [settings-file tool]
#        mariadb_fixture.sh stop <state folder>
#
# "start" installs a fresh data folder under /tmp, runs mariadbd as root
# (--user=root) on a free loopback port, creates the database "tessarin" with
# its own account, loads sql/ and writes <state>/mariadb.env (MARIADB_HOST,
# MARIADB_PORT, MARIADB_SOCKET, MARIADB_DATABASE, MARIADB_USER,
# MARIADB_PASSWORD, MARIADB_LKC, and the updater's MARIADB_VERSIONS_DATABASE,
# MARIADB_VERSIONS_USER, MARIADB_VERSIONS_PASSWORD) for the tests to read.
# With the settings-file tool given, MARIADB_LKC names a "tessarin.lkc" that
# points at the server.
# A server left behind by an interrupted run is stopped first.
set -euo pipefail
action=$1
state_root=$2
lkc_tool=${3:-}
state=$state_root/mariadb
env_file=$state_root/mariadb.env
here=$(cd "$(dirname "$0")" && pwd)
sql_dir=$(cd "$here/../../sql" && pwd)

admin() { mariadb-admin --no-defaults --protocol=socket --socket="$1" -uroot "${@:2}"; }

stop_server() {
  if [ -f "$state/pid" ]; then
    local pid socket
    pid=$(cat "$state/pid")
    socket=$(cat "$state/socket" 2>/dev/null || true)
    if kill -0 "$pid" 2>/dev/null; then
      [ -n "$socket" ] && admin "$socket" shutdown 2>/dev/null || kill "$pid" 2>/dev/null || true
      for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null || true
    fi
  fi
  if [ -f "$state/data" ]; then
    local data
    data=$(cat "$state/data")
    case "$data" in /tmp/tessarin-mariadb.*) rm -rf "$data" ;; esac
  fi
  rm -rf "$state" "$env_file"
}

free_port() {
  /usr/bin/python3 -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

start_server() {
  stop_server
  mkdir -p "$state"
  chmod 700 "$state"
  local data socket password port pid=""
  data=$(mktemp -d /tmp/tessarin-mariadb.XXXXXX)
  echo "$data" >"$state/data"
  socket=$data/mysqld.sock
  echo "$socket" >"$state/socket"
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')

  if ! mariadb-install-db --no-defaults --user=root --datadir="$data/db" \
    --auth-root-authentication-method=socket --skip-test-db >"$state/install.log" 2>&1; then
    cat "$state/install.log"
    exit 1
  fi

  # A port can be taken between choosing and binding it: try a few.
  for _ in 1 2 3 4 5; do
    port=$(free_port)
    setsid mariadbd --no-defaults --user=root --datadir="$data/db" --socket="$socket" \
      --port="$port" --bind-address=127.0.0.1 --skip-name-resolve \
      --pid-file="$data/mariadbd.pid" --log-error="$state/error.log" \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci \
      --innodb-buffer-pool-size=64M --innodb-log-file-size=16M \
      --innodb-flush-log-at-trx-commit=2 --skip-log-bin --max-connections=300 \
      </dev/null >/dev/null 2>&1 &
    pid=$!
    echo "$pid" >"$state/pid"
    for _ in $(seq 1 300); do
      admin "$socket" ping >/dev/null 2>&1 && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && admin "$socket" ping >/dev/null 2>&1 && break
    kill "$pid" 2>/dev/null || true
    pid=""
  done
  if [ -z "$pid" ]; then
    cat "$state/error.log" 2>/dev/null || true
    stop_server
    exit 1
  fi

  local root=(mariadb --no-defaults --protocol=socket --socket="$socket" -uroot)
  "${root[@]}" <<SQL
CREATE DATABASE tessarin CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE USER 'tessarin'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON tessarin.* TO 'tessarin'@'127.0.0.1';
SQL
  for file in schema.sql procedures.sql seed.sql; do
    "${root[@]}" tessarin <"$sql_dir/$file"
  done

  # The updater reads the published versions with an account that may do
  # nothing else. Its tests publish and withdraw versions in a database of
  # their own, so that the versions other tests publish do not count there.
  local versions_password
  versions_password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  "${root[@]}" <<SQL
CREATE DATABASE tessarin_versions CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;
CREATE TABLE tessarin_versions.TQ_versions LIKE tessarin.TQ_versions;
CREATE USER 'tessarin_updater'@'127.0.0.1' IDENTIFIED BY '$versions_password';
GRANT SELECT ON tessarin_versions.TQ_versions TO 'tessarin_updater'@'127.0.0.1';
GRANT ALL PRIVILEGES ON tessarin_versions.* TO 'tessarin'@'127.0.0.1';
SQL

  local lkc=""
  if [ -n "$lkc_tool" ]; then
    lkc=$state/tessarin.lkc
    "$lkc_tool" "$lkc" \
      SQL_Provider string MySQL \
      SQL_Server string 127.0.0.1 \
      SQL_Port uint16 "$port" \
      SQL_UserName string tessarin \
      SQL_Password string "$password" \
      SQL_Database string tessarin
  fi

  cat >"$env_file" <<ENV
MARIADB_HOST=127.0.0.1
MARIADB_PORT=$port
MARIADB_SOCKET=$socket
MARIADB_DATABASE=tessarin
MARIADB_USER=tessarin
MARIADB_PASSWORD=$password
MARIADB_LKC=$lkc
MARIADB_VERSIONS_DATABASE=tessarin_versions
MARIADB_VERSIONS_USER=tessarin_updater
MARIADB_VERSIONS_PASSWORD=$versions_password
ENV
  chmod 600 "$env_file"
}

case "$action" in
start) start_server ;;
stop) stop_server ;;
*)
  echo "usage: $0 start|stop <state folder> [settings-file tool]" >&2
  exit 2
  ;;
esac
