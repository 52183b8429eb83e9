#include "bounded_text.h"

#include <climits>
#include <cstring>

namespace {

// Empties dest when it has room for a terminator; returns false for the caller to pass on.
bool refuse(char* dest, std::size_t capacity) {
    if (dest != nullptr && capacity > 0) {
        dest[0] = '\0';
    }
    return false;
}

}  // namespace

bool copyText(char* dest, std::size_t capacity, const char* src) {
    if (dest == nullptr || src == nullptr) {
        return refuse(dest, capacity);
    }
    const std::size_t length = std::strlen(src);
    if (length >= capacity) {
        return refuse(dest, capacity);
    }
    std::memcpy(dest, src, length + 1);
    return true;
}

bool appendText(char* dest, std::size_t capacity, const char* src) {
    if (dest == nullptr || src == nullptr || capacity == 0) {
        return refuse(dest, capacity);
    }
    const void* terminator = std::memchr(dest, '\0', capacity);
    if (terminator == nullptr) {
        return refuse(dest, capacity);
    }
    const auto used = static_cast<std::size_t>(static_cast<const char*>(terminator) - dest);
    const std::size_t length = std::strlen(src);
    if (length >= capacity - used) {
        return refuse(dest, capacity);
    }
    std::memcpy(dest + used, src, length + 1);
    return true;
}

bool intToText(int value, char* dest, std::size_t capacity, int radix) {
    if (dest == nullptr || radix < 2 || radix > 36) {
        return refuse(dest, capacity);
    }
    // Digits lowest first, then the sign: at most one per bit, plus the sign.
    char reversed[sizeof(int) * CHAR_BIT + 1];
    std::size_t length = 0;
    // The magnitude as unsigned, so that INT_MIN has one too.
    unsigned int magnitude = value < 0 ? 0U - static_cast<unsigned int>(value) : static_cast<unsigned int>(value);
    const auto base = static_cast<unsigned int>(radix);
    do {
        reversed[length++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    if (value < 0) {
        reversed[length++] = '-';
    }
    if (length >= capacity) {
        return refuse(dest, capacity);
    }
    for (std::size_t i = 0; i < length; ++i) {
        dest[i] = reversed[length - 1 - i];
    }
    dest[length] = '\0';
    return true;
}

bool sameText(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        return a == b;
    }
    return std::strcmp(a, b) == 0;
}
