/*
 * Cuts rand_s values into bytes; the C library declares rand_s only when this macro precedes its
 * header.
 */
#define _CRT_RAND_S
#include "files/os_random.h"

#include <cstdlib>

bool os_random(unsigned char* bytes, std::size_t size)
{
    for (std::size_t at = 0; at < size;) {
        unsigned int value = 0;
        if (rand_s(&value) != 0)
            return false;
        // Six bytes take two values: four bytes, then two.
        for (std::size_t i = 0; i < sizeof value && at < size; ++i, ++at)
            bytes[at] = static_cast<unsigned char>(value >> (8 * i));
    }
    return true;
}
