// The release signature check on OpenSSL's libcrypto (Linux).
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <optional>

#include "update/release_crypto.hpp"

namespace mervo {

namespace {

// Turns an OpenSSL free function into a deleter type, so the owners below release their objects on
// every return path.
template <auto Free>
struct Freer {
    template <class T>
    void operator()(T* pointer) const {
        Free(pointer);
    }
};

using PKey = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Freer<ECDSA_SIG_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Freer<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Freer<OSSL_PARAM_free>>;

// The public key from its uncompressed point on P-256; null when the bytes
// are no point of the curve.
PKey publicKeyFrom(std::string_view point) {
    ParamBuilder builder(OSSL_PARAM_BLD_new());
    // "prime256v1" is OpenSSL's name for P-256. The builder refers to the point's bytes without
    // copying them until the parameters are built, so they must stay valid that long.
    if (!builder || !OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
        !OSSL_PARAM_BLD_push_octet_string(builder.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size())) {
        return nullptr;
    }
    Params params(OSSL_PARAM_BLD_to_param(builder.get()));
    PKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) <= 0 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0) {
        return nullptr;
    }
    // Owned before it is checked, so a key that is turned down is freed too.
    PKey owned(key);
    // fromdata takes any bytes; only a point on the curve is a key.
    PKeyContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, owned.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) <= 0) return nullptr;
    return owned;
}

// r||s as the DER form that EVP verifies.
std::optional<std::string> derSignature(std::string_view raw) {
    auto bytes = reinterpret_cast<const unsigned char*>(raw.data());
    // A 64-byte signature splits into 32 bytes of r and 32 of s, both big-endian.
    size_t half = raw.size() / 2;
    Signature signature(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(bytes, static_cast<int>(half), nullptr);
    BIGNUM* s = BN_bin2bn(bytes + half, static_cast<int>(half), nullptr);
    // On success the signature owns r and s; on failure they are still ours and must be freed,
    // which BN_free also accepts for null.
    if (!signature || !r || !s || !ECDSA_SIG_set0(signature.get(), r, s)) {
        BN_free(r);
        BN_free(s);
        return std::nullopt;
    }
    // The first call only measures. DER lengths vary: an integer whose top bit is set gets a
    // leading zero byte, so two 32-byte halves take up to 72 bytes.
    int length = i2d_ECDSA_SIG(signature.get(), nullptr);
    if (length <= 0) return std::nullopt;
    std::string der(static_cast<size_t>(length), '\0');
    // i2d moves the pointer it is given past what it wrote, so it gets a separate one.
    auto out = reinterpret_cast<unsigned char*>(der.data());
    i2d_ECDSA_SIG(signature.get(), &out);
    return der;
}

}  // namespace

Result<std::string> sha256Digest(std::string_view bytes) {
    // Sized for the largest digest OpenSSL has, then cut to the 32 bytes SHA-256 reports.
    std::string digest(EVP_MAX_MD_SIZE, '\0');
    unsigned length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()), &length, EVP_sha256(),
                   nullptr) != 1) {
        return fail("can't compute the download's SHA-256");
    }
    digest.resize(length);
    return digest;
}

Status verifyP256Digest(std::string_view point, std::string_view signature, std::string_view digest) {
    PKey key = publicKeyFrom(point);
    if (!key) return fail("the release key is not a P-256 public key");
    auto der = derSignature(signature);
    if (!der) return fail("the signature is malformed");
    PKeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // Naming SHA-256 only tells OpenSSL which digest to expect; the verify call below doesn't hash
    // again, so it must be given the digest and not the message.
    if (!context || EVP_PKEY_verify_init(context.get()) <= 0 ||
        EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) <= 0) {
        return fail("can't start verifying the signature");
    }
    // Only 1 means a match; 0 is a mismatch and a negative value another failure, and both are
    // refused.
    if (EVP_PKEY_verify(context.get(), reinterpret_cast<const unsigned char*>(der->data()), der->size(),
                        reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) != 1) {
        return fail("the signature doesn't match the release key");
    }
    return {};
}

}  // namespace mervo
