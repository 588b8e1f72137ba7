#pragma once

#include <cstddef>

// Fills `bytes` from the system's source of randomness (getrandom, or
// RtlGenRandom through rand_s on Windows). Returns false when it could
// not.
bool os_random(unsigned char* bytes, std::size_t size);
