// The hash by which the generated resource tables find a resource from its identifier.
// resgen uses it to compute the case constants of each table's getNamedResource(), and
// the generated lookup uses it on the name it is asked for, so both always agree.
// The build copies this header next to the generated table headers; the include guard
// (rather than #pragma once) lets the copy and this original meet in one file.

#ifndef PELMORIA_RESOURCE_HASH_H_INCLUDED
#define PELMORIA_RESOURCE_HASH_H_INCLUDED

#include <cstdint>

namespace pelmoria
{
    /** Hash of a zero-terminated name: starting at 0, each byte, taken as a signed 8-bit
        value widened with its sign to 32 bits, is added to the hash times 31, modulo 2^32.
        The sign widening is explicit, so the result does not depend on whether plain
        char is signed on the platform. A null pointer hashes like the empty name, to 0. */
    constexpr std::uint32_t resourceNameHash (const char* name) noexcept
    {
        std::uint32_t hash = 0;

        if (name != nullptr)
            for (; *name != 0; ++name)
                hash = hash * 31u
                     + static_cast<std::uint32_t> (static_cast<std::int32_t> (static_cast<signed char> (*name)));

        return hash;
    }
}

#endif
