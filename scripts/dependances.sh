#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the demo need,
# when some are missing. Run as root (or with sudo available).
set -euo pipefail

paquets=(
  g++ cmake ninja-build pkgconf
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev fonts-dejavu-core fonts-dejavu-extra
  libsqlite3-dev sqlite3
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libxml2-utils libxml2-dev time libxxhash-dev
  clang-format python3
  dpkg-dev file systemd
  # The controller's figures (prometheus-cpp, core and HTTP endpoint) and the
  # monitoring server its end-to-end test scrapes them with.
  prometheus-cpp-dev prometheus
  # The package: manual pages (help2man, with the French locale's sources),
  # lintian, hardening-check (devscripts); under a real systemd: a Debian root
  # file system (mmdebstrap) booted in a container (systemd-container).
  help2man locales lintian devscripts mmdebstrap systemd-container iproute2 util-linux
)

manquants=()
for p in "${paquets[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || manquants+=("$p")
done

if [ ${#manquants[@]} -gt 0 ]; then
  echo "Installation des paquets manquants : ${manquants[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${manquants[@]}"
fi
