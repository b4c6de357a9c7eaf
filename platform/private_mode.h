#pragma once

#include <sys/types.h>

// The rights of what only its owner may read: decoded copies of enciphered content, unpacked
// archives and the folders that hold them. Kept free of Qt for the extractor's own library.
namespace tv {

constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;

} // namespace tv
