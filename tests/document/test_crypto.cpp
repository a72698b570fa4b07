// Project file signatures: key blobs, the signature file layout and its checks,
// each compared with what OpenSSL's own primitives produce.
#include "imaging/CryptoEngine.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sys/stat.h>

using imaging::CCryptoEngine;
namespace capi = imaging::capi;
using testutil::ReadFile;
using testutil::TempFolder;
using testutil::WriteFile;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The reference MD5, computed with OpenSSL's one-shot EVP_Digest.
std::array<uint8_t, 16> OpensslMd5(const std::string& data)
{
    std::array<uint8_t, 16> out{};
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_md5(), nullptr);
    return out;
}

// RC4 as OpenSSL's legacy provider does it, in a library context of its own.
class LegacyRc4 {
public:
    LegacyRc4()
    {
        // A separate library context keeps the legacy provider out of the default context that the
        // engine under test and the other helpers use.
        m_ctx = OSSL_LIB_CTX_new();
        m_legacy = OSSL_PROVIDER_load(m_ctx, "legacy");
        // Once a provider is loaded explicitly into a context, the default one is not loaded
        // automatically, so it is loaded here as well.
        m_default = OSSL_PROVIDER_load(m_ctx, "default");
        if (m_legacy)
            m_cipher = EVP_CIPHER_fetch(m_ctx, "RC4", nullptr);
        // A missing legacy provider leaves entries on OpenSSL's error queue; clearing them keeps
        // later checks clean, and available() then reports false.
        ERR_clear_error();
    }
    ~LegacyRc4()
    {
        EVP_CIPHER_free(m_cipher);
        if (m_legacy)
            OSSL_PROVIDER_unload(m_legacy);
        if (m_default)
            OSSL_PROVIDER_unload(m_default);
        OSSL_LIB_CTX_free(m_ctx);
    }
    bool available() const { return m_cipher != nullptr; }
    Bytes crypt(const Bytes& key, const Bytes& data) const
    {
        EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
        // Room for one extra block, as the EVP API allows. RC4 is a stream cipher, so the final
        // resize leaves exactly the input's length.
        Bytes out(data.size() + 16);
        int len1 = 0, len2 = 0;
        EVP_EncryptInit_ex2(c, m_cipher, nullptr, nullptr, nullptr);
        // Choosing the cipher, then setting the length, then giving the key lets keys of 1, 5, 16
        // or 40 bytes be used as they are rather than at the cipher's default length.
        EVP_CIPHER_CTX_set_key_length(c, int(key.size()));
        EVP_EncryptInit_ex2(c, nullptr, key.data(), nullptr, nullptr);
        EVP_EncryptUpdate(c, out.data(), &len1, data.data(), int(data.size()));
        EVP_EncryptFinal_ex(c, out.data() + len1, &len2);
        EVP_CIPHER_CTX_free(c);
        out.resize(size_t(len1 + len2));
        return out;
    }

private:
    OSSL_LIB_CTX* m_ctx = nullptr;
    OSSL_PROVIDER* m_legacy = nullptr;
    OSSL_PROVIDER* m_default = nullptr;
    EVP_CIPHER* m_cipher = nullptr;
};

struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// The key file read by OpenSSL's own reader of Microsoft key blobs.
Pkey OpensslReadKeyBlob(const std::string& path)
{
    std::string blob = ReadFile(path);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(blob.data());
    // b2i_PrivateKey advances p and returns null when it cannot read the blob.
    return Pkey(b2i_PrivateKey(&p, long(blob.size())));
}

// Keys A and B are made once and shared by every test in the suite. Each test gets a new engine
// loaded with key A and its own folder holding a small project file.
class CryptoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Held by pointer so that the shared folder is created and removed with the suite rather
        // than at static initialisation and exit.
        s_folder = new TempFolder;
        std::string error;
        ASSERT_TRUE(CCryptoEngine::WriteNewKeyFile(KeyA(), 1024, error)) << error;
        ASSERT_TRUE(CCryptoEngine::WriteNewKeyFile(KeyB(), 1024, error)) << error;
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    static std::string KeyA() { return *s_folder / "a.key"; }
    static std::string KeyB() { return *s_folder / "b.key"; }

    void SetUp() override
    {
        ASSERT_TRUE(m_engine.AcquireProvider());
        ASSERT_TRUE(m_engine.LoadKey(KeyA())) << m_engine.GetErrorText();
        // SignFile writes velanza.sig next to velanza.vzp, and m_sig names it so tests can read or
        // damage it.
        m_file = m_dir / "velanza.vzp";
        m_sig = m_dir / "velanza.sig";
        WriteFile(m_file, "<velanza paginacorrente=\"0\" />\n");
    }

    static TempFolder* s_folder;
    CCryptoEngine m_engine;
    TempFolder m_dir;
    std::string m_file, m_sig;
};
TempFolder* CryptoTest::s_folder = nullptr;

TEST_F(CryptoTest, KeyBlobReadsAndWritesLikeOpenssl)
{
    // Ours -> OpenSSL's reader.
    Pkey theirs = OpensslReadKeyBlob(KeyA());
    ASSERT_TRUE(theirs);
    std::string error;
    Bytes ours = ToBytes(ReadFile(KeyA()));
    Pkey parsed(capi::ParsePrivateKeyBlob(ours.data(), ours.size(), error));
    ASSERT_TRUE(parsed) << error;
    // EVP_PKEY_eq returns 1 only when the two keys are equal.
    EXPECT_EQ(EVP_PKEY_eq(theirs.get(), parsed.get()), 1);
    EXPECT_EQ(EVP_PKEY_get_bits(parsed.get()), 1024);
    // The blob names a key-exchange key, so that CryptoAPI can wrap with it.
    EXPECT_EQ(ours[0], capi::kPrivateKeyBlob);
    // The algorithm field starts at byte 4 and is little-endian; its low two bytes are compared.
    EXPECT_EQ(ours[4] | ours[5] << 8, int(capi::kCalgRsaKeyx));

    // OpenSSL's writer -> ours, and ours writes it back byte for byte.
    BIO* mem = BIO_new(BIO_s_mem());
    ASSERT_GT(i2b_PrivateKey_bio(mem, theirs.get()), 0);
    char* data = nullptr;
    // BIO_get_mem_data points into the BIO's own buffer, so the bytes are copied before BIO_free.
    long len = BIO_get_mem_data(mem, &data);
    Bytes written(data, data + len);
    BIO_free(mem);
    Pkey back(capi::ParsePrivateKeyBlob(written.data(), written.size(), error));
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(EVP_PKEY_eq(theirs.get(), back.get()), 1);
    // MakePrivateKeyBlob must reproduce OpenSSL's bytes exactly, not just an equivalent key.
    EXPECT_EQ(capi::MakePrivateKeyBlob(back.get(), error), written);
}

TEST_F(CryptoTest, DamagedKeyBlobsAreRefusedWithAReason)
{
    const Bytes good = ToBytes(ReadFile(KeyA()));
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    // Offsets used: byte 0 is the type, 1 the version, 4-5 the algorithm, 8-11 the magic, 12-15
    // the bit length, 16-19 the public exponent, and from 20 the modulus. That is 128 bytes for a
    // 1024-bit key, so 20+128+3 falls in the first prime. The private exponent comes last, so
    // size-7 falls inside it.
    const Case cases[] = {
            {"empty", [](Bytes& b) { b.clear(); }},
            {"header only", [](Bytes& b) { b.resize(20); }},
            {"one byte short", [](Bytes& b) { b.pop_back(); }},
            {"one byte long", [](Bytes& b) { b.push_back(0); }},
            {"public-key blob", [](Bytes& b) { b[0] = 0x06; }},
            {"version 3", [](Bytes& b) { b[1] = 3; }},
            {"not RSA", [](Bytes& b) { b[5] = 0x66; }},
            {"RSA1 magic", [](Bytes& b) { b[11] = '1'; }},
            {"odd bit length", [](Bytes& b) { b[12] = 0x08; }},
            {"huge bit length",
             [](Bytes& b) {
                 b[14] = 0xff;
                 b[15] = 0xff;
             }},
            {"even exponent",
             [](Bytes& b) {
                 b[16] = 0x02;
                 b[17] = 0;
                 b[18] = 0;
             }},
            {"changed prime", [](Bytes& b) { b[20 + 128 + 3] ^= 0x40; }},
            {"changed private exponent", [](Bytes& b) { b[b.size() - 7] ^= 0x01; }},
    };
    // Each damaged blob must fail both the parser, with a reason, and the engine's LoadKey, which
    // must leave the engine without a key.
    for (const auto& c : cases) {
        Bytes blob = good;
        c.damage(blob);
        std::string error;
        Pkey key(capi::ParsePrivateKeyBlob(blob.data(), blob.size(), error));
        EXPECT_FALSE(key) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;

        std::string path = m_dir / "damaged.key";
        WriteFile(path, std::string(blob.begin(), blob.end()));
        CCryptoEngine engine;
        ASSERT_TRUE(engine.AcquireProvider());
        EXPECT_FALSE(engine.LoadKey(path)) << c.what;
        EXPECT_FALSE(engine.HasKey()) << c.what;
    }
}

TEST(CryptoRc4, MatchesOpensslLegacyRc4)
{
    LegacyRc4 reference;
    if (!reference.available())
        GTEST_SKIP() << "OpenSSL legacy provider not installed";
    // A fixed seed makes every run use the same bytes; the key lengths range from 1 to 40 bytes.
    std::mt19937 rng(7);
    for (size_t keyLen : {5u, 16u, 1u, 40u}) {
        Bytes key(keyLen), data(300);
        for (auto& b : key)
            b = uint8_t(rng());
        for (auto& b : data)
            b = uint8_t(rng());
        Bytes ours = data;
        capi::Rc4(key.data(), key.size(), ours.data(), ours.size());
        EXPECT_EQ(ours, reference.crypt(key, data)) << "key length " << keyLen;
        // RC4 is its own inverse, so a second pass with the same key restores the data.
        capi::Rc4(key.data(), key.size(), ours.data(), ours.size());
        EXPECT_EQ(ours, data);
    }
}

// Takes a signature file apart with OpenSSL's primitives alone: the RSA key
// from OpenSSL's key blob reader, RSA PKCS#1 v1.5 decryption, MD5 and RC4.
TEST_F(CryptoTest, SignatureLayoutRebuiltWithOpensslPrimitives)
{
    LegacyRc4 rc4;
    if (!rc4.available())
        GTEST_SKIP() << "OpenSSL legacy provider not installed";
    ASSERT_TRUE(m_engine.SignFile(m_file)) << m_engine.GetErrorText();
    Bytes sig = ToBytes(ReadFile(m_sig));
    // Two length bytes, the 16-byte encrypted digest, the 12-byte header and 128 bytes of key
    // wrapped with 1024-bit RSA: 158 bytes in all.
    ASSERT_EQ(sig.size(), 2u + 16u + 12u + 128u);
    EXPECT_EQ(sig[0], 16);
    // sig[0] is the digest's length and sig[1] the length of the header plus the wrapped key.
    EXPECT_EQ(sig[1], 12 + 128);
    // SIMPLEBLOB header: type 1, version 2, RC4 key wrapped by an RSA exchange key.
    const Bytes header(sig.begin() + 18, sig.begin() + 30);
    EXPECT_EQ(header, (Bytes{1, 2, 0, 0, 0x01, 0x68, 0, 0, 0x00, 0xa4, 0, 0}));

    Pkey key = OpensslReadKeyBlob(KeyA());
    ASSERT_TRUE(key);
    // The wrapped key runs from byte 30 to the end of the file.
    Bytes wrapped(sig.begin() + 30, sig.end());
    std::reverse(wrapped.begin(), wrapped.end()); // little-endian on disk
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr);
    EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    Bytes fileKey(128);
    size_t fileKeyLen = fileKey.size();
    // PKCS#1 v1.5 decryption with key A must succeed and yields the file key.
    ASSERT_EQ(EVP_PKEY_decrypt(ctx, fileKey.data(), &fileKeyLen, wrapped.data(), wrapped.size()), 1);
    EVP_PKEY_CTX_free(ctx);
    fileKey.resize(fileKeyLen);

    const auto digest = OpensslMd5(ReadFile(m_file));
    // 40-bit key: the first five digest bytes...
    EXPECT_EQ(fileKey, Bytes(digest.begin(), digest.begin() + 5));
    // ...used by RC4 with eleven zero bytes of salt.
    Bytes rc4Key = fileKey;
    rc4Key.resize(16, 0);
    // Bytes 2 to 17 hold the encrypted digest, which must decrypt to the full 16-byte MD5 of the
    // project file.
    Bytes decrypted = rc4.crypt(rc4Key, Bytes(sig.begin() + 2, sig.begin() + 18));
    EXPECT_EQ(decrypted, Bytes(digest.begin(), digest.end()));
}

// A signature written the way CryptoAPI writes it (built here from OpenSSL's
// primitives) verifies; the same without the provider's salt does not.
TEST_F(CryptoTest, VerifiesSignatureBuiltWithOpensslPrimitives)
{
    LegacyRc4 rc4;
    if (!rc4.available())
        GTEST_SKIP() << "OpenSSL legacy provider not installed";
    Pkey key = OpensslReadKeyBlob(KeyA());
    ASSERT_TRUE(key);
    const auto digest = OpensslMd5(ReadFile(m_file));
    const Bytes fileKey(digest.begin(), digest.begin() + 5);

    // Writes a signature in the layout checked above: the RC4-encrypted digest, the header, and
    // the file key RSA-wrapped with key A and reversed to little-endian. With salted false, RC4
    // uses the bare 5-byte key.
    auto build = [&](bool salted) {
        Bytes rc4Key = fileKey;
        if (salted)
            rc4Key.resize(16, 0);
        Bytes enc = rc4.crypt(rc4Key, Bytes(digest.begin(), digest.end()));
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr);
        EVP_PKEY_encrypt_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        Bytes wrapped(128);
        size_t len = wrapped.size();
        EVP_PKEY_encrypt(ctx, wrapped.data(), &len, fileKey.data(), fileKey.size());
        EVP_PKEY_CTX_free(ctx);
        std::reverse(wrapped.begin(), wrapped.end());
        // 16 is the digest's length and 140 is the 12-byte header plus the 128-byte wrapped key.
        Bytes sig{16, 140};
        sig.insert(sig.end(), enc.begin(), enc.end());
        const Bytes header{1, 2, 0, 0, 0x01, 0x68, 0, 0, 0x00, 0xa4, 0, 0};
        sig.insert(sig.end(), header.begin(), header.end());
        sig.insert(sig.end(), wrapped.begin(), wrapped.end());
        WriteFile(m_sig, std::string(sig.begin(), sig.end()));
    };
    build(true);
    EXPECT_TRUE(m_engine.VerifyFile(m_file).ok()) << m_engine.GetErrorText();
    build(false);
    auto r = m_engine.VerifyFile(m_file);
    // Verification ran to the end, but the digest did not match; this tells a wrong digest apart
    // from a failure to verify at all.
    EXPECT_TRUE(r.completed);
    EXPECT_FALSE(r.match);
}

TEST_F(CryptoTest, SignedFileVerifiesAndEveryDamageIsCaught)
{
    ASSERT_TRUE(m_engine.SignFile(m_file)) << m_engine.GetErrorText();
    ASSERT_TRUE(m_engine.VerifyFile(m_file).ok()) << m_engine.GetErrorText();
    const std::string file = ReadFile(m_file), sig = ReadFile(m_sig);

    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    const Case cases[] = {
            {"one byte of the file changed",
             [&] {
                 std::string f = file;
                 f[3] ^= 1;
                 WriteFile(m_file, f);
             }},
            {"one byte appended to the file", [&] { WriteFile(m_file, file + " "); }},
            {"signature deleted", [&] { std::remove(m_sig.c_str()); }},
            {"empty signature", [&] { WriteFile(m_sig, ""); }},
            {"300-byte signature", [&] { WriteFile(m_sig, sig + std::string(300 - sig.size(), '\0')); }},
            {"signature cut short", [&] { WriteFile(m_sig, sig.substr(0, sig.size() - 1)); }},
            {"encrypted digest changed",
             [&] {
                 std::string s = sig;
                 s[5] ^= 0x80;
                 WriteFile(m_sig, s);
             }},
            {"wrapped key changed",
             [&] {
                 std::string s = sig;
                 s[100] ^= 0x01;
                 WriteFile(m_sig, s);
             }},
            {"n lies",
             [&] {
                 // Bytes 0 and 1 are the two length fields, and setting either to a value that
                 // disagrees with the rest of the file must be caught.
                 std::string s = sig;
                 s[0] = char(200);
                 WriteFile(m_sig, s);
             }},
            {"m lies",
             [&] {
                 std::string s = sig;
                 s[1] = char(20);
                 WriteFile(m_sig, s);
             }},
            {"file deleted", [&] { std::remove(m_file.c_str()); }},
    };
    // Each case starts from the good pair and first confirms that it verifies, so any failure
    // comes from that case's damage alone. Each failure must also leave an error text.
    for (const auto& c : cases) {
        WriteFile(m_file, file);
        WriteFile(m_sig, sig);
        ASSERT_TRUE(m_engine.VerifyFile(m_file).ok());
        c.damage();
        EXPECT_FALSE(m_engine.VerifyFile(m_file).ok()) << c.what;
        EXPECT_FALSE(m_engine.GetErrorText().empty()) << c.what;
    }
    // Signing again after the damage gives a signature that verifies.
    WriteFile(m_file, file + "changed");
    ASSERT_TRUE(m_engine.SignFile(m_file));
    EXPECT_TRUE(m_engine.VerifyFile(m_file).ok());
}

TEST_F(CryptoTest, AnotherKeyDoesNotVerify)
{
    ASSERT_TRUE(m_engine.SignFile(m_file));
    // Key B was generated independently, so it cannot verify a signature made with key A.
    CCryptoEngine other;
    ASSERT_TRUE(other.AcquireProvider());
    ASSERT_TRUE(other.LoadKey(KeyB()));
    EXPECT_FALSE(other.VerifyFile(m_file).ok());
}

TEST_F(CryptoTest, WithoutKeyNothingIsSignedAndNothingVerifies)
{
    ASSERT_TRUE(m_engine.SignFile(m_file));
    const std::string oldSig = ReadFile(m_sig);
    WriteFile(m_file, "changed");

    // AcquireProvider is never called, so LoadKey fails even with a good key file.
    CCryptoEngine noProvider;
    EXPECT_FALSE(noProvider.LoadKey(KeyA()));
    CCryptoEngine noKey;
    ASSERT_TRUE(noKey.AcquireProvider());
    EXPECT_FALSE(noKey.LoadKey(m_dir / "missing.key"));
    for (CCryptoEngine* e : {&noProvider, &noKey}) {
        EXPECT_FALSE(e->SignFile(m_file));
        EXPECT_EQ(ReadFile(m_sig), oldSig); // the old signature stays as it was
        auto r = e->VerifyFile(m_file);
        EXPECT_FALSE(r.completed);
        EXPECT_FALSE(r.match);
    }
    // A missing project file leaves the old signature too.
    EXPECT_FALSE(m_engine.SignFile(m_dir / "missing.vzp", m_sig));
    EXPECT_EQ(ReadFile(m_sig), oldSig);
}

TEST(CryptoSignaturePath, ExtensionOfTheFileNameIsReplaced)
{
    // The last extension of the file name becomes .sig, or .sig is appended when the name has
    // none. A dot in a folder name is not an extension, and a name such as .hidden becomes .sig.
    const std::pair<const char*, const char*> cases[] = {
            {"/p/Rossi/velanza.vzp", "/p/Rossi/velanza.sig"},
            {"velanza.vzp", "velanza.sig"},
            {"/p/noext", "/p/noext.sig"},
            {"/p/my.album/noext", "/p/my.album/noext.sig"},
            {"/p/a.tar.gz", "/p/a.tar.sig"},
            {"/p/.hidden", "/p/.sig"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(CCryptoEngine::SignaturePath(in), out) << in;
}

TEST(CryptoKeyFile, NewKeyIsPrivateNeverReplacedAndLongKeysRefused)
{
    TempFolder dir;
    std::string error;
    const std::string path = dir / "private.key";
    ASSERT_TRUE(CCryptoEngine::WriteNewKeyFile(path, 1024, error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string first = ReadFile(path);
    // An existing path is refused, and its bytes stay as they were.
    EXPECT_FALSE(CCryptoEngine::WriteNewKeyFile(path, 1024, error));
    EXPECT_EQ(ReadFile(path), first);

    // The largest key whose signature fits 256 bytes is accepted, a 2048-bit
    // key (whose wrapped file key alone is 268 bytes) is refused by name.
    EXPECT_FALSE(CCryptoEngine::WriteNewKeyFile(dir / "big.key", 2048, error));
    // A 2048-bit key made by OpenSSL itself and written as a blob shows that LoadKey refuses an
    // oversized key that did not come from WriteNewKeyFile.
    Pkey big(EVP_RSA_gen(2048));
    std::string bigBlob;
    {
        Bytes blob = capi::MakePrivateKeyBlob(big.get(), error);
        bigBlob.assign(blob.begin(), blob.end());
    }
    WriteFile(dir / "big.key", bigBlob);
    CCryptoEngine engine;
    ASSERT_TRUE(engine.AcquireProvider());
    EXPECT_FALSE(engine.LoadKey(dir / "big.key"));
    // The error text must name the key's bit count.
    EXPECT_NE(engine.GetErrorText().find("2048"), std::string::npos) << engine.GetErrorText();

    // A key of kDefaultKeyBits must give a signature of at most 256 bytes that also verifies.
    ASSERT_TRUE(CCryptoEngine::WriteNewKeyFile(dir / "default.key", CCryptoEngine::kDefaultKeyBits, error));
    ASSERT_TRUE(engine.LoadKey(dir / "default.key")) << engine.GetErrorText();
    WriteFile(dir / "f.vzp", "x");
    ASSERT_TRUE(engine.SignFile(dir / "f.vzp"));
    EXPECT_LE(ReadFile(dir / "f.sig").size(), 256u);
    EXPECT_TRUE(engine.VerifyFile(dir / "f.vzp").ok());
}

} // namespace
