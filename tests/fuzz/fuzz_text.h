#pragma once
// Turns fuzz bytes into UTF-16 text: after a first byte with its low bit set, pairs of bytes
// make units (any unit, surrogates included); otherwise every byte is one unit.
#include <cstddef>
#include <cstdint>
#include <string>

inline std::u16string FuzzText(const uint8_t* data, size_t size) {
    std::u16string s;
    if (size == 0) return s;
    if (data[0] & 1) {
        for (size_t i = 1; i + 1 < size; i += 2) s.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    } else {
        for (size_t i = 1; i < size; ++i) s.push_back(data[i]);
    }
    return s;
}
