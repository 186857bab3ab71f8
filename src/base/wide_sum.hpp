// The 128-bit integer of sums and products of sizes: sizes reach 2^56 bytes, so a sum of many
// of them, or a size times a count, needs more than 64 bits.
#pragma once

using wide_sum = unsigned __int128;
