#!/usr/bin/env bash
# A program whose transcript cannot be written must not report success: with
# standard output closed, and with it on a full disk, it must end with a
# non-zero status and explain itself in one line on standard error.
#   check_unwritable_output.sh PROGRAM
set -euo pipefail
program=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
expect_failure() {
    local name=$1 status=$2
    local lines
    lines=$(wc -l <"$work/stderr")
    if [[ $status -eq 0 ]]; then
        echo "FAIL $name: exit status 0" >&2
        failures=$((failures + 1))
    elif [[ $lines -ne 1 ]]; then
        echo "FAIL $name: $lines lines on standard error, expected 1:" >&2
        cat "$work/stderr" >&2
        failures=$((failures + 1))
    else
        echo "ok   $name: status $status, $(cat "$work/stderr")"
    fi
}

status=0
printf '1 2 3 4\n' | "$program" >&- 2>"$work/stderr" || status=$?
expect_failure closed-output "$status"

if [[ -w /dev/full ]]; then
    status=0
    printf '1 2 3 4\n' | "$program" >/dev/full 2>"$work/stderr" || status=$?
    expect_failure full-disk "$status"
fi

[[ $failures -eq 0 ]]
