#pragma once

#include <array>

// One check of the demonstration.
struct Check {
    const char* name;   // its function's name, which selects it on the command line
    const char* shows;  // a few words on what its transcript shows
    bool inFullRun;     // false for testSetGet, which only runs when named
    void (*run)();
};

// Every check: the full run's eleven in run order, then testSetGet.
extern const std::array<Check, 12> checks;

// Runs the checks of the full run in their fixed order; a check that fails
// its assertion ends the program.
void tests();

// The set/get check, kept beside the others but not part of the full run.
void testSetGet();
