#!/bin/sh
# Builds the Debian package, installs it with apt-get, converts the sample diskette with the
# installed program, removes the package and checks that nothing of it is left. Needs root (CI
# runs as root) or sudo; changes the machine's installed packages.
#   tools/check_package.sh
set -eu
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

cmake --workflow --preset package
deb=$(ls build/package/tarvexin_*.deb)
echo "package: $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "./$deb"
installed=$(dpkg-query -L tarvexin)

# One version: the package's, the program's and the manual page's.
version=$(dpkg-deb --field "$deb" Version)
[ "$(/usr/bin/tarvexin --version)" = "tarvexin $version" ] || { echo "check_package.sh: --version is not $version" >&2; exit 1; }
zcat /usr/share/man/man1/tarvexin.1.gz | head -n 1 | grep -q "tarvexin $version" ||
  { echo "check_package.sh: the manual page does not name $version" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
build/tools/write_sample_image imd sample 256 "$work/sample.imd"
TARVEXIN_A="$work/sample.imd" TARVEXIN_B="$work/out" TARVEXIN_CONSOLE=utf8 /usr/bin/tarvexin a:jef* b: /KC=JEF
test -s "$work/out/JEFTEXT"
for file in /usr/bin/tarvexin /usr/share/man/man1/tarvexin.1.gz /usr/share/bash-completion/completions/tarvexin \
  /usr/share/doc/tarvexin/README.md /usr/share/doc/tarvexin/LICENSE /usr/share/doc/tarvexin/CHANGELOG.md; do
  test -f "$file" || { echo "check_package.sh: $file is not installed" >&2; exit 1; }
done

DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq tarvexin
left=""
for path in $installed; do
  [ -f "$path" ] || [ -L "$path" ] && left="$left $path"
done
[ -d /usr/share/doc/tarvexin ] && left="$left /usr/share/doc/tarvexin"
status=$(dpkg-query -W -f='${db:Status-Status}' tarvexin 2>/dev/null || echo not-installed)
[ "$status" = "not-installed" ] || left="$left (dpkg status: $status)"
if [ -n "$left" ]; then
  echo "check_package.sh: left behind after removal:$left" >&2
  exit 1
fi
echo "the package installs, converts the sample diskette and removes cleanly"
