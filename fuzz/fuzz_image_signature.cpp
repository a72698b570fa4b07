// Fuzzes the readers of the signature code: the key file (a CryptoAPI
// private-key blob), the wrapped file key, and a whole signature file checked
// against a fixed project file. Any bytes must be refused or accepted without
// harm; a signature made from fuzz bytes must never match.
#include "imaging/CryptoEngine.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Fixture {
    EVP_PKEY* key = nullptr;
    imaging::CCryptoEngine engine;
    std::string folder, project, signature;

    Fixture()
    {
        char pattern[] = "/tmp/orlimba-fuzz-sig-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        folder = pattern;
        project = folder + "/velanza.vzp";
        signature = folder + "/velanza.sig";
        key = EVP_RSA_gen(512);
        std::string error;
        std::vector<uint8_t> blob = imaging::capi::MakePrivateKeyBlob(key, error);
        const std::string keyPath = folder + "/fuzz.key";
        write(keyPath, std::string(blob.begin(), blob.end()));
        write(project, "<velanza paginacorrente=\"0\" />\n");
        if (!engine.AcquireProvider() || !engine.LoadKey(keyPath))
            std::abort();
    }
    ~Fixture()
    {
        EVP_PKEY_free(key);
        for (const std::string& f : {project, signature, folder + "/fuzz.key"})
            ::unlink(f.c_str());
        ::rmdir(folder.c_str());
    }
    static void write(const std::string& path, const std::string& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            std::abort();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fx;
    std::string error;
    if (EVP_PKEY* parsed = imaging::capi::ParsePrivateKeyBlob(data, size, error))
        EVP_PKEY_free(parsed);

    std::vector<uint8_t> fileKey;
    imaging::capi::UnwrapSimpleBlob(data, size, fx.key, fileKey, error);

    Fixture::write(fx.signature, std::string(reinterpret_cast<const char*>(data), size));
    auto result = fx.engine.VerifyFile(fx.project);
    // A match would need the file key wrapped with this run's fresh key.
    if (result.match)
        std::abort();
    return 0;
}
