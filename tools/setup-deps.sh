#!/usr/bin/env bash
# Checks the Debian packages and locales a goal needs and installs only what is missing.
#
#   tools/setup-deps.sh run    what building and running the viewer needs
#   tools/setup-deps.sh test   that, plus everything the tests use
#
# The check is one dpkg-query and one `locale -a`; when all is there nothing else runs.
# Installing uses apt-get as root and sudo otherwise; when neither can, it names the
# packages to install and fails.
set -euo pipefail

goal=${1:-test}

run_packages=(cmake g++ ninja-build make libncurses-dev libsqlite3-dev)
test_packages=(libgtest-dev libgmock-dev ncurses-term tmux locales python3 python3-dbf
               python3-dbfread gdal-bin mariadb-server mariadb-client postgresql pgdbf mandoc
               clang libclang-rt-14-dev man-db strace)
# Locales the tests switch between: a UTF-8 one for the terminal, one with "." as date separator.
test_locales=(en_US.UTF-8 de_DE.UTF-8)

case "$goal" in
  run) packages=("${run_packages[@]}"); locales=() ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}"); locales=("${test_locales[@]}") ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

if ! command -v dpkg-query >/dev/null; then
  echo "setup-deps: not a Debian system; make sure these are installed: ${packages[*]}" >&2
  exit 0
fi

# Packages dpkg does not know at all print nothing, so everything not reported installed is missing.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
missing_packages=()
for pkg in "${packages[@]}"; do
  grep -qxF "$pkg ii " <<<"$installed" || missing_packages+=("$pkg")
done

missing_locales=()
if [ ${#locales[@]} -gt 0 ]; then
  present=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' || true)
  for loc in "${locales[@]}"; do
    # locale -a spells en_US.UTF-8 as en_US.utf8.
    wanted=$(tr 'A-Z' 'a-z' <<<"${loc/UTF-8/utf8}")
    grep -qxF "$wanted" <<<"$present" || missing_locales+=("$loc")
  done
fi

[ ${#missing_packages[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "setup-deps: missing and no way to install them (not root, no sudo):" >&2
  [ ${#missing_packages[@]} -eq 0 ] || echo "  apt-get install ${missing_packages[*]}" >&2
  [ ${#missing_locales[@]} -eq 0 ] || echo "  locales to generate: ${missing_locales[*]}" >&2
  exit 1
fi

fail() {
  echo "setup-deps: could not install: $*" >&2
  exit 1
}

if [ ${#missing_packages[@]} -gt 0 ]; then
  echo "setup-deps: installing ${missing_packages[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q \
    || fail "${missing_packages[*]} (apt-get update failed)"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing_packages[@]}" \
    || fail "${missing_packages[*]}"
fi

if [ ${#missing_locales[@]} -gt 0 ]; then
  echo "setup-deps: generating locales ${missing_locales[*]}"
  for loc in "${missing_locales[@]}"; do
    "${as_root[@]}" sed -i "s/^# *\(${loc} UTF-8\)/\1/" /etc/locale.gen || fail "locale $loc"
    grep -q "^${loc} UTF-8" /etc/locale.gen \
      || echo "${loc} UTF-8" | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null \
      || fail "locale $loc"
  done
  "${as_root[@]}" locale-gen || fail "locales ${missing_locales[*]}"
fi
