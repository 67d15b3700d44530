#!/bin/sh
# Builds the Debian packages, checks them with lintian (no error or warning may be left),
# installs them with apt-get, converts the sample diskette with the
# installed program, builds examples/ against the installed library and lists the sample diskette
# with it, removes the packages and checks that nothing of them is left. Needs root (CI runs as
# root) or sudo; changes the machine's installed packages.
#   tools/check_package.sh
set -eu
cd "$(dirname "$0")/.."
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

cmake --workflow --preset package
deb=$(ls build/package/tarvexin_*.deb)
dev=$(ls build/package/tarvexin-dev_*.deb)
for package in "$deb" "$dev"; do
  echo "package: $package"
  dpkg-deb --info "$package"
  dpkg-deb --contents "$package"
done
# Debian's policy as lintian knows it; the informational tags are shown, not counted.
lintian --pedantic --display-info --fail-on error,warning "$deb" "$dev"
# Both packages carry the copyright file in the machine-readable format and the changelog, whose
# top entry is the packages' version.
for package in tarvexin tarvexin-dev; do
  for file in copyright changelog.gz; do
    dpkg-deb --contents "build/package/${package}_"*.deb | grep -q " ./usr/share/doc/$package/$file\$" ||
      { echo "check_package.sh: $package holds no /usr/share/doc/$package/$file" >&2; exit 1; }
  done
done
[ "$(dpkg-parsechangelog -l dist/changelog -S Version)" = "$(dpkg-deb --field "$deb" Version)" ] ||
  { echo "check_package.sh: the top entry of dist/changelog is not the packages' version" >&2; exit 1; }

DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "./$deb" "./$dev"
installed="$(dpkg-query -L tarvexin) $(dpkg-query -L tarvexin-dev)"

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
# The installed program finds the installed Japanese catalog (the build tree's locales).
LOCPATH="$PWD/build/test-locales" LANG=ja_JP.UTF-8 /usr/bin/tarvexin --bogus 2>&1 | grep -q "不明なオプションです : --bogus" ||
  { echo "check_package.sh: the installed program does not speak Japanese in ja_JP.UTF-8" >&2; exit 1; }
for file in /usr/bin/tarvexin /usr/share/man/man1/tarvexin.1.gz /usr/share/bash-completion/completions/tarvexin \
  /usr/share/doc/tarvexin/README.md /usr/share/doc/tarvexin/copyright /usr/share/doc/tarvexin/CHANGELOG.md \
  /usr/share/doc/tarvexin/changelog.gz /usr/share/doc/tarvexin-dev/copyright /usr/share/locale/ja/LC_MESSAGES/tarvexin.mo \
  /usr/share/zsh/vendor-completions/_tarvexin \
  /usr/include/tarvexin/tarvexin.h /usr/include/tarvexin/result.h; do
  test -f "$file" || { echo "check_package.sh: $file is not installed" >&2; exit 1; }
done

# A program of its own on the installed library, found by find_package(tarvexin).
cmake -S examples -B "$work/examples" >/dev/null
cmake --build "$work/examples" >/dev/null
listed=$("$work/examples/list_data_sets" "$work/sample.imd")
echo "$listed"
echo "$listed" | grep -q "^JEFTEXT      30 records of    80 bytes, 12 of 12 sectors good" ||
  { echo "check_package.sh: examples/list_data_sets does not list the sample diskette" >&2; exit 1; }

DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq tarvexin tarvexin-dev
left=""
for path in $installed; do
  [ -f "$path" ] || [ -L "$path" ] && left="$left $path"
done
for folder in /usr/share/doc/tarvexin /usr/share/doc/tarvexin-dev; do
  if [ -d "$folder" ]; then left="$left $folder"; fi
done
for package in tarvexin tarvexin-dev; do
  status=$(dpkg-query -W -f='${db:Status-Status}' $package 2>/dev/null || echo not-installed)
  [ "$status" = "not-installed" ] || left="$left ($package dpkg status: $status)"
done
if [ -n "$left" ]; then
  echo "check_package.sh: left behind after removal:$left" >&2
  exit 1
fi
echo "the packages install, convert and list the sample diskette, and remove cleanly"
