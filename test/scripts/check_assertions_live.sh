#!/usr/bin/env bash
# The checks of rational-demo assert their results in every build. An
# assertion that NDEBUG dropped leaves no condition text in the program, so
# each condition must be found, word for word, in the binary.
#   check_assertions_live.sh PROGRAM
set -euo pipefail
program=$1
missing=0
while IFS= read -r condition; do
    if ! grep -q -a -F -- "$condition" "$program"; then
        echo "assertion not in the program: $condition" >&2
        missing=$((missing + 1))
    fi
done <<'CONDITIONS'
(r1.getNom() == 0) && (r1.getDenom() == 1)
(r2.getNom() == 2) && (r2.getDenom() == 3)
(r3.getNom() == 5) && (r3.getDenom() == 1)
(pr1->getNom() == 0) && (pr1->getDenom() == 1)
(pr2->getNom() == 2) && (pr2->getDenom() == 3)
(pr3->getNom() == 5) && (pr3->getDenom() == 1)
(r.getNom() == 1) && (r.getDenom() == 3)
(pr->getNom() == 1) && (pr->getDenom() == 3)
(r1.getNom() == 4) && (r1.getDenom() == 5)
(r2.getNom() == 2) && (r2.getDenom() == 1)
(r3.getNom() == 4) && (r3.getDenom() == 5)
(r4.getNom() == -2) && (r4.getDenom() == 1)
(r1.getNom() == 1) && (r1.getDenom() == 2)
(r2.getNom() == 3) && (r2.getDenom() == 5)
(pr->getNom() == 1) && (pr->getDenom() == 2)
(r.getNom() == 1) && (r.getDenom() == 5)
CONDITIONS
[[ $missing -eq 0 ]]
