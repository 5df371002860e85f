#!/usr/bin/env bash
# Installs the build in $1 into a staging folder, checks that the programs, the desktop entry,
# the icon and the metainfo are where a desktop looks for them, runs the validators on them and
# starts the installed program.
set -euo pipefail
build=$1
stage=$(mktemp -d "${TMPDIR:-/tmp}/quillo-install-XXXXXX")
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/usr" >/dev/null

id=com.quillo.Helper
files=(
    bin/quillo-helper
    bin/quillo-fetch
    share/applications/$id.desktop
    share/icons/hicolor/scalable/apps/$id.svg
    share/icons/hicolor/48x48/apps/$id.png
    share/icons/hicolor/256x256/apps/$id.png
    share/metainfo/$id.metainfo.xml
)
for file in "${files[@]}"; do
    if [ ! -s "$stage/usr/$file" ]; then
        echo "not installed: $file" >&2
        exit 1
    fi
done
desktop-file-validate "$stage/usr/share/applications/$id.desktop"
appstreamcli validate --no-net "$stage/usr/share/metainfo/$id.metainfo.xml"
# The installed program runs on its own: the skin is packed into it.
"$stage/usr/bin/quillo-helper" --help >/dev/null
echo "install: ${#files[@]} files in place, validators clean"
