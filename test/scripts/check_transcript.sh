#!/usr/bin/env bash
# Runs a command with the given standard input and checks that it ends with
# status 0, writes nothing to standard error, and writes exactly the expected
# transcript to standard output.
#   check_transcript.sh INPUT_FILE EXPECTED_FILE COMMAND [ARGUMENT...]
set -euo pipefail
input=$1 expected=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
"$@" <"$input" >"$work/stdout" 2>"$work/stderr" || status=$?
if [[ $status -ne 0 ]]; then
    echo "exit status $status, expected 0" >&2
    cat "$work/stderr" >&2
    exit 1
fi
if [[ -s $work/stderr ]]; then
    echo "unexpected standard error:" >&2
    cat "$work/stderr" >&2
    exit 1
fi
diff -u "$expected" "$work/stdout"
