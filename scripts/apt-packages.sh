# Sourced by the install steps: installs those of the Debian packages given that are not installed
# yet (as root, or through sudo). --quiet first sends apt-get install's output to /dev/null.
install_missing_packages() {
  local quiet=""
  if [ "${1:-}" = "--quiet" ]; then quiet=1; shift; fi
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  $sudo apt-get update -qq
  if [ -n "$quiet" ]; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
