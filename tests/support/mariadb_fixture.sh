#!/usr/bin/env bash
# Starts or stops the tests' MariaDB server on 127.0.0.1.
# Usage: mariadb_fixture.sh start <state folder> [settings-file tool]
#        mariadb_fixture.sh stop <state folder>
#
# "start" installs a fresh data folder under /tmp, runs mariadbd as root
# (--user=root) on a free loopback port, creates the database "tessarin" with
# its own account, loads sql/ and writes <state>/mariadb.env (MARIADB_HOST,
# MARIADB_PORT, MARIADB_SOCKET, MARIADB_DATABASE, MARIADB_USER,
# MARIADB_PASSWORD, MARIADB_NODE_PORTS, MARIADB_LKC, and the updater's MARIADB_VERSIONS_DATABASE,
# MARIADB_VERSIONS_USER, MARIADB_VERSIONS_PASSWORD) for the tests to read.
# With the settings-file tool given, MARIADB_LKC names a "tessarin.lkc" that
# points at the server.
# A server left behind by an interrupted run is stopped first.
#
# With TESSARIN_MARIADB_NODES=3 in the environment (scripts/test galera),
# "start" runs a three-node Galera cluster instead: every node on 127.0.0.1
# with ports of its own, as the mysql account (rsync state transfer needs
# the data folders to be the server's), and each transaction seen by reads
# on every node (wsrep_sync_wait=1). MARIADB_PORT is then the first node,
# MARIADB_NODE_PORTS lists all of them, and the settings file points at the
# first node.
set -euo pipefail
action=$1
state_root=$2
lkc_tool=${3:-}
state=$state_root/mariadb
env_file=$state_root/mariadb.env
here=$(cd "$(dirname "$0")" && pwd)
sql_dir=$(cd "$here/../../sql" && pwd)

admin() { mariadb-admin --no-defaults --protocol=socket --socket="$1" -uroot "${@:2}"; }

# Stops one server: its pid and socket.
stop_one() {
  local pid=$1 socket=$2
  kill -0 "$pid" 2>/dev/null || return 0
  [ -n "$socket" ] && admin "$socket" shutdown 2>/dev/null || kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null || true
}

# <state>/pid and <state>/socket hold one line per server, the first node
# first; the others stop before it.
stop_server() {
  if [ -f "$state/pid" ]; then
    local pids sockets i
    mapfile -t pids <"$state/pid"
    mapfile -t sockets < <(cat "$state/socket" 2>/dev/null || true)
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
      stop_one "${pids[$i]}" "${sockets[$i]:-}"
    done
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

server_options=(
  --no-defaults --bind-address=127.0.0.1 --skip-name-resolve
  --character-set-server=utf8mb4 --collation-server=utf8mb4_unicode_ci
  --innodb-buffer-pool-size=64M --innodb-log-file-size=16M
  --innodb-flush-log-at-trx-commit=2 --max-connections=300
)

# Waits until the server answers on its socket, or its process ended.
wait_for_server() {
  local pid=$1 socket=$2 tries=${3:-300}
  for _ in $(seq 1 "$tries"); do
    admin "$socket" ping >/dev/null 2>&1 && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

start_single() {
  local data=$1 pid=""
  socket=$data/mysqld.sock
  echo "$socket" >"$state/socket"
  if ! mariadb-install-db --no-defaults --user=root --datadir="$data/db" \
    --auth-root-authentication-method=socket --skip-test-db >"$state/install.log" 2>&1; then
    cat "$state/install.log"
    exit 1
  fi

  # A port can be taken between choosing and binding it: try a few.
  for _ in 1 2 3 4 5; do
    port=$(free_port)
    setsid mariadbd "${server_options[@]}" --user=root --datadir="$data/db" --socket="$socket" \
      --port="$port" --pid-file="$data/mariadbd.pid" --log-error="$state/error.log" \
      --skip-log-bin </dev/null >/dev/null 2>&1 &
    pid=$!
    echo "$pid" >"$state/pid"
    wait_for_server "$pid" "$socket" && break
    kill "$pid" 2>/dev/null || true
    pid=""
  done
  if [ -z "$pid" ]; then
    cat "$state/error.log" 2>/dev/null || true
    stop_server
    exit 1
  fi
  node_ports=$port
}

# A Galera cluster of $1 nodes in folders under $2, each with its client,
# group, incremental-transfer and state-transfer ports. The first node makes
# the cluster; the others join it one by one and copy its state by rsync.
start_cluster() {
  local nodes=$1 data=$2 i
  local -a ports group ist sst pids sockets
  for ((i = 0; i < nodes; i++)); do
    ports[$i]=$(free_port)
    group[$i]=$(free_port)
    ist[$i]=$(free_port)
    sst[$i]=$(free_port)
  done
  local members
  members=$(printf '127.0.0.1:%s,' "${group[@]}")
  members=${members%,}
  # The nodes run as mysql: the folder must let them in.
  chmod 755 "$data"
  : >"$state/pid"
  : >"$state/socket"
  for ((i = 0; i < nodes; i++)); do
    local node=$data/node$i
    mkdir -p "$node"
    sockets[$i]=$node/mysqld.sock
    if ! mariadb-install-db --no-defaults --user=mysql --datadir="$node/db" \
      --auth-root-authentication-method=socket --skip-test-db >"$state/install$i.log" 2>&1; then
      cat "$state/install$i.log"
      exit 1
    fi
    chown -R mysql:mysql "$node"
    local first=()
    [ "$i" -eq 0 ] && first=(--wsrep-new-cluster)
    setsid mariadbd "${server_options[@]}" --user=mysql --datadir="$node/db" \
      --socket="${sockets[$i]}" --port="${ports[$i]}" --pid-file="$node/mariadbd.pid" \
      --log-error="$node/error.log" "${first[@]}" \
      --wsrep-on=ON --wsrep-provider=/usr/lib/galera/libgalera_smm.so \
      --wsrep-cluster-name=tessarin-test --wsrep-cluster-address="gcomm://$members" \
      --wsrep-node-name="node$i" --wsrep-node-address="127.0.0.1:${group[$i]}" \
      --wsrep-node-incoming-address="127.0.0.1:${ports[$i]}" \
      --wsrep-provider-options="base_port=${group[$i]};gmcast.listen_addr=tcp://127.0.0.1:${group[$i]};ist.recv_addr=127.0.0.1:${ist[$i]};gcache.size=64M" \
      --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:${sst[$i]}" \
      --wsrep-sync-wait=1 --binlog-format=ROW --default-storage-engine=InnoDB \
      --innodb-autoinc-lock-mode=2 --log-bin-trust-function-creators=1 \
      </dev/null >/dev/null 2>&1 &
    pids[$i]=$!
    echo "${pids[$i]}" >>"$state/pid"
    echo "${sockets[$i]}" >>"$state/socket"
    echo "$node" >>"$state/nodes"
    if ! wait_for_server "${pids[$i]}" "${sockets[$i]}" 1200 || ! wait_synced "${sockets[$i]}"; then
      echo "node $i did not join the cluster:"
      cat "$node/error.log" 2>/dev/null || true
      stop_server
      exit 1
    fi
  done
  socket=${sockets[0]}
  port=${ports[0]}
  node_ports=$(IFS=,; echo "${ports[*]}")
}

# Waits until the node has the whole state of the cluster.
wait_synced() {
  local state_comment
  for _ in $(seq 1 600); do
    state_comment=$(mariadb --no-defaults --protocol=socket --socket="$1" -uroot -N -B \
      -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2)
    [ "$state_comment" = Synced ] && return 0
    sleep 0.1
  done
  return 1
}

start_server() {
  stop_server
  mkdir -p "$state"
  chmod 700 "$state"
  local data password nodes=${TESSARIN_MARIADB_NODES:-1}
  data=$(mktemp -d /tmp/tessarin-mariadb.XXXXXX)
  echo "$data" >"$state/data"
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  if [ "$nodes" -gt 1 ]; then
    start_cluster "$nodes" "$data"
  else
    start_single "$data"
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
MARIADB_NODE_PORTS=$node_ports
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
