#!/usr/bin/env bash
# Runs a program with the given standard input and checks that it ends with
# status 0, writes nothing to standard error, and writes exactly the expected
# transcript to standard output.
#   check_transcript.sh PROGRAM INPUT_FILE EXPECTED_FILE
set -euo pipefail
program=$1 input=$2 expected=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
"$program" <"$input" >"$work/stdout" 2>"$work/stderr" || status=$?
if [[ $status -ne 0 ]]; then
    echo "exit status $status, expected 0" >&2
    exit 1
fi
if [[ -s $work/stderr ]]; then
    echo "unexpected standard error:" >&2
    cat "$work/stderr" >&2
    exit 1
fi
diff -u "$expected" "$work/stdout"
