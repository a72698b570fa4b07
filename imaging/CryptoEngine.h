#pragma once
// CCryptoEngine: signatures of project files.
//
// Every project file the program writes gets a companion signature file, and a
// project is opened only when its signature matches. The scheme is the one of
// the Windows CryptoAPI "Microsoft Base Cryptographic Provider v1.0", so that a
// signature written there with the same key file verifies here and back:
//
//   - the key pair is read from a CryptoAPI PRIVATEKEYBLOB file (RSA, "RSA2");
//   - the file's MD5 digest is encrypted with an RC4 file key derived from that
//     digest as the base provider derives it (40 bits: the first 5 digest
//     bytes, used with the provider's 11 zero bytes of salt);
//   - the file key is stored as a SIMPLEBLOB wrapped with the RSA key (PKCS#1
//     v1.5 type 2 block, encrypted, stored little-endian).
//
// Signature file layout (at most 256 bytes):
//   byte 0        n, length of the encrypted digest (16)
//   byte 1        m, length of the SIMPLEBLOB
//   2 .. 2+n-1    the encrypted MD5 digest
//   2+n .. +m-1   the SIMPLEBLOB
// Since m is one byte and the file at most 256 bytes, the RSA modulus can be at
// most 226 bytes (1808 bits); LoadKey refuses longer keys.
//
// Failures are results (false / not completed) with a text in GetErrorText();
// nothing here throws or ends the program. Not thread-safe: one engine is used
// from one thread at a time.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct evp_md_st EVP_MD;

namespace imaging {

class CCryptoEngine {
public:
    // Largest modulus whose wrapped file key still fits the signature layout.
    static constexpr int kMaxModulusBytes = 256 - 2 - 16 - 12;
    // Size of the keys the set-up generates (the largest common size that fits).
    static constexpr int kDefaultKeyBits = 1536;

    struct VerifyResult {
        bool completed = false; // the check could be carried out to the comparison
        bool match = false;     // ... and the digest matched
        bool ok() const { return completed && match; }
    };

    CCryptoEngine();
    virtual ~CCryptoEngine();
    CCryptoEngine(const CCryptoEngine&) = delete;
    CCryptoEngine& operator=(const CCryptoEngine&) = delete;

    // Makes the hash available (MD5 of the default provider). Nothing when
    // already done.
    bool AcquireProvider();
    // Reads a PRIVATEKEYBLOB file whole and imports it, replacing any previous
    // key pair. Needs the provider. False (and no key) when the file cannot be
    // read, is not a valid RSA private-key blob, or its key is too long.
    bool LoadKey(const std::string& keyFilePath);
    bool HasKey() const { return m_hKeyPair != nullptr; }

    // Signs path into SignaturePath(path), or into sigPath. The signature file
    // is replaced atomically (written beside it under a temporary name, flushed,
    // renamed), so a failure leaves an old signature file as it was.
    bool SignFile(const std::string& path);
    bool SignFile(const std::string& path, const std::string& sigPath);

    // Checks path against SignaturePath(path), or against sigPath.
    VerifyResult VerifyFile(const std::string& path);
    VerifyResult VerifyFile(const std::string& path, const std::string& sigPath);

    // The signature file of path: the extension of the file name (from its
    // last ".") replaced by ".sig", or ".sig" appended when the name has none.
    static std::string SignaturePath(const std::string& path);

    const std::string& GetErrorText() const { return m_error; }

    // Generates a key pair of `bits` bits and writes it as a PRIVATEKEYBLOB to
    // path with mode 0600. Never replaces an existing file (returns false with
    // `error` set to say so). Used by the set-up and by the tests.
    static bool WriteNewKeyFile(const std::string& path, int bits, std::string& error);

private:
    bool fail(const std::string& text);

    // Provider state: the hash algorithm stands for the CryptoAPI provider.
    EVP_MD* m_hProv = nullptr;
    EVP_PKEY* m_hKeyPair = nullptr;
    std::string m_error;
};

// The building blocks of the signature, exposed so that tests can check each
// of them against OpenSSL's own primitives.
namespace capi {

constexpr uint32_t kCalgRsaKeyx = 0x0000a400;
constexpr uint32_t kCalgRsaSign = 0x00002400;
constexpr uint32_t kCalgRc4 = 0x00006801;
constexpr uint8_t kPrivateKeyBlob = 0x07;
constexpr uint8_t kSimpleBlob = 0x01;

// PRIVATEKEYBLOB <-> key pair. Parse returns nullptr with `error` set; the
// caller owns the result (EVP_PKEY_free).
EVP_PKEY* ParsePrivateKeyBlob(const uint8_t* data, size_t size, std::string& error);
std::vector<uint8_t> MakePrivateKeyBlob(EVP_PKEY* key, std::string& error);

// RC4 stream cipher (encrypts and decrypts in place).
void Rc4(const uint8_t* key, size_t keyLen, uint8_t* data, size_t len);

// The 40-bit file key the base provider derives from an MD5 hash object: the
// first 5 bytes of the digest.
std::array<uint8_t, 5> DeriveFileKey(const std::array<uint8_t, 16>& digest);
// The RC4 key schedule input the base provider uses for a file key of that
// many bytes: 40-bit keys carry 11 bytes of zero salt, other lengths none.
std::vector<uint8_t> Rc4KeyMaterial(const std::vector<uint8_t>& fileKey);

// SIMPLEBLOB of an RC4 file key wrapped with the public half of the key pair.
std::vector<uint8_t> WrapSimpleBlob(const std::vector<uint8_t>& fileKey, EVP_PKEY* keyPair, std::string& error);
// The file key inside a SIMPLEBLOB, unwrapped with the private half. False
// with `error` set when the blob is malformed or does not belong to the key.
bool UnwrapSimpleBlob(const uint8_t* blob, size_t size, EVP_PKEY* keyPair, std::vector<uint8_t>& fileKey,
                      std::string& error);

} // namespace capi

} // namespace imaging
