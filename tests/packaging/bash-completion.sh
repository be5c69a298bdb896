#!/usr/bin/env bash
# Drives the completion functions of strizh-cli, and of strizh and strizh-demo when they are given,
# as bash calls them (COMP_WORDS, COMP_CWORD, COMP_LINE, COMP_POINT, then COMPREPLY), in a bash
# without the bash-completion package.
# Usage: bash-completion.sh STRIZH-CLI COMPLETION-FILE [STRIZH STRIZH-DEMO WINDOW-COMPLETION-FILE]
set -uo pipefail
source "$(dirname "$0")/help-options.sh"
cli=$(realpath "$1")
source "$2"
if [ $# -ge 5 ]; then
    window=$(realpath "$3")
    demo=$(realpath "$4")
    source "$5"
fi

failures=0

# complete POINT WORD... : the words of the line as bash splits them, the cursor at POINT characters
# into the line (or at its end for "end"); prints the replies sorted, one a line.
complete_words() {
    local point=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_LINE=${COMP_LINE// = /=} # bash keeps "--chip=x" in one piece of the line
    if [ "$point" = end ]; then
        COMP_POINT=${#COMP_LINE}
    else
        COMP_POINT=$point
    fi
    COMPREPLY=()
    # The function registered for the program, as bash finds it.
    local function
    function=$(complete -p "${COMP_WORDS[0]}" | sed -E 's/.*-F ([^ ]+).*/\1/')
    "$function"
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect NAME "EXPECTED REPLIES" POINT WORD...
expect() {
    local name=$1 expected
    expected=$(printf '%s\n' $2 | LC_ALL=C sort)
    shift 2
    local got
    got=$(complete_words "$@")
    if [ "$got" != "$expected" ]; then
        echo "FAIL $name: for «${*:2}»" \
            "missing [$(LC_ALL=C comm -23 <(echo "$expected") <(echo "$got") | xargs)]," \
            "not expected [$(LC_ALL=C comm -13 <(echo "$expected") <(echo "$got") | xargs)]" >&2
        failures=$((failures + 1))
    fi
}

# Every option of --help is offered for "-", the long ones for "--".
all=$(help_options "$cli")
if [ -z "$all" ]; then
    echo "FAIL: no options in $cli --help" >&2
    exit 1
fi
expect "every option" "$all" end strizh-cli -
expect "every long option" "$(grep -- '^--' <<<"$all")" end strizh-cli --
expect "options where no value is due" "$all" end strizh-cli --erase ""

# Option prefixes, and the part of a word before the cursor.
expect "option prefix" "--verify-flash" end strizh-cli --erase --verify-f
expect "several options" "--read-config --read-eeprom --read-flash --read-lock --read-userpage" end strizh-cli --read
expect "cursor inside a word" "--erase --expect-signature" 14 strizh-cli --erase
expect "unknown prefix" "" end strizh-cli --nothing
expect "diagnose among the options" "--db --diagnose" end strizh-cli --d
expect "diagnose takes no value" "$all" end strizh-cli -c atmega16 --diagnose ""

# Chip names in both alphabets and any case, after a space or "=", one spelling each, and what was
# typed kept as typed (bash puts what the replies share in place of the typed word).
expect "Cyrillic chip" "ЛМ201 ЛМ202" end strizh-cli --chip ЛМ2
expect "Cyrillic chip in lower case" "лм201 лм202" end strizh-cli --chip лм2
expect "Latin chip" "lm101 lm102" end strizh-cli -c lm1
expect "chip in any case" "atmega16 atmega128" end strizh-cli --chip atmega1
expect "chip in the case typed" "atmega16 atmega8535 atmega128" end strizh-cli --chip atm
expect "chip as on the chip" "ATmega16 ATmega8535 ATmega128" end strizh-cli --chip AT
expect "chip after =" "Atmega8535" end strizh-cli --chip = Atmega85
expect "simulated chip after =" "ЛМ101 LM101 Atmega16 Atmega8535 Atmega128 ЛМ102 LM102 ЛМ201 LM201 ЛМ202 LM202" \
    end strizh-cli --simulate =
expect "chip in a word with =" "--chip=atmega16 --chip=atmega8535 --chip=atmega128" end strizh-cli --chip=atm
expect "clock as typed, the rest from the list" "62,5кГц" end strizh-cli --isp 62,5к
expect "memory as typed, the rest from the list" "EEprom" end strizh-cli --serial-in EE
expect "where the chip is" "board" end strizh-cli --erase --target b
expect "target after =" "--target=socket" end strizh-cli --target=s
expect "no value after --allow-clock-change" "--allow-clock-change" end strizh-cli --target socket --allow-c
expect "compare modes" "ranges whole" end strizh-cli --erase --verify-mode ""
expect "compare mode prefix" "--verify-mode=whole" end strizh-cli --verify-mode=w

# Whatever the prefix, no reply for a value loses a letter typed: each begins with the word.
for typed in a at atm AT ATM aTmEgA1 l lm LM Лм ЛМ1 лм20; do
    while IFS= read -r reply; do
        if [ -n "$reply" ] && [[ $reply != "$typed"* ]]; then
            echo "FAIL: «$reply» does not keep the typed «$typed»" >&2
            failures=$((failures + 1))
        fi
    done < <(complete_words end strizh-cli --chip "$typed")
    if [ -z "$(complete_words end strizh-cli --chip "$typed")" ]; then
        echo "FAIL: no chip for «$typed»" >&2
        failures=$((failures + 1))
    fi
done
expect "--simulate takes no next word" \
    "--simulate --simulate-adapters --simulate-board-clock --simulate-config --simulate-erase-fails --simulate-faulty --simulate-latency --simulate-real-time --simulate-seed" \
    end strizh-cli --simulate --sim

# Clock values: the list text and the Latin short form.
expect "ISP clock" "62,5кГц 62.5k" end strizh-cli --isp 6
expect "CLK clock" "32кГц 32k" end strizh-cli --clk 3
expect "CLK has no 5 kHz" "" end strizh-cli --clk 5k
expect "ISP found by reading" "auto" end strizh-cli --isp a
expect "CLK found by reading" "auto" end strizh-cli --clk a
expect "serial memory" "eeprom" end strizh-cli --serial-in e

# Files by the kinds each option reads, and folders to go down into.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
touch fw.hex FW.HEX fw.Hex img.bin IMG.BIN data.eep a.srec b.S19 c.mot prog.elf PROG.ELF notes.txt line.csv
touch board.json
mkdir sub
touch sub/inner.hex sub/inner.txt
expect "Flash file" "fw.hex FW.HEX img.bin IMG.BIN a.srec b.S19 c.mot prog.elf PROG.ELF sub" end strizh-cli --write-flash ""
expect "EEPROM file" "fw.hex FW.HEX img.bin IMG.BIN data.eep a.srec b.S19 c.mot prog.elf PROG.ELF sub" \
    end strizh-cli --write-eeprom ""
expect "user page file" "data.eep" end strizh-cli -c ЛМ201 --verify-userpage d
expect "ELF only" "prog.elf PROG.ELF sub" end strizh-cli --program ""
expect "read output" "fw.hex FW.HEX img.bin IMG.BIN data.eep a.srec b.S19 c.mot sub" end strizh-cli --read-flash ""
expect "journal" "line.csv sub" end strizh-cli --journal ""
expect "job" "board.json sub" end strizh-cli --job ""
expect "job to save" "board.json sub" end strizh-cli --save-job ""
expect "file prefix" "fw.hex" end strizh-cli --verify-flash f
expect "file in a folder" "sub/inner.hex" end strizh-cli --write-flash sub/
expect "file after =" "fw.hex" end strizh-cli --write-flash = f
expect "optional file, then an option" "--verify-config --verify-eeprom --verify-flash --verify-lock --verify-mode --verify-userpage" \
    end strizh-cli --verify-flash --verify

# The script registers itself for strizh-cli.
if ! complete -p strizh-cli 2>/dev/null | grep -q -- '-F _strizh_cli'; then
    echo "FAIL: no completion registered for strizh-cli" >&2
    failures=$((failures + 1))
fi

# The window programs: each its own options, job files for --job, and the demo's values.
if [ -n "${window:-}" ]; then
    for program in "$window" "$demo"; do
        name=$(basename "$program")
        if ! complete -p "$name" 2>/dev/null | grep -q -- '-F _strizh_window'; then
            echo "FAIL: no completion registered for $name" >&2
            failures=$((failures + 1))
        fi
        # Without strizh-cli's options, which the help names ("strizh-cli --save-job").
        options=$("$program" --help | sed -E 's/strizh-cli( +--?[a-z][a-z0-9-]*)+//g' | options_in_text)
        expect "every option of $name" "$options" end "$name" -
        expect "options of $name after a job" "$options" end "$name" --job board.json ""
        expect "job of $name" "board.json sub" end "$name" --job ""
        expect "job of $name after =" "board.json" end "$name" --job = b
        expect "job of $name in a word with =" "--job=board.json" end "$name" --job=b
    done
    expect "the window has no chips" "" end strizh --chip ЛМ
    expect "demo options" "--simulate-board-clock --simulate-config --simulate-faulty --simulate-latency" \
        end strizh-demo --job board.json --sim
    expect "demo chip" "ЛМ201 ЛМ202" end strizh-demo --chip ЛМ2
    expect "faulty chips" "10" end strizh-demo --simulate-faulty 1
    expect "swap time" "--swap-time=1500" end strizh-demo --swap-time=1
    expect "adapters" "1 16" end strizh-demo --adapters 1
    expect "no list of identities" "" end strizh-demo --adapter ""
    expect "no value after a flag" "--no-adapter" end strizh-demo --empty-socket --no
fi

if [ $failures -gt 0 ]; then
    echo "$failures completion case(s) failed" >&2
    exit 1
fi
echo "completion: every case passed"
