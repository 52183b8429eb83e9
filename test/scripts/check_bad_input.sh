#!/usr/bin/env bash
# Feeds rational-demo input that is not four in-range integers. Every run must
# end with status 0, write nothing to standard error, and write the normal
# transcript line for line: identical outside the stream check, and identical
# with its numbers masked inside it (the values it stores are not specified).
#   check_bad_input.sh PROGRAM NORMAL_TRANSCRIPT
set -euo pipefail
program=$1 normal=$2

# Where the stream check's lines stand in the transcript.
stream_first=178 stream_last=189

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mask() { sed -E "${stream_first},${stream_last}s/-?[0-9]+/N/g" "$1"; }
mask "$normal" >"$work/expected"

failures=0
check() {
    local name=$1 input=$2 status=0
    timeout 60 "$program" <"$input" >"$work/stdout" 2>"$work/stderr" || status=$?
    if [[ $status -ne 0 ]]; then
        echo "FAIL $name: exit status $status" >&2
        failures=$((failures + 1))
    elif [[ -s $work/stderr ]]; then
        echo "FAIL $name: standard error:" >&2
        head -c 2000 "$work/stderr" >&2
        failures=$((failures + 1))
    elif ! mask "$work/stdout" | diff -u "$work/expected" - >"$work/diff"; then
        echo "FAIL $name: transcript differs:" >&2
        head -n 40 "$work/diff" >&2
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

case_input() { printf '%b' "$2" >"$work/$1.in"; check "$1" "$work/$1.in"; }

case_input empty ''
case_input word 'hello world\n'
case_input half-the-numbers '1 2\n'
case_input one-number '7'
case_input out-of-range '99999999999 1 2 -99999999999\n'
case_input extreme-values '-2147483648 -1 2147483647 0\n'
case_input signs-and-hex '+5 -0x1F 0x10 --3\n'
case_input blank-lines-and-tabs '\n\n\t1\t\n\n 2 \t\t3\n\n\n4\n'
case_input letters-after-digits '12abc 3 4 5\n'

{ printf '1'; head -c 1000000 /dev/zero | tr '\0' '7'; printf ' 2 3 4\n'; } >"$work/million-digits.in"
check million-digit-number "$work/million-digits.in"

# A fixed seed keeps the megabyte of random bytes the same from run to run.
perl -e 'srand(20261222); print map { chr(int(rand(256))) } 1 .. 1048576' >"$work/random.in"
check random-bytes "$work/random.in"

if [[ $failures -ne 0 ]]; then
    echo "$failures case(s) failed" >&2
    exit 1
fi
