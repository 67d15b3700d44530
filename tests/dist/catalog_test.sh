#!/bin/bash
# Every message of the Linux command line (english("...") in the sources) has its Japanese in
# po/ja.po, with the same directives, and the catalog holds no message the sources no longer say.
#   catalog_test.sh PROJECT_SOURCE_DIR
set -eu
cd "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xgettext --language=C++ --keyword=english --from-code=UTF-8 -o "$work/messages.pot" driver/*.cpp platform/*.cpp
msgfmt --check -o /dev/null po/ja.po
msgcmp po/ja.po "$work/messages.pot"
msgcmp --use-untranslated "$work/messages.pot" po/ja.po
echo "po/ja.po holds every message and no other"
