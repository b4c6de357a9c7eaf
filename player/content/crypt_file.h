#pragma once

#include <QString>

namespace tv::content {

// How a call of cryptFile ended. The player ignores it (it looks for the output file); the
// content tool explains it.
enum class CryptResult {
    Done,
    SourceMissing,  // the file to read does not exist
    LengthMismatch, // the container's length fields disagree with its size
    BadKeyLength,   // the key block's length byte is below 2 or runs past the file
    BadMarker,      // the trailer's fourth field is not the format marker
    TooLarge,       // the plain file or the trailer is too long for the length fields
    ReadFailed,
    WriteFailed,
};

// One line for people: why the call ended.
QString describe(CryptResult result);

// Encodes the file plainPath into the container cipherPath (encrypt set) or decodes the
// container cipherPath into plainPath (encrypt clear). Leading and trailing blanks of both
// paths are ignored. The output is replaced only by a complete result: a rejected container
// leaves plainPath untouched, a failure while copying leaves no output file. Pending window
// events run before each chunk; every call keeps its own state, so calls made from those
// events do not disturb the one running.
//
// The key text written into a new container's trailer is keyText, or the KeyText setting.
CryptResult cryptFile(const QString &plainPath, const QString &cipherPath, bool encrypt);
CryptResult cryptFile(const QString &plainPath, const QString &cipherPath, bool encrypt,
                      const QString &keyText);

} // namespace tv::content
