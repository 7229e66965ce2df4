#!/usr/bin/env bash
# Starts or stops the tests' FTP server on 127.0.0.1.
# Usage: ftp_fixture.sh start|stop <state folder>
# "start" writes <state>/ftp.env (FTP_HOST, FTP_PORT, FTP_USER, FTP_PASSWORD,
# FTP_ROOT, FTP_LOG) for the tests to read.
set -euo pipefail
action=$1
state=$2/ftp
here=$(cd "$(dirname "$0")" && pwd)

case "$action" in
start)
  [ -f "$state/pid" ] && kill "$(cat "$state/pid")" 2>/dev/null || true
  rm -rf "$state"
  mkdir -p "$state/root"
  password=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  /usr/bin/python3 "$here/ftp_server.py" --root "$state/root" --user tessarin \
    --password "$password" --log "$state/commands.log" --ready "$state/port" \
    >"$state/server.out" 2>&1 &
  echo $! >"$state/pid"
  for _ in $(seq 1 100); do
    [ -f "$state/port" ] && break
    sleep 0.1
  done
  [ -f "$state/port" ] || { cat "$state/server.out"; exit 1; }
  cat >"$state/../ftp.env" <<ENV
FTP_HOST=127.0.0.1
FTP_PORT=$(cat "$state/port")
FTP_USER=tessarin
FTP_PASSWORD=$password
FTP_ROOT=$state/root
FTP_LOG=$state/commands.log
ENV
  ;;
stop)
  if [ -f "$state/pid" ]; then
    kill "$(cat "$state/pid")" 2>/dev/null || true
    rm -f "$state/pid"
  fi
  ;;
esac
