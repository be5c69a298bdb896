#!/usr/bin/env bash
# A manual page names every option of its programs' --help and no other. Options quoted with
# another command ("strizh-cli --list-adapters" in the window's page, "cmake --install") are
# that command's, in the page and in --help alike.
# Usage: man-options.sh PAGE PROGRAM...
set -euo pipefail
source "$(dirname "$0")/help-options.sh"
page=$1
shift

others="cmake|udevadm control"
for command in strizh strizh-cli strizh-demo; do
    mine=false
    for program in "$@"; do [ "$(basename "$program")" = "$command" ] && mine=true; done
    $mine || others="$others|$command"
done
without_others() { LC_ALL=C sed -E "s/(^|[ \"(])($others)( +--?[a-z][a-z0-9-]*)+//g"; }

from_help=$(for program in "$@"; do "$program" --help | without_others | options_in_text; done | LC_ALL=C sort -u)
# The page's text without roff: "\-" is a minus, "\fB" and the like change the font, and lines
# beginning with ".\"" are comments.
from_page=$(LC_ALL=C sed -E '/^\.\\"/d; s/\\-/-/g; s/\\f[BIRP]//g; s/^\.[A-Z]+ ?//' "$page" | without_others |
    options_in_text)

status=0
if [ -z "$from_help" ]; then
    echo "no options found in --help of $*" >&2
    exit 1
fi
missing=$(LC_ALL=C comm -23 <(echo "$from_help") <(echo "$from_page"))
stale=$(LC_ALL=C comm -13 <(echo "$from_help") <(echo "$from_page"))
if [ -n "$missing" ]; then
    echo "options of --help missing from $page:" $missing >&2
    status=1
fi
if [ -n "$stale" ]; then
    echo "options in $page that --help does not know:" $stale >&2
    status=1
fi
[ $status -eq 0 ] && echo "$(echo "$from_help" | wc -l) options, the same in --help and $page"
exit $status
