#!/usr/bin/env bash
# The manual page of strizh-cli names every option of --help and no other.
# Usage: man-options.sh STRIZH-CLI PAGE
set -euo pipefail
source "$(dirname "$0")/help-options.sh"
cli=$1
page=$2

from_help=$(help_options "$cli")
# The page's text without roff: "\-" is a minus, "\fB" and the like change the font, and lines
# beginning with ".\"" are comments.
from_page=$(LC_ALL=C sed -E '/^\.\\"/d; s/\\-/-/g; s/\\f[BIRP]//g; s/^\.[A-Z]+ ?//' "$page" | options_in_text)

status=0
if [ -z "$from_help" ]; then
    echo "no options found in $cli --help" >&2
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
