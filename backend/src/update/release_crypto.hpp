#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"

// The platform's cryptography behind the release signature check: OpenSSL
// on Linux, BCrypt on Windows. Nothing here is written by hand.
namespace mervo {

// The 32-byte SHA-256 digest of the bytes.
Result<std::string> sha256Digest(std::string_view bytes);

// Checks an ECDSA P-256 signature (r||s, 64 bytes) over a SHA-256 digest,
// made by the key whose public point (0x04||X||Y, 65 bytes) is given. Fails
// with "the release key is not a P-256 public key" when the point is no key
// of the curve, else with "the signature doesn't match the release key".
Status verifyP256Digest(std::string_view point, std::string_view signature, std::string_view digest);

}  // namespace mervo
