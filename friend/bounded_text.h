#pragma once

#include <cstddef>

// Text operations on zero-terminated texts that never write past `capacity`
// characters of `dest`. A call whose result would not fit, or that is given a
// null text, leaves `dest` an empty text (when it has room for one) and
// returns false. `dest` and `src` must not overlap.

// Copies src into dest.
[[nodiscard]] bool copyText(char* dest, std::size_t capacity, const char* src);

// Appends src to the text already in dest; a dest with no terminator within
// capacity counts as not fitting.
[[nodiscard]] bool appendText(char* dest, std::size_t capacity, const char* src);

// Writes value in the given radix (2 to 36, lowercase digits) into dest, with
// a leading '-' when it is negative.
[[nodiscard]] bool intToText(int value, char* dest, std::size_t capacity, int radix);

// True when both texts are null, or both are present and equal byte for byte.
bool sameText(const char* a, const char* b);
