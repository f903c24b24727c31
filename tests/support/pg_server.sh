#!/usr/bin/env bash
# A private PostgreSQL server for the tests and benchmarks: a cluster of its own in a
# temporary folder, listening on a free port of 127.0.0.1 only, with a random password.
#
#   pg_server.sh start STATE   starts it and writes STATE/connection (key=value lines)
#   pg_server.sh stop STATE    stops it and removes its folder and STATE
#
# PostgreSQL refuses to run as root: as root the server runs as the unprivileged user
# "postgres" that the Debian package creates (or one made here when it is missing).
set -euo pipefail

action=${1:?start or stop}
state=${2:?state folder}
state=$(mkdir -p "$state" && cd "$state" && pwd)

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [[ -z "$bindir" || ! -x "$bindir/initdb" ]]; then
  echo "PostgreSQL is not installed (Debian package postgresql)." >&2
  exit 1
fi

server_user=""
if [[ $(id -u) -eq 0 ]]; then
  server_user=postgres
  if ! id -u "$server_user" >/dev/null 2>&1; then
    server_user=qora-postgres
    id -u "$server_user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$server_user"
  fi
fi

as_server() {
  if [[ -n "$server_user" ]]; then
    runuser -u "$server_user" -- "$@"
  else
    "$@"
  fi
}

stop_server() {
  if [[ -f "$state/folder" ]]; then
    local folder
    folder=$(cat "$state/folder")
    if [[ -d "$folder/data" ]]; then
      as_server "$bindir/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf -- "$folder"
  fi
  rm -rf -- "$state"
}

start_server() {
  # A server left behind by an interrupted run goes first.
  stop_server
  mkdir -p "$state"
  local folder
  folder=$(mktemp -d "${TMPDIR:-/tmp}/qora-postgresql.XXXXXX")
  echo "$folder" >"$state/folder"
  local password
  password=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  printf '%s\n' "$password" >"$folder/password"
  chmod 600 "$folder/password"
  if [[ -n "$server_user" ]]; then chown -R "$server_user" "$folder"; fi

  as_server "$bindir/initdb" -D "$folder/data" -U qora --pwfile="$folder/password" --auth-local=trust \
    --auth-host=scram-sha-256 -E UTF8 --no-locale --no-sync >"$folder/initdb.log" 2>&1 || {
    cat "$folder/initdb.log" >&2
    return 1
  }
  rm -f "$folder/password"

  local port started=""
  for _ in $(seq 1 30); do
    port=$((20000 + RANDOM % 40000))
    # Something answers there already: try another.
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then continue; fi
    if as_server "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 60 \
      -o "-p $port -k $folder -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off" \
      start >/dev/null 2>&1; then
      started=yes
      break
    fi
  done
  if [[ -z "$started" ]]; then
    echo "The PostgreSQL server did not start:" >&2
    cat "$folder/server.log" >&2 || true
    return 1
  fi
  as_server "$bindir/createdb" -h "$folder" -p "$port" -U qora qora_test

  umask 077
  cat >"$state/connection" <<EOF
host=127.0.0.1
port=$port
database=qora_test
user=qora
password=$password
EOF
  echo "PostgreSQL $("$bindir/postgres" --version | awk '{print $3}') on 127.0.0.1:$port"
}

case "$action" in
  start) start_server ;;
  stop) stop_server ;;
  *)
    echo "usage: $0 start|stop STATE" >&2
    exit 2
    ;;
esac
