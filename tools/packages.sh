# shellcheck shell=bash
# Sourced by the set-up scripts: the Debian packages each needs, installed when run as root and
# named otherwise.

# The packages of the list that are not installed, one a line.
missing_packages() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# install_packages CALLER [--no-install-recommends] PACKAGE...
# Fails, having named them, when packages are missing and this is not root.
install_packages() {
  local caller=$1
  shift
  local options=()
  if [[ ${1-} == --no-install-recommends ]]; then
    options=("$1")
    shift
  fi
  local missing
  mapfile -t missing < <(missing_packages "$@")
  ((${#missing[@]})) || return 0
  if [[ $(id -u) != 0 ]]; then
    echo "$caller: please install: ${missing[*]}" >&2
    return 1
  fi
  if [[ -z ${packages_updated-} ]]; then
    apt-get update -qq
    packages_updated=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${options[@]}" "${missing[@]}" >/dev/null
}
