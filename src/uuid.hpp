#pragma once
// UUID version 7: 48 bits of Unix milliseconds, then a counter and random bits.
// Strictly increasing within the process, also within one millisecond and across threads.

#include <string>

namespace pos {

std::string nuevo_uuid_v7();

}  // namespace pos
