#!/usr/bin/env bash
# Formats manual pages as man shows them in each locale given (its own output device and
# encoding: ASCII in C, UTF-8 in a UTF-8 locale) and fails on any warning of groff or man. A
# locale the machine lacks (ru_RU.UTF-8 on a fresh system) is made for the test alone.
# Usage: man-render.sh LOCALE[,LOCALE...] PAGE...
set -euo pipefail
IFS=, read -r -a locales <<<"$1"
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for locale in "${locales[@]}"; do
    if [ -n "$(LC_ALL=$locale locale 2>&1 >/dev/null)" ]; then
        language=${locale%%.*}
        charset=${locale#*.}
        localedef -i "$language" -f "$charset" "$work/$locale" 2>/dev/null || true
        export LOCPATH=$work
        if [ -n "$(LC_ALL=$locale locale 2>&1 >/dev/null)" ]; then
            echo "the locale $locale is missing and localedef cannot make it (the locales package)" >&2
            exit 1
        fi
    fi
    for page in "$@"; do
        output=$(LC_ALL=$locale LANG=$locale LANGUAGE= MANWIDTH=80 man --warnings -l "$page" 2>"$work/warnings")
        if [ -s "$work/warnings" ] || [ -z "$output" ]; then
            echo "$page in $locale:" >&2
            cat "$work/warnings" >&2
            status=1
        fi
    done
    unset LOCPATH
done
exit $status
