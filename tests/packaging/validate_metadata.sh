#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Usage: validate_metadata.sh <packaging folder> <project version>
set -euo pipefail
packaging=$1 version=$2
entry="$packaging/com.veltroa.app.desktop"
metainfo="$packaging/com.veltroa.app.metainfo.xml"
status=0
check() {
    if ! eval "$2"; then
        echo "FAILED: $1"
        status=1
    fi
}
check "desktop-file-validate accepts the entry" 'desktop-file-validate "$entry"'
check "appstreamcli accepts the metadata without warnings" 'appstreamcli validate --no-net --pedantic "$metainfo"'
field() { sed -n "s/^$1=//p" "$entry"; }
check "the entry is in Office and Finance" '[ "$(field Categories)" = "Office;Finance;" ]'
check "the entry names the installed icon" '[ "$(field Icon)" = com.veltroa.app ] && [ -f "$packaging/icons/com.veltroa.app.svg" ]'
# Qt names the X11 window class after the application name (src/app/desktop_identity.cpp).
check "the entry's window class is the application's" '[ "$(field StartupWMClass)" = Veltroa ]'
check "the metadata launches this entry" 'grep -q "<launchable type=\"desktop-id\">com.veltroa.app.desktop</launchable>" "$metainfo"'
check "the newest release is version $version" \
    '[ "$(grep -o "<release version=\"[^\"]*\"" "$metainfo" | head -1)" = "<release version=\"$version\"" ]'
check "the metadata has a content rating and screenshots" \
    'grep -q "<content_rating type=\"oars-1.1\"" "$metainfo" && grep -q "<screenshot type=\"default\">" "$metainfo"'
changelog="$packaging/debian/changelog"
check "the changelog's newest entry is version $version, dated as the release" \
    '[ "$(dpkg-parsechangelog -l "$changelog" -S Version)" = "$version" ] &&
     [ "$(date -u -d "$(dpkg-parsechangelog -l "$changelog" -S Date)" +%F)" = "$(grep -o "<release version=\"$version\" date=\"[^\"]*\"" "$metainfo" | sed "s/.*date=\"//; s/\"//")" ]'
check "the copyright file is machine-readable and names the licence of every file" \
    'head -1 "$packaging/debian/copyright" | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" &&
     grep -qx "Files: \*" "$packaging/debian/copyright" && grep -qx "License: Apache-2.0" "$packaging/debian/copyright"'
exit "$status"
