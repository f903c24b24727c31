#!/usr/bin/env bash
# Installs the Debian packages QORA needs to build and run (with --tests: and to test), only
# those that are missing.
set -euo pipefail

packages=(g++ cmake ninja-build qt6-base-dev qt6-svg-dev libgtest-dev libgmock-dev libbenchmark-dev libreadstat-dev
  libgmp-dev pkg-config
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc libsqlite3-dev libpq-dev unixodbc-dev)
# The Debian package and the checks of the desktop files.
packages+=(dpkg-dev file desktop-file-utils appstream)
# The database tests start a PostgreSQL server of their own; the program itself needs none, so
# only the test command installs it (on a desktop the package would start a server of its own).
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(postgresql)
  # The export tests open the OpenDocument files they write, which are zip archives.
  packages+=(unzip)
fi
if [[ "${QORA_SETUP_EXTRA:-}" != "" ]]; then
  read -r -a extra <<<"$QORA_SETUP_EXTRA"
  packages+=("${extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} > 0)); then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
