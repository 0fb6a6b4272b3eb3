#pragma once
// The running Windows version as a class 0..5 (see version_class.h).
#include <cstdint>

namespace brenvik {

uint8_t WindowsVersionClass();

}  // namespace brenvik
