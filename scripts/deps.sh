#!/usr/bin/env bash
# Installs the Debian packages the build and tests need, and any PACKAGES a tool of its own
# needs, only those missing.
#   scripts/deps.sh [PACKAGES...]
set -euo pipefail
packages=(g++ cmake make pkg-config libsimdjson-dev libncurses-dev libutf8proc-dev libfmt-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev libmimalloc-dev python3 tmux
          man-db dpkg-dev "$@")
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
echo "Installing: ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get update -qq >&2
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
