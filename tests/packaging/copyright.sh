#!/usr/bin/env bash
# The package's copyright file is in Debian's machine-readable form (DEP-5, copyright-format 1.0):
# a header paragraph with Format, Files paragraphs with Copyright and License, the first of them
# for "*", the text of every license named, and no field the format does not know.
# Usage: copyright.sh COPYRIGHT-FILE
set -euo pipefail
LC_ALL=C awk '
    function fail(text) { print FILENAME ": " text > "/dev/stderr"; failed = 1 }
    # Closes the paragraph read so far.
    function close_paragraph() {
        if (!fields) return
        paragraphs++
        if (paragraphs == 1) {
            if (!("Format" in field)) fail("the first paragraph has no Format field")
            else if (field["Format"] != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
                fail("Format is not copyright-format 1.0: " field["Format"])
            if ("Files" in field) fail("the header paragraph has a Files field")
        } else if ("Files" in field) {
            files++
            if (files == 1 && field["Files"] != "*") fail("the first Files paragraph is not for \"*\"")
            if (!("Copyright" in field)) fail("Files: " field["Files"] " has no Copyright")
            if (!("License" in field)) fail("Files: " field["Files"] " has no License")
            else if (has_text) texts[field["License"]] = 1
            else used[field["License"]] = 1
        } else if ("License" in field) {
            if (!has_text) fail("License: " field["License"] " has no text")
            texts[field["License"]] = 1
        } else {
            fail("paragraph " paragraphs " is neither Files nor License")
        }
        delete field
        fields = 0
        has_text = 0
    }
    /^[ \t]*$/ { close_paragraph(); last = ""; next }
    /^[ \t]/ {
        if (last == "") fail("line " NR " continues no field")
        if (last == "License") has_text = 1
        next
    }
    {
        colon = index($0, ":")
        if (!colon) { fail("line " NR " is no field: " $0); next }
        name = substr($0, 1, colon - 1)
        value = substr($0, colon + 1)
        sub(/^[ \t]+/, "", value)
        sub(/[ \t]+$/, "", value)
        if (name !~ /^(Format|Upstream-Name|Upstream-Contact|Source|Disclaimer|Comment|License|Copyright|Files)$/)
            fail("unknown field " name)
        if (name in field) fail("field " name " twice in one paragraph")
        field[name] = value
        fields++
        last = name
    }
    END {
        close_paragraph()
        if (!files) fail("no Files paragraph")
        for (license in used) if (!(license in texts)) fail("the license " license " has no text")
        exit failed
    }' "$1"
echo "$1: machine-readable, every license with its text"
