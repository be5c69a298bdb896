#!/usr/bin/env bash
# Runs a validator of the installed metadata, or skips (exit 77) where it is not installed.
# Usage: validate.sh PROGRAM [ARGUMENT...]
set -euo pipefail
if ! command -v "$1" >/dev/null 2>&1; then
    echo "$1 is not installed: skipped (scripts/install-deps installs it)"
    exit 77
fi
exec "$@"
