#!/bin/sh
# Runs one stage's command inside its walls, then hands back the files it made.
#
#   sh walled.sh PATTERNS [--alone] -- COMMAND...
#
# Started by the server as the stage's first process (inside bubblewrap's process
# namespace, unless --alone says it has none), with the pipe for the files on descriptor
# 9. It runs COMMAND in the stage's folder and waits for it. Then, inside a namespace of
# its own, it ends every other process left in it, so that nothing of the learner's
# program runs while it reads the folder. Last, it writes each regular file that PATTERNS
# (comma-separated globs) name to the pipe, as a line "file NAME SIZE" and the SIZE bytes:
# links, files in linked folders and special files are left out. It exits with COMMAND's
# status.
set -u
patterns=$1
shift
alone=no
if [ "$1" = --alone ]; then
    alone=yes
    shift
fi
shift
"$@" 9>&-
status=$?

# Only where bubblewrap's process namespace holds it: outside one, kill -1 would reach
# every process of the user.
if [ $alone = no ] && [ "$(cat /proc/1/comm)" = bwrap ]; then
    # All but bubblewrap's first process and this one, until none is left to signal: a
    # process that forks without end makes new ones meanwhile.
    while kill -9 -1 2>/dev/null; do :; done
fi

send() {
    [ -f "$1" ] && [ ! -L "$1" ] || return 0
    case $1 in
        */*) [ -L "${1%/*}" ] && return 0 ;;
    esac
    size=$(wc -c <"$1") || return 0
    printf 'file %s %s\n' "$1" $size
    cat "$1"
}

words=$IFS
set -f
IFS=,
for pattern in $patterns; do
    IFS=$words
    set +f
    for path in $pattern; do
        send "$path"
    done
    set -f
    IFS=,
done >&9
exit $status
