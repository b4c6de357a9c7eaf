#pragma once

// What every decoder of compressed entry data offers the archive reader.

#include "rar/archive.h"

#include <string>

namespace tv::rar {

class BitInput;
class EntryOutput;

class Decoder
{
public:
    virtual ~Decoder() = default;

    // Unpacks one entry from in into out. With solid set the entry continues the previous
    // entry's dictionary and tables. Returns Error::None, or the error with why set.
    virtual Error decode(BitInput &in, EntryOutput &out, bool solid, std::string &why) = 0;
};

} // namespace tv::rar
