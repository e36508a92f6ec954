#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace mervo {

// Decodes standard base64 (padding required, white space at the ends
// ignored); nullopt when the text is not base64.
std::optional<std::string> decodeBase64(std::string_view text);

// Checks that the file carries the release key's signature: an ECDSA P-256
// signature over the SHA-256 of its bytes, given as base64 of r||s (64
// bytes), made by the key whose public point (base64 of the 65 uncompressed
// bytes 0x04||X||Y) is given. Fails with a line that says what is wrong.
Status verifyReleaseSignature(const std::filesystem::path& file, std::string_view signatureBase64,
                              std::string_view publicKeyBase64);

}  // namespace mervo
