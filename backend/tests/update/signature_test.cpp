/*
 * Pins down the strict base64 decoder and the check of a release file against a detached P-256
 * signature and public key, both passed as base64 text. Fixed vectors drive a table of accepted
 * and refused inputs, and separate tests cover a key off the curve and a missing file. Each test
 * that needs files writes them to its own temporary directory, and refusals are told apart by
 * their error message.
 */
#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "update/signature.hpp"

namespace mervo {
namespace {

TEST(DecodeBase64, AcceptsOnlyWellFormedText) {
    EXPECT_EQ(decodeBase64("TWVydm8="), "Mervo");
    EXPECT_EQ(decodeBase64("TWVydm8h\n"), "Mervo!");
    // Padding sets the length: four characters with one "=" give two bytes.
    EXPECT_EQ(decodeBase64("TWU="), "Me");
    // Five characters leave an incomplete group of four, so the result is nullopt rather than the
    // bytes decoded so far.
    EXPECT_EQ(decodeBase64("TWVyd"), std::nullopt);
    EXPECT_EQ(decodeBase64("TW!ydm8="), std::nullopt);
}

// A release signed once with openssl and the release tool, so the check is
// held to an outside signer on every platform.
constexpr const char* releaseBytes = "Mervo 0.2.0 for windows\n";
// Decodes to 65 bytes: the 0x04 prefix of an uncompressed point, then 32 bytes each of X and Y.
constexpr const char* releaseKey =
    "BB+RDlqHMc7sz6WPfbBhjPJ+djOGXIKHFTP8mJNNKjAGrqwaehGY9C+OykyeEGLB3fFZ84rFaEKWI9snCzvpQbQ=";
// Well formed like the release key, so a refusal comes from the mismatch and not from parsing the
// key.
constexpr const char* otherKey =
    "BMUZOXhYrBmvf39tfVYGvzJ2rp4XoBrcXJHWpVmrh0rrWuiw7bPUl/g7VTZuq9tk6UsHQfjs9knSMw7c/7iPr74=";
// Decodes to 64 bytes, the raw r and s of 32 bytes each, not a DER structure.
constexpr const char* releaseSignature =
    "Omfv/G2ONmzfseGdDWsBA9Ng3UqBTpY+8H8QkZalNEkIhXKWfjxiLFP40VuFHp9TTL7CkFXJEv6GnYI5dOYTRA==";

TEST(VerifyReleaseSignature, AcceptsOnlyTheReleaseKeysSignatureOfTheseBytes) {
    testing::TempDir dir;
    testing::writeFile(dir / "release", releaseBytes);
    // One added space is enough to change the digest.
    testing::writeFile(dir / "changed", std::string(releaseBytes) + " ");
    struct Case {
        const char* name;
        const char* file;
        const char* signature;
        const char* key;
        const char* message;  // "" when accepted
    };
    // Each refused case spoils one input and keeps the others valid, so the message shows which
    // check failed. The key that isn't uncompressed still has 65 bytes; only its first byte
    // changes, from 0x04 to 0x03.
    for (const Case& c : {
             Case{"signed release", "release", releaseSignature, releaseKey, ""},
             Case{"signature with a line break", "release",
                  "Omfv/G2ONmzfseGdDWsBA9Ng3UqBTpY+8H8QkZalNEkIhXKWfjxiLFP40VuFHp9TTL7CkFXJEv6GnYI5dOYTRA==\n",
                  releaseKey, ""},
             Case{"changed bytes", "changed", releaseSignature, releaseKey,
                  "the signature doesn't match the release key"},
             Case{"another key", "release", releaseSignature, otherKey, "the signature doesn't match the release key"},
             Case{"one bit of the signature flipped", "release",
                  "Omfv/G2ONmzfseCdDWsBA9Ng3UqBTpY+8H8QkZalNEkIhXKWfjxiLFP40VuFHp9TTL7CkFXJEv6GnYI5dOYTRA==",
                  releaseKey, "the signature doesn't match the release key"},
             Case{"signature too short", "release", "c2lnbmF0dXJl", releaseKey, "the signature is malformed"},
             Case{"signature not base64", "release", "not base64!", releaseKey, "the signature is malformed"},
             Case{"key too short", "release", releaseSignature,
                  "TWVydm8=", "the release key is not a P-256 public key"},
             Case{"key not uncompressed", "release", releaseSignature,
                  "Ax+RDlqHMc7sz6WPfbBhjPJ+djOGXIKHFTP8mJNNKjAGrqwaehGY9C+OykyeEGLB3fFZ84rFaEKWI9snCzvpQbQ=",
                  "the release key is not a P-256 public key"},
         }) {
        auto verified = verifyReleaseSignature(dir / c.file, c.signature, c.key);
        if (!*c.message) {
            EXPECT_TRUE(verified) << c.name << ": " << verified.error().message();
        } else {
            // Must stop here on an unexpected success, since the next line reads the error.
            ASSERT_FALSE(verified) << c.name;
            EXPECT_EQ(verified.error().message(), c.message) << c.name;
        }
    }
}

TEST(VerifyReleaseSignature, RefusesAPointOffTheCurve) {
    testing::TempDir dir;
    testing::writeFile(dir / "release", releaseBytes);
    // The release key with the last bit of Y flipped: no point of P-256.
    auto verified = verifyReleaseSignature(
        dir / "release", releaseSignature,
        "BB+RDlqHMc7sz6WPfbBhjPJ+djOGXIKHFTP8mJNNKjAGrqwaehGY9C+OykyeEGLB3fFZ84rFaEKWI9snCzvpQbU=");
    ASSERT_FALSE(verified);
    // BCrypt may take such a point in and then find no signature valid for
    // it; refused either way, OpenSSL says why.
#ifndef _WIN32
    EXPECT_EQ(verified.error().message(), "the release key is not a P-256 public key");
#endif
}

TEST(VerifyReleaseSignature, NamesAFileItCannotRead) {
    testing::TempDir dir;
    // Signature and key are valid, so only the missing file can cause the failure.
    auto verified = verifyReleaseSignature(dir / "absent", releaseSignature, releaseKey);
    ASSERT_FALSE(verified);
    EXPECT_TRUE(verified.error().message().starts_with("open ")) << verified.error().message();
}

}  // namespace
}  // namespace mervo
