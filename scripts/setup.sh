#!/usr/bin/env bash
# Installs every system and npm package the build and the tests need. Safe to run again.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake pkg-config ninja-build lld git ca-certificates
  nlohmann-json3-dev libasio-dev libcurl4-openssl-dev libcpp-httplib-dev libarchive-dev libssl-dev
  libfmt-dev libwebkit2gtk-4.1-dev libgtk-3-dev libx11-dev libayatana-appindicator3-dev libfontconfig-dev
  libbrotli-dev brotli libgtest-dev libgmock-dev libbenchmark-dev
  adb xvfb xauth dbus libglib2.0-bin webkit2gtk-driver chromium fonts-dejavu-core fonts-wqy-microhei
  python3 locales libarchive-tools zlib1g-dev
)
# The machines ship Node 20 with npm; Debian's own npm conflicts with that build.
command -v npm >/dev/null || packages+=(nodejs npm)

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

# One query for every package: a run on a machine that has them all costs a fraction of a second.
declare -A installed=()
while read -r name want ok state; do
  [[ "$want $ok $state" == "install ok installed" ]] && installed["$name"]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [[ -n "${installed[$p]:-}" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The option tests check that a comma locale changes no number they read or write.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf8'; then
  "${sudo_cmd[@]}" sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)$/\1/' /etc/locale.gen
  grep -qx 'de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo_cmd[@]}" locale-gen
fi

if [[ -f "$here/ui/package-lock.json" ]]; then
  stamp="$here/ui/node_modules/.lock-stamp"
  if [[ ! -f "$stamp" ]] || ! cmp -s "$here/ui/package-lock.json" "$stamp"; then
    (cd "$here/ui" && npm ci --no-audit --no-fund)
    cp "$here/ui/package-lock.json" "$stamp"
  fi
fi
