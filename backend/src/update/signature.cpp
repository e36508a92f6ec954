/*
 * Decodes base64 by hand and checks a file's signature against a public key.
 * verifyReleaseSignature decodes and measures the key and the signature first, so malformed text
 * fails before the file is read; it then hashes the whole content and has the digest verified.
 */
#include "update/signature.hpp"

#include <array>

#include "core/text.hpp"
#include "platform/files.hpp"
#include "update/release_crypto.hpp"

namespace mervo {

namespace {

constexpr size_t pointSize = 65;
constexpr size_t signatureSize = 64;

// The value of a base64 letter, -1 for any other character.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    text = trimSpace(text);
    // Empty text passes this test and decodes to an empty string, which the size checks in
    // verifyReleaseSignature refuse.
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    std::string decoded;
    decoded.reserve(text.size() / 4 * 3);
    for (size_t at = 0; at < text.size(); at += 4) {
        std::array<int, 4> values{};
        bool last = at + 4 == text.size();
        for (size_t i = 0; i < 4; ++i) {
            // Only the final one or two places of the last group count as padding; an "=" anywhere
            // else gets -1 and refuses the text.
            bool padded = last && i >= 4 - padding;
            values[i] = padded ? 0 : base64Value(text[at + i]);
            if (values[i] < 0) return std::nullopt;
        }
        // Four letters of 6 bits make 24 bits: "TWE=" gives 19, 22, 4 and 0, which join to
        // 0x4d6100, the bytes "M", "a" and a zero that the resize below drops.
        unsigned group = values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3];
        decoded.push_back(static_cast<char>(group >> 16));
        decoded.push_back(static_cast<char>(group >> 8 & 0xff));
        decoded.push_back(static_cast<char>(group & 0xff));
    }
    decoded.resize(decoded.size() - padding);
    return decoded;
}

Status verifyReleaseSignature(const std::filesystem::path& file, std::string_view signatureBase64,
                              std::string_view publicKeyBase64) {
    auto point = decodeBase64(publicKeyBase64);
    if (!point || point->size() != pointSize || point->front() != '\x04') {
        return fail("the release key is not a P-256 public key");
    }
    auto signature = decodeBase64(signatureBase64);
    if (!signature || signature->size() != signatureSize) return fail("the signature is malformed");
    auto content = readWholeFile(file);
    if (!content) return std::unexpected(content.error());
    auto digest = sha256Digest(*content);
    if (!digest) return std::unexpected(digest.error());
    return verifyP256Digest(*point, *signature, *digest);
}

}  // namespace mervo
