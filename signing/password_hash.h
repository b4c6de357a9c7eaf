#pragma once

#include "base/result.h"

#include <QString>

// Secrets kept only as a salted key derivation: the reference server's passwords and the
// player's parent PIN. A record is one self-describing line
//   pbkdf2-sha256 <iterations> <salt hex> <hash hex>
// (PBKDF2-HMAC-SHA256, 16 bytes of random salt, 32 bytes of hash), so the secret itself is
// never stored and a record made with other iterations still verifies.
namespace tv {

// The record of secret with a fresh random salt; fails only when no random bytes are to be had.
Result<QString> passwordRecord(const QString &secret);

// Whether record is a well-formed record (scheme, iterations above 0, salt, 32-byte hash).
bool isPasswordRecord(const QString &record);

// Whether secret derives to record's hash; false for a malformed record. Compared in constant
// time.
bool passwordMatches(const QString &record, const QString &secret);

// The parent PIN of child mode: 4 to 8 decimal digits.
inline constexpr int kParentPinMinDigits = 4;
inline constexpr int kParentPinMaxDigits = 8;
bool isParentPin(const QString &pin);

} // namespace tv
