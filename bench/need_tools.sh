# shellcheck shell=bash
# Sourced by the bench scripts: installs the Debian packages of the tools that are missing.
#   need_tools jq=jq /usr/bin/time=time python3=python3
need_tools() {
  local missing=() pair tool
  for pair in "$@"; do
    tool="${pair%%=*}"
    if [[ "$tool" == /* ]]; then [ -x "$tool" ] && continue; else command -v "$tool" >/dev/null && continue; fi
    missing+=("${pair#*=}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}" >&2
  "${sudo_cmd[@]}" apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}
