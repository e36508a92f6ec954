#include "update/signature.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <fstream>
#include <memory>

#include <fmt/format.h>

#include "core/text.hpp"

namespace mervo {

namespace {

template <auto Free>
struct Freer {
    template <class T>
    void operator()(T* pointer) const {
        Free(pointer);
    }
};

using PKey = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using PKeyContext = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Freer<EVP_MD_CTX_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Freer<ECDSA_SIG_free>>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, Freer<OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Freer<OSSL_PARAM_free>>;

constexpr size_t pointSize = 65;
constexpr size_t signatureSize = 64;

// The public key from its uncompressed point on P-256; null when the bytes
// are no point of the curve.
PKey publicKeyFrom(const std::string& point) {
    if (point.size() != pointSize || point.front() != '\x04') return nullptr;
    ParamBuilder builder(OSSL_PARAM_BLD_new());
    if (!builder ||
        !OSSL_PARAM_BLD_push_utf8_string(builder.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) ||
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
    PKey owned(key);
    // fromdata takes any bytes; only a point on the curve is a key.
    PKeyContext check(EVP_PKEY_CTX_new_from_pkey(nullptr, owned.get(), nullptr));
    if (!check || EVP_PKEY_public_check(check.get()) <= 0) return nullptr;
    return owned;
}

// r||s as the DER form that EVP verifies.
std::optional<std::string> derSignature(const std::string& raw) {
    if (raw.size() != signatureSize) return std::nullopt;
    auto bytes = reinterpret_cast<const unsigned char*>(raw.data());
    Signature signature(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(bytes, signatureSize / 2, nullptr);
    BIGNUM* s = BN_bin2bn(bytes + signatureSize / 2, signatureSize / 2, nullptr);
    if (!signature || !r || !s || !ECDSA_SIG_set0(signature.get(), r, s)) {
        BN_free(r);
        BN_free(s);
        return std::nullopt;
    }
    int length = i2d_ECDSA_SIG(signature.get(), nullptr);
    if (length <= 0) return std::nullopt;
    std::string der(static_cast<size_t>(length), '\0');
    auto out = reinterpret_cast<unsigned char*>(der.data());
    i2d_ECDSA_SIG(signature.get(), &out);
    return der;
}

}  // namespace

std::optional<std::string> decodeBase64(std::string_view text) {
    text = trimSpace(text);
    if (text.size() % 4 != 0) return std::nullopt;
    std::string decoded(text.size() / 4 * 3, '\0');
    int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                 reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    // The block decoder counts padding as zero bytes.
    size_t padding = text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0;
    decoded.resize(static_cast<size_t>(length) - padding);
    return decoded;
}

Status verifyReleaseSignature(const std::filesystem::path& file, std::string_view signatureBase64,
                              std::string_view publicKeyBase64) {
    auto point = decodeBase64(publicKeyBase64);
    PKey key = point ? publicKeyFrom(*point) : nullptr;
    if (!key) return fail("the release key is not a P-256 public key");
    auto raw = decodeBase64(signatureBase64);
    auto der = raw ? derSignature(*raw) : std::nullopt;
    if (!der) return fail("the signature is malformed");

    DigestContext digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestVerifyInit(digest.get(), nullptr, EVP_sha256(), nullptr, key.get()) <= 0) {
        return fail("can't start verifying the signature");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(fmt::format("open {}: can't read the download", file.string()));
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        EVP_DigestVerifyUpdate(digest.get(), chunk, static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) return fail(fmt::format("read {}: can't read the download", file.string()));
    auto derBytes = reinterpret_cast<const unsigned char*>(der->data());
    if (EVP_DigestVerifyFinal(digest.get(), derBytes, der->size()) != 1) {
        return fail("the signature doesn't match the release key");
    }
    return {};
}

}  // namespace mervo
