#pragma once

// The RAR5 output filters: transforms applied to a block of unpacked data before it is
// written, undoing what the packer did to make it compress better.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tv::rar::rar5 {

struct Filter
{
    enum Type : std::uint8_t { Delta = 0, E8 = 1, E8E9 = 2, Arm = 3 };
    std::uint64_t start = 0;  // absolute position in the unpacked stream
    std::uint32_t length = 0;
    Type type = Delta;
    std::uint32_t channels = 0; // Delta only
};

// Filters data (size bytes that begin fileOffset bytes into the file) into out, which must
// hold size bytes. data may be changed.
void applyFilter(const Filter &filter, std::uint8_t *data, std::size_t size,
                 std::uint64_t fileOffset, std::uint8_t *out);

} // namespace tv::rar::rar5
