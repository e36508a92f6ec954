// The release signature check on the system's BCrypt (Windows).
#include <windows.h>

#include <bcrypt.h>

#include "update/release_crypto.hpp"

namespace mervo {

namespace {

// Errors and warnings have the top bit set, which makes an NTSTATUS negative; zero and the
// informational codes count as success.
bool succeeded(NTSTATUS status) { return status >= 0; }

// An algorithm provider, closed when it goes out of scope.
class Algorithm {
public:
    explicit Algorithm(const wchar_t* name) {
        opened_ = succeeded(BCryptOpenAlgorithmProvider(&handle_, name, nullptr, 0));
    }
    ~Algorithm() {
        if (opened_) BCryptCloseAlgorithmProvider(handle_, 0);
    }
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;

    BCRYPT_ALG_HANDLE get() const { return handle_; }
    bool opened() const { return opened_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
    bool opened_ = false;
};

// Holds a handle and destroys it with the function given as template argument, so each early
// return below releases what was created. A handle that is still null is left alone.
template <class Handle, NTSTATUS(WINAPI* Destroy)(Handle)>
class Owned {
public:
    Owned() = default;
    ~Owned() {
        if (handle_) Destroy(handle_);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    // For the call that creates the handle. Use it on an empty holder only: overwriting a handle
    // would lose the old one without destroying it.
    Handle* out() { return &handle_; }
    Handle get() const { return handle_; }

private:
    Handle handle_ = nullptr;
};

using Key = Owned<BCRYPT_KEY_HANDLE, BCryptDestroyKey>;
using Hash = Owned<BCRYPT_HASH_HANDLE, BCryptDestroyHash>;

// BCrypt declares even its input buffers as non-const, hence the cast. Where it writes, as for the
// finished digest, the argument must view a string that may be modified.
auto* bytesOf(std::string_view text) { return reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())); }

}  // namespace

Result<std::string> sha256Digest(std::string_view bytes) {
    Algorithm sha256(BCRYPT_SHA256_ALGORITHM);
    // Declared after the provider, so it is destroyed before the provider closes.
    Hash hash;
    std::string digest(32, '\0');
    if (!sha256.opened() || !succeeded(BCryptCreateHash(sha256.get(), hash.out(), nullptr, 0, nullptr, 0, 0))) {
        return fail("can't compute the download's SHA-256");
    }
    // BCryptHashData takes at most 4 GiB at a time.
    for (size_t at = 0; at < bytes.size(); at += 1u << 30) {
        // Steps of 1 GiB keep each size within a ULONG: 2.5 GiB goes in as 1, 1 and 0.5. Empty
        // input skips the loop and yields the digest of no bytes.
        std::string_view piece = bytes.substr(at, 1u << 30);
        if (!succeeded(BCryptHashData(hash.get(), bytesOf(piece), static_cast<ULONG>(piece.size()), 0))) {
            return fail("can't compute the download's SHA-256");
        }
    }
    if (!succeeded(BCryptFinishHash(hash.get(), bytesOf(digest), static_cast<ULONG>(digest.size()), 0))) {
        return fail("can't compute the download's SHA-256");
    }
    return digest;
}

Status verifyP256Digest(std::string_view point, std::string_view signature, std::string_view digest) {
    Algorithm ecdsa(BCRYPT_ECDSA_P256_ALGORITHM);
    if (!ecdsa.opened()) return fail("can't start verifying the signature");
    // BCrypt's public key form: a small header, then X and Y without the 0x04.
    std::string blob(sizeof(BCRYPT_ECCKEY_BLOB), '\0');
    auto* header = reinterpret_cast<BCRYPT_ECCKEY_BLOB*>(blob.data());
    header->dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    // The length of one coordinate. A 65-byte point thus gives an 8-byte header and 64 bytes of X
    // and Y, 72 in all.
    header->cbKey = 32;
    blob.append(point.substr(1));
    Key key;
    if (!succeeded(BCryptImportKeyPair(ecdsa.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.out(), bytesOf(blob),
                                       static_cast<ULONG>(blob.size()), 0))) {
        return fail("the release key is not a P-256 public key");
    }
    // BCrypt takes the signature in the same r||s form the release carries.
    NTSTATUS verified = BCryptVerifySignature(key.get(), nullptr, bytesOf(digest), static_cast<ULONG>(digest.size()),
                                              bytesOf(signature), static_cast<ULONG>(signature.size()), 0);
    // Any failing status ends up here, so the message covers a refused call as well as a real
    // mismatch.
    if (!succeeded(verified)) return fail("the signature doesn't match the release key");
    return {};
}

}  // namespace mervo
