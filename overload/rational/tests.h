#pragma once

// Runs every check of the demonstration in its fixed order; a check that
// fails its assertion ends the program.
void tests();

// The set/get check, kept beside the others but not part of the run.
void testSetGet();
