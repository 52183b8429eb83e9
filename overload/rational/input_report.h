#pragma once

#include <istream>
#include <string>

// Standard error's side of what rational-demo reads from standard input.
// The transcript on standard output is the same whatever is typed:
// extraction stores what it stores. Standard error tells a person at a
// terminal what to type, and names a word that extraction could not store
// as an int.

// The name that begins each line on standard error: the program's own.
void setProgramName(const std::string& name);
const std::string& programName();

// From now on, passes in's characters through unchanged while keeping the
// word they belong to; at in's first read, when in is standard input at a
// terminal, writes a hint saying what to type.
void watchInput(std::istream& in);

// Ends the watch of in. When a read from in failed in a word that is not an
// integer, or is out of an int's range, names that word on standard error,
// as read by the check named, and returns true. Input that merely ended is
// no fault.
bool reportRefusedInput(std::istream& in, const std::string& check);
