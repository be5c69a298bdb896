#!/usr/bin/env bash
# The package's postinst and postrm reload the udev rules only where udev answers, and never fail:
# each runs with a stand-in udevadm on PATH that logs its calls and answers as told.
# Usage: maintainer-scripts.sh PACKAGING-FOLDER
set -uo pipefail
packaging=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A udevadm that writes each call to $work/calls; "ping" and "reload" say whether those succeed.
make_udevadm() {
    local ping=$1 reload=$2
    mkdir -p "$work/bin"
    cat >"$work/bin/udevadm" <<SCRIPT
#!/bin/sh
echo "\$*" >>"$work/calls"
case "\$*" in
    *--ping*) exit $ping ;;
    *--reload*) exit $reload ;;
esac
exit 0
SCRIPT
    chmod +x "$work/bin/udevadm"
}

# check NAME SCRIPT ARGUMENT "CALLS EXPECTED (patterns, one a line, or empty)"
check() {
    local name=$1 script=$2 argument=$3 expected=$4
    : >"$work/calls"
    if ! PATH="$work/bin" /bin/sh "$packaging/$script" "$argument" >"$work/out" 2>&1; then
        echo "FAIL $name: $script $argument failed: $(cat "$work/out")" >&2
        failures=$((failures + 1))
        return
    fi
    local got
    got=$(cut -d' ' -f1-3 <"$work/calls" | paste -sd'|' -)
    if [ "$got" != "$expected" ]; then
        echo "FAIL $name: $script $argument called udevadm [$got], expected [$expected]" >&2
        failures=$((failures + 1))
    fi
}

# Without udevadm (a container, a chroot): nothing to call, nothing fails.
mkdir -p "$work/bin"
check "no udevadm" postinst configure ""
check "no udevadm" postrm purge ""

if [ -S /run/udev/control ]; then
    echo "udev runs on this machine: the case of an absent udev is not tried"
else
    make_udevadm 1 0
    check "udev not running" postinst configure "control --ping"
    check "udev not running" postrm remove "control --ping"
fi

# Where udev's control socket is there, the scripts need not ping it.
ping="control --ping|"
[ -S /run/udev/control ] && ping=""
reload="${ping}control --reload-rules"
trigger="trigger --subsystem-match=usb --attr-match=idVendor=03eb"

make_udevadm 0 0
check "udev running" postinst configure "$reload|$trigger"
check "udev running, removed" postrm remove "$reload"
check "udev running, purged" postrm purge "$reload"
check "upgrade step" postrm upgrade ""

make_udevadm 0 1
check "reload fails" postinst configure "$reload|$trigger"
check "reload fails" postrm remove "$reload"

if [ $failures -gt 0 ]; then
    echo "$failures maintainer script case(s) failed" >&2
    exit 1
fi
echo "maintainer scripts: every case passed"
