// Project file signatures with OpenSSL 3, in the CryptoAPI base provider's
// formats (see CryptoEngine.h).
#include "imaging/CryptoEngine.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace imaging {

namespace {

// Length of an MD5 digest. hashFile checks the digest it gets against it, and a signature file's
// first byte must be at least this.
constexpr size_t kDigestLen = 16;
// Cap on a signature file: two length bytes, the encrypted digest and the wrapped key. VerifyFile
// refuses to read a longer file and SignFile refuses to write one.
constexpr size_t kMaxSignatureFile = 256;
// Cap on a key file read by LoadKey. The largest blob ParsePrivateKeyBlob accepts (16384 bits) is
// 20 + 2048 + 5 * 1024 + 2048 = 9236 bytes, well under it.
constexpr size_t kMaxKeyFile = 64 * 1024;
constexpr uint32_t kMagicRsa2 = 0x32415352; // "RSA2"

// BN_clear_free wipes a number's memory before freeing it, because these numbers hold private key
// parts.
struct BnFree {
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct CtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using CtxPtr = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// The text of OpenSSL's last error; the queue is cleared either way.
std::string opensslError(const char* what)
{
    // ERR_get_error takes the oldest queued error, so only that one is reported. ERR_clear_error
    // then drops any others, so they cannot turn up in a later message.
    unsigned long code = ERR_get_error();
    std::string text = what;
    if (code != 0) {
        char buf[256];
        ERR_error_string_n(code, buf, sizeof buf);
        text += ": ";
        text += buf;
    }
    ERR_clear_error();
    return text;
}

uint32_t readLe32(const uint8_t* p)
{
    // Caller must ensure four readable bytes at p. Example: bytes 00 02 00 00 give 0x200 = 512.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLe32(std::vector<uint8_t>& out, uint32_t v)
{
    // Low byte first. Example: 512 is appended as 00 02 00 00, the inverse of readLe32.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

std::string sysError(const std::string& what, const std::string& path, int err)
{
    // Gives text such as "cannot open /x/a.key: No such file or directory".
    return what + " " + path + ": " + std::strerror(err);
}

// Reads a whole file of at most maxSize bytes. False with `error` set otherwise.
bool readWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& data, std::string& error,
                   bool* tooLong = nullptr)
{
    // An empty file succeeds with empty data. tooLong is only ever set to true, so the caller must
    // start it at false.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = sysError("cannot open", path, errno);
        return false;
    }
    data.clear();
    uint8_t buf[4096];
    // Reads in 4 KiB chunks and retries reads cut short by a signal (EINTR).
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = sysError("cannot read", path, errno);
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        // The size is checked before appending, so data never holds more than maxSize bytes.
        // Example: with maxSize 256, a 256-byte file passes and a 257-byte file fails.
        if (data.size() + size_t(got) > maxSize) {
            if (tooLong)
                *tooLong = true;
            error = path + " is longer than " + std::to_string(maxSize) + " bytes";
            ::close(fd);
            return false;
        }
        data.insert(data.end(), buf, buf + got);
    }
    ::close(fd);
    return true;
}

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    // write may store fewer bytes than asked, so the loop advances past what was written until
    // nothing is left. A signal interruption is retried.
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += put;
        size -= size_t(put);
    }
    return true;
}

std::string folderOf(const std::string& path)
{
    // Examples: "a.sig" gives ".", "/a.sig" gives "/", "/x/y/a.sig" gives "/x/y".
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolder(const std::string& folder)
{
    // fsync on the folder makes a rename or link into it durable. Failures here are ignored,
    // because the file itself was already flushed.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes data to a new temporary file beside path (mode `mode`), flushes it.
// On success `tmp` names it; the caller renames or links it into place.
bool writeTemp(const std::string& path, const std::vector<uint8_t>& data, mode_t mode, std::string& tmp,
               std::string& error)
{
    // The temporary file sits in the same folder as path, so the later rename or link stays on one
    // file system.
    std::string pattern = path + ".XXXXXX";
    // mkstemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = sysError("cannot create a file beside", path, errno);
        return false;
    }
    tmp = name.data();
    // The mode is set before any data is written, so a key file is never readable under a wider
    // mode. The chain stops at the first failure.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
    // errno is taken right after the failing step, before close can overwrite it. A failing close
    // also makes the write fail.
    int err = errno;
    ok = (::close(fd) == 0) && ok;
    // On failure the temporary file is removed, so no partial file is left beside path.
    if (!ok) {
        error = sysError("cannot write", tmp, err);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Streams the file through md, the digest fetched by AcquireProvider, in 64 KiB chunks. An empty
// file hashes normally.
bool hashFile(const EVP_MD* md, const std::string& path, std::array<uint8_t, 16>& digest, std::string& error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = sysError("cannot open", path, errno);
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), md, nullptr) == 1;
    uint8_t buf[65536];
    while (ok) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        // A read cut short by a signal (EINTR) is retried without feeding anything to the digest.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = sysError("cannot read", path, errno);
            ::close(fd);
            return false;
        }
        if (got == 0)
            break;
        ok = EVP_DigestUpdate(ctx.get(), buf, size_t(got)) == 1;
    }
    ::close(fd);
    unsigned int len = 0;
    // The length check ensures the digest filled exactly the 16-byte array the callers compare and
    // encrypt.
    if (!ok || EVP_DigestFinal_ex(ctx.get(), digest.data(), &len) != 1 || len != kDigestLen) {
        error = opensslError("MD5 failed");
        return false;
    }
    return true;
}

// For an RSA key this is the modulus length in bytes, which is also the length of every RSA
// ciphertext. Example: 64 for a 512-bit key.
size_t modulusBytes(EVP_PKEY* key) { return size_t(EVP_PKEY_get_size(key)); }

} // namespace

// ---------------------------------------------------------------------------
// Building blocks

namespace capi {

// Returns a new key the caller must free with EVP_PKEY_free, or nullptr with error set. Each check
// below runs before any number is read.
EVP_PKEY* ParsePrivateKeyBlob(const uint8_t* data, size_t size, std::string& error)
{
    // BLOBHEADER (8) + RSAPUBKEY (12), then modulus (bitlen/8), prime1, prime2,
    // exponent1, exponent2, coefficient (bitlen/16 each), private exponent
    // (bitlen/8); every number little-endian.
    if (size < 20) {
        error = "key file too short for a key blob header (" + std::to_string(size) + " bytes)";
        return nullptr;
    }
    // Byte 0 must be the private-key blob type and byte 1 the version 2. Bytes 2 and 3 are not
    // checked.
    if (data[0] != kPrivateKeyBlob) {
        error = "not a private-key blob (blob type " + std::to_string(data[0]) + ")";
        return nullptr;
    }
    if (data[1] != 2) {
        error = "unsupported key blob version " + std::to_string(data[1]);
        return nullptr;
    }
    uint32_t alg = readLe32(data + 4);
    if (alg != kCalgRsaKeyx && alg != kCalgRsaSign) {
        error = "key blob algorithm is not RSA";
        return nullptr;
    }
    if (readLe32(data + 8) != kMagicRsa2) {
        error = "key blob has no RSA2 private key";
        return nullptr;
    }
    uint32_t bitlen = readLe32(data + 12);
    uint32_t pubexp = readLe32(data + 16);
    // A multiple of 16 bits makes each half-length field a whole number of bytes.
    if (bitlen < 384 || bitlen > 16384 || bitlen % 16 != 0) {
        error = "unsupported RSA key length " + std::to_string(bitlen) + " bits";
        return nullptr;
    }
    const size_t full = bitlen / 8, half = bitlen / 16;
    // Example: 512 bits gives full 64 and half 32, so need is 20 + 64 + 160 + 64 = 308. The size
    // must match exactly, so trailing bytes are refused.
    const size_t need = 20 + full + 5 * half + full;
    if (size != need) {
        error = "key blob of " + std::to_string(bitlen) + " bits must be " + std::to_string(need)
                + " bytes, the file has " + std::to_string(size);
        return nullptr;
    }
    // An RSA public exponent must be odd and at least 3.
    if (pubexp < 3 || pubexp % 2 == 0) {
        error = "invalid RSA public exponent " + std::to_string(pubexp);
        return nullptr;
    }

    const uint8_t* p = data + 20;
    // Reads each number little-endian and moves p past it. The lengths add up to need - 20, so p
    // never passes the end of data.
    auto take = [&p](size_t len) {
        BIGNUM* bn = BN_lebin2bn(p, int(len), nullptr);
        p += len;
        return BnPtr(bn);
    };
    BnPtr n = take(full), p1 = take(half), p2 = take(half), e1 = take(half), e2 = take(half), coef = take(half),
          d = take(full);
    BnPtr e(BN_new());
    // BN_lebin2bn and BN_new return null here only when memory runs out, since every length was
    // checked above.
    if (!n || !p1 || !p2 || !e1 || !e2 || !coef || !d || !e || !BN_set_word(e.get(), pubexp)) {
        error = opensslError("out of memory reading the key");
        return nullptr;
    }
    // The modulus must reach into its top byte. Example: for 512 bits it needs more than 504 bits,
    // so a blob cannot claim a longer key than its modulus holds.
    if (BN_num_bits(n.get()) <= int(bitlen) - 8) {
        error = "RSA modulus is shorter than the blob's " + std::to_string(bitlen) + " bits";
        return nullptr;
    }

    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    // Gives OpenSSL each of the blob's numbers under its RSA parameter name: modulus, both
    // exponents, both primes, the two CRT exponents and the coefficient.
    if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, d.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p1.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, p2.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, e1.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, e2.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, coef.get())) {
        error = opensslError("cannot build the RSA key");
        return nullptr;
    }
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()), OSSL_PARAM_free);
    CtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* raw = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1
        || EVP_PKEY_fromdata(ctx.get(), &raw, EVP_PKEY_KEYPAIR, params.get()) != 1) {
        error = opensslError("cannot build the RSA key");
        return nullptr;
    }
    // From here the unique_ptr frees the key on every failure path.
    PkeyPtr key(raw);
    // The numbers must form one consistent key pair (n = p q, d inverse of e...).
    CtxPtr check(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // pairwise_check tests that the public and private halves belong together, and private_check
    // tests the private exponent. A blob of random numbers fails here.
    if (!check || EVP_PKEY_pairwise_check(check.get()) != 1 || EVP_PKEY_private_check(check.get()) != 1) {
        error = opensslError("the key blob does not hold a consistent RSA key pair");
        return nullptr;
    }
    ERR_clear_error();
    // Leftover queued errors are dropped, and ownership passes to the caller.
    return key.release();
}

// Builds the same layout that ParsePrivateKeyBlob reads, with the numbers in the same order as its
// take calls. It always records the key-exchange RSA algorithm and returns an empty vector on
// failure.
std::vector<uint8_t> MakePrivateKeyBlob(EVP_PKEY* key, std::string& error)
{
    std::vector<uint8_t> out;
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                           OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                           OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1,
                           OSSL_PKEY_PARAM_RSA_D};
    int bits = EVP_PKEY_get_bits(key);
    // Example: 2048 bits gives 256-byte full fields and 128-byte half fields. Any length not
    // divisible by 16 cannot be split this way.
    if (bits <= 0 || bits % 16 != 0) {
        error = "the key length must be a multiple of 16 bits";
        return {};
    }
    BIGNUM* e = nullptr;
    // The blob stores the public exponent in four bytes, so one wider than 32 bits is refused.
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e) != 1 || BN_num_bits(e) > 32) {
        BN_free(e);
        error = opensslError("the key's public exponent does not fit a key blob");
        return {};
    }
    uint32_t pubexp = uint32_t(BN_get_word(e));
    BN_free(e);

    out.push_back(kPrivateKeyBlob);
    out.push_back(2);
    out.push_back(0);
    out.push_back(0);
    putLe32(out, kCalgRsaKeyx);
    putLe32(out, kMagicRsa2);
    putLe32(out, uint32_t(bits));
    putLe32(out, pubexp);
    for (int i = 0; i < 7; ++i) {
        // Index 0 (modulus) and index 6 (private exponent) take the full length, and the five
        // others take half.
        size_t len = (i == 0 || i == 6) ? size_t(bits) / 8 : size_t(bits) / 16;
        BIGNUM* bn = nullptr;
        if (EVP_PKEY_get_bn_param(key, names[i], &bn) != 1) {
            error = opensslError("the key has no private part");
            return {};
        }
        size_t at = out.size();
        out.resize(at + len);
        // BN_bn2lebinpad writes little-endian and zero-pads to len. It returns -1 when the number
        // needs more bytes, and then the whole blob is dropped.
        int ok = BN_bn2lebinpad(bn, out.data() + at, int(len));
        BN_clear_free(bn);
        if (ok < 0) {
            error = "a key component does not fit its blob field";
            return {};
        }
    }
    return out;
}

// The key schedule runs first, then each keystream byte is XORed into data in place, so the same
// call encrypts and decrypts. keyLen must not be zero.
void Rc4(const uint8_t* key, size_t keyLen, uint8_t* data, size_t len)
{
    uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uint8_t(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = uint8_t(j + s[i] + key[size_t(i) % keyLen]);
        std::swap(s[i], s[j]);
    }
    uint8_t a = 0, b = 0;
    for (size_t k = 0; k < len; ++k) {
        a = uint8_t(a + 1);
        b = uint8_t(b + s[a]);
        std::swap(s[a], s[b]);
        data[k] ^= s[uint8_t(s[a] + s[b])];
    }
}

std::array<uint8_t, 5> DeriveFileKey(const std::array<uint8_t, 16>& digest)
{
    // The file key is the first five digest bytes.
    std::array<uint8_t, 5> key;
    std::copy_n(digest.begin(), key.size(), key.begin());
    return key;
}

std::vector<uint8_t> Rc4KeyMaterial(const std::vector<uint8_t>& fileKey)
{
    // A five-byte key is zero-padded to 16 bytes and any other length is used as it is. Example: 5
    // key bytes plus 11 zero bytes. SignFile and VerifyFile both pass through here, so they derive
    // the same RC4 key.
    std::vector<uint8_t> material = fileKey;
    if (fileKey.size() == 5)
        material.resize(16, 0);
    return material;
}

std::vector<uint8_t> WrapSimpleBlob(const std::vector<uint8_t>& fileKey, EVP_PKEY* keyPair, std::string& error)
{
    // Encrypts the file key with the RSA public part under PKCS#1 v1.5 padding. The ciphertext
    // must be exactly the modulus length k.
    CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, keyPair, nullptr));
    size_t k = modulusBytes(keyPair);
    std::vector<uint8_t> enc(k);
    size_t encLen = k;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_encrypt(ctx.get(), enc.data(), &encLen, fileKey.data(), fileKey.size()) != 1 || encLen != k) {
        error = opensslError("cannot wrap the file key");
        return {};
    }
    // The header is 12 bytes: blob type, version 2, two zero bytes, the wrapped key's algorithm,
    // then the wrapping key's algorithm. Total 12 + k, e.g. 76 bytes for a 512-bit key.
    std::vector<uint8_t> blob;
    blob.push_back(kSimpleBlob);
    blob.push_back(2);
    blob.push_back(0);
    blob.push_back(0);
    putLe32(blob, kCalgRc4);
    putLe32(blob, kCalgRsaKeyx);
    blob.insert(blob.end(), enc.rbegin(), enc.rend()); // CryptoAPI stores it little-endian
    return blob;
}

bool UnwrapSimpleBlob(const uint8_t* blob, size_t size, EVP_PKEY* keyPair, std::vector<uint8_t>& fileKey,
                      std::string& error)
{
    size_t k = modulusBytes(keyPair);
    // The size must be exactly the 12-byte header plus one ciphertext for this key pair, so any
    // other length is refused before decryption.
    if (size != 12 + k) {
        error = "wrapped key of " + std::to_string(size) + " bytes does not belong to a " + std::to_string(k * 8)
                + "-bit key";
        return false;
    }
    if (blob[0] != kSimpleBlob || blob[1] != 2 || readLe32(blob + 4) != kCalgRc4
        || readLe32(blob + 8) != kCalgRsaKeyx) {
        error = "the wrapped key is not an RC4 SIMPLEBLOB for an RSA key";
        return false;
    }
    std::vector<uint8_t> enc(blob + 12, blob + size);
    // The stored ciphertext is little-endian, so it is reversed back to the big-endian order
    // OpenSSL decrypts.
    std::reverse(enc.begin(), enc.end());
    CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, keyPair, nullptr));
    std::vector<uint8_t> dec(k);
    size_t decLen = k;
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1
        || EVP_PKEY_decrypt(ctx.get(), dec.data(), &decLen, enc.data(), enc.size()) != 1) {
        error = opensslError("cannot unwrap the file key");
        return false;
    }
    // Only a 5 to 16 byte RC4 key is accepted. On every failure fileKey is left untouched.
    if (decLen < 5 || decLen > 16) {
        error = "the wrapped RC4 key has " + std::to_string(decLen) + " bytes";
        return false;
    }
    fileKey.assign(dec.begin(), dec.begin() + long(decLen));
    return true;
}

} // namespace capi

// ---------------------------------------------------------------------------
// CCryptoEngine

CCryptoEngine::CCryptoEngine() = default;

CCryptoEngine::~CCryptoEngine()
{
    // Either pointer may still be null, which both free functions accept.
    EVP_PKEY_free(m_hKeyPair);
    EVP_MD_free(m_hProv);
}

bool CCryptoEngine::fail(const std::string& text)
{
    // Records the message and drops OpenSSL's queue. Returning false lets callers write return
    // fail(...).
    m_error = text;
    ERR_clear_error();
    return false;
}

bool CCryptoEngine::AcquireProvider()
{
    // Fetches MD5 once and reuses it for every hash. This must succeed before LoadKey, SignFile or
    // VerifyFile can do anything.
    if (m_hProv)
        return true;
    m_hProv = EVP_MD_fetch(nullptr, "MD5", nullptr);
    if (!m_hProv)
        return fail(opensslError("MD5 is not available"));
    return true;
}

bool CCryptoEngine::LoadKey(const std::string& keyFilePath)
{
    if (!m_hProv)
        return fail("no cryptographic provider");
    // The old key is freed first, so a failed load leaves no key loaded at all.
    EVP_PKEY_free(m_hKeyPair);
    m_hKeyPair = nullptr;

    std::vector<uint8_t> data;
    std::string error;
    if (!readWholeFile(keyFilePath, kMaxKeyFile, data, error))
        return fail("key file: " + error);
    EVP_PKEY* key = capi::ParsePrivateKeyBlob(data.data(), data.size(), error);
    // The raw key bytes are wiped as soon as they are parsed, whether or not parsing succeeded.
    OPENSSL_cleanse(data.data(), data.size());
    if (!key)
        return fail("key file " + keyFilePath + ": " + error);
    // The wrapped key in a signature file is 12 + modulus bytes and must fit its one-byte length
    // and the 256-byte file, so larger keys are refused here rather than at signing.
    if (modulusBytes(key) > size_t(kMaxModulusBytes)) {
        int bits = EVP_PKEY_get_bits(key);
        EVP_PKEY_free(key);
        return fail("key file " + keyFilePath + ": a " + std::to_string(bits)
                    + "-bit key does not fit the signature file (at most " + std::to_string(kMaxModulusBytes * 8)
                    + " bits)");
    }
    m_hKeyPair = key;
    m_error.clear();
    return true;
}

std::string CCryptoEngine::SignaturePath(const std::string& path)
{
    // Only a dot inside the last name part counts. Examples: "/a/velanza.vzp" gives
    // "/a/velanza.sig", and "/a.b/name" gives "/a.b/name.sig".
    size_t slash = path.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        return path + ".sig";
    return path.substr(0, dot) + ".sig";
}

bool CCryptoEngine::SignFile(const std::string& path) { return SignFile(path, SignaturePath(path)); }

// Hashes the file, takes its first five digest bytes as the RC4 key, encrypts the digest with it
// and wraps the key with RSA. Writes byte 16, the blob length, the 16 encrypted bytes and then the
// blob.
bool CCryptoEngine::SignFile(const std::string& path, const std::string& sigPath)
{
    if (!m_hProv)
        return fail("no cryptographic provider");
    if (!m_hKeyPair)
        return fail("no signature key loaded");
    std::array<uint8_t, 16> digest;
    std::string error;
    if (!hashFile(m_hProv, path, digest, error))
        return fail(error);

    std::array<uint8_t, 5> fileKey = capi::DeriveFileKey(digest);
    std::vector<uint8_t> keyBytes(fileKey.begin(), fileKey.end());
    std::vector<uint8_t> material = capi::Rc4KeyMaterial(keyBytes);
    std::array<uint8_t, 16> encrypted = digest;
    capi::Rc4(material.data(), material.size(), encrypted.data(), encrypted.size());

    std::vector<uint8_t> blob = capi::WrapSimpleBlob(keyBytes, m_hKeyPair, error);
    if (blob.empty())
        return fail(error);
    // Example: a 512-bit key gives a 76-byte blob and a 94-byte signature file.
    if (blob.size() > 255 || 2 + kDigestLen + blob.size() > kMaxSignatureFile)
        return fail("the wrapped key does not fit the signature file");

    std::vector<uint8_t> sig;
    sig.push_back(uint8_t(kDigestLen));
    sig.push_back(uint8_t(blob.size()));
    sig.insert(sig.end(), encrypted.begin(), encrypted.end());
    sig.insert(sig.end(), blob.begin(), blob.end());

    std::string tmp;
    // Writing to a temporary file and renaming it over sigPath means a reader sees either the old
    // signature or the whole new one.
    if (!writeTemp(sigPath, sig, 0644, tmp, error))
        return fail(error);
    if (::rename(tmp.c_str(), sigPath.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail(sysError("cannot write", sigPath, err));
    }
    syncFolder(folderOf(sigPath));
    m_error.clear();
    return true;
}

CCryptoEngine::VerifyResult CCryptoEngine::VerifyFile(const std::string& path)
{
    return VerifyFile(path, SignaturePath(path));
}

// Each early return leaves result as default-constructed with m_error set. Only the path that
// reaches the comparison sets completed.
CCryptoEngine::VerifyResult CCryptoEngine::VerifyFile(const std::string& path, const std::string& sigPath)
{
    VerifyResult result;
    if (!m_hProv) {
        fail("no cryptographic provider");
        return result;
    }
    if (!m_hKeyPair) {
        fail("no signature key loaded");
        return result;
    }
    std::array<uint8_t, 16> digest;
    std::string error;
    if (!hashFile(m_hProv, path, digest, error)) {
        fail(error);
        return result;
    }
    std::vector<uint8_t> sig;
    if (!readWholeFile(sigPath, kMaxSignatureFile, sig, error)) {
        fail("signature: " + error);
        return result;
    }
    if (sig.size() < 2) {
        fail("signature file " + sigPath + " is too short (" + std::to_string(sig.size()) + " bytes)");
        return result;
    }
    // Byte 0 is the encrypted digest's length n and byte 1 the wrapped key's length m, and they
    // are followed by those n and m bytes.
    size_t n = sig[0], m = sig[1];
    // n must be at least 16 because the first 16 decrypted bytes are compared with the digest.
    // Bytes after 2 + n + m are ignored. Example: 94 bytes with n 16 and m 76 passes.
    if (n < kDigestLen || 2 + n + m > sig.size()) {
        fail("signature file " + sigPath + " is damaged (lengths " + std::to_string(n) + " and " + std::to_string(m)
             + " in " + std::to_string(sig.size()) + " bytes)");
        return result;
    }
    std::vector<uint8_t> fileKey;
    if (!capi::UnwrapSimpleBlob(sig.data() + 2 + n, m, m_hKeyPair, fileKey, error)) {
        fail("signature file " + sigPath + ": " + error);
        return result;
    }
    std::vector<uint8_t> material = capi::Rc4KeyMaterial(fileKey);
    std::vector<uint8_t> decrypted(sig.begin() + 2, sig.begin() + 2 + long(n));
    // RC4 with the unwrapped key reverses SignFile's encryption. A wrong key gives unrelated
    // bytes, which then fail the comparison.
    capi::Rc4(material.data(), material.size(), decrypted.data(), decrypted.size());
    OPENSSL_cleanse(material.data(), material.size());

    // completed says the check ran to the end. match alone tells whether the file still has the
    // digest that was signed.
    result.completed = true;
    result.match = std::equal(digest.begin(), digest.end(), decrypted.begin());
    if (!result.match)
        fail(path + " does not match its signature");
    else
        m_error.clear();
    return result;
}

bool CCryptoEngine::WriteNewKeyFile(const std::string& path, int bits, std::string& error)
{
    // The same 16-bit rule as MakePrivateKeyBlob, with the size bounded by what a signature file
    // can hold.
    if (bits < 512 || bits > kMaxModulusBytes * 8 || bits % 16 != 0) {
        error = "the key length must be a multiple of 16 from 512 to " + std::to_string(kMaxModulusBytes * 8) + " bits";
        return false;
    }
    struct stat st;
    // lstat also finds a dangling symbolic link, so no existing name at path is ever replaced.
    if (::lstat(path.c_str(), &st) == 0) {
        error = path + " already exists";
        return false;
    }
    EVP_PKEY* raw = EVP_RSA_gen(unsigned(bits));
    if (!raw) {
        error = opensslError("cannot generate an RSA key");
        return false;
    }
    PkeyPtr key(raw);
    std::vector<uint8_t> blob = capi::MakePrivateKeyBlob(key.get(), error);
    if (blob.empty())
        return false;
    std::string tmp;
    bool ok = writeTemp(path, blob, 0600, tmp, error);
    // The blob is wiped whether or not the write succeeded.
    OPENSSL_cleanse(blob.data(), blob.size());
    if (!ok)
        return false;
    // link() never replaces an existing file: a key made meanwhile by someone
    // else stays.
    int linked = ::link(tmp.c_str(), path.c_str());
    // Falls back to rename only when hard links are refused and path is still absent, because
    // rename would replace a file created since.
    if (linked != 0 && (errno == EPERM || errno == EOPNOTSUPP) && ::lstat(path.c_str(), &st) != 0)
        linked = ::rename(tmp.c_str(), path.c_str()); // a file system without hard links
    // EEXIST means a file appeared at path after the check above, and that file is kept.
    if (linked != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        error = err == EEXIST ? path + " already exists" : sysError("cannot write", path, err);
        return false;
    }
    ::unlink(tmp.c_str());
    // After a successful link the key has two names, so the temporary one is removed. After the
    // rename fallback it is already gone.
    syncFolder(folderOf(path));
    return true;
}

} // namespace imaging
