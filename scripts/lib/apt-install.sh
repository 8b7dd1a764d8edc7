# Sourced by the project's scripts: installs Debian packages, and never removes one.
#
# apt resolves a conflict by removing what stands in the way, and reports that as success. A script
# that sets up a build must not take away what the user had, so every install is first simulated;
# if apt would remove anything, nothing is installed and the conflict is named.
#   apt_install_missing PACKAGE...   installs those of the packages that are not installed yet

apt_sudo=""
if [ "$(id -u)" -ne 0 ]; then apt_sudo="sudo"; fi

# Prints the packages of the arguments that are not installed.
apt_missing() {
  local package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || echo "$package"
  done
}

# The JACK development package named outright, so that apt never picks one of the two for a
# library that depends on "libjack-dev | libjack-jackd2-dev": JACK 1's conflicts with JACK 2's
# library and server. JACK 2 is Debian's default; a machine that already has JACK 1 keeps it.
apt_jack_dev_package() {
  if [ -n "$(apt_missing libjack0)" ] && [ -n "$(apt_missing libjack-dev)" ]; then
    echo libjack-jackd2-dev
  else
    echo libjack-dev
  fi
}

# Fails, naming every package apt would remove, if installing the arguments would remove one.
apt_refuse_removals() {
  local plan removals
  plan=$(LC_ALL=C apt-get -s install --no-install-recommends "$@" 2>&1) || {
    echo "$plan" >&2
    echo "apt cannot install: $*" >&2
    return 1
  }
  removals=$(awk '$1 == "Remv" {print $2}' <<<"$plan")
  if [ -n "$removals" ]; then
    {
      echo "Stopped: installing these packages would remove what is installed on this machine:"
      sed 's/^/  /' <<<"$removals"
      echo "Nothing was installed or removed. The packages asked for were: $*"
      echo "Install by hand the one that conflicts in a form that keeps them (for example"
      echo "libjack-dev in place of libjack-jackd2-dev, or the other way round), then run this again."
    } >&2
    return 1
  fi
}

apt_install_missing() {
  local missing
  mapfile -t missing < <(apt_missing "$@")
  if [ ${#missing[@]} -eq 0 ]; then return 0; fi
  echo "Installing: ${missing[*]}"
  $apt_sudo apt-get update -qq
  apt_refuse_removals "${missing[@]}"
  # --no-remove as a second guard: apt fails rather than removes, should the plan have changed.
  DEBIAN_FRONTEND=noninteractive $apt_sudo apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}"
}
