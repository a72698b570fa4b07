// Cost of saving a project: the crash-safe SaveProject (pending pair written,
// flushed, signed, checked and renamed into place) against the plain sequence
// of writing the project file and signing it beside it.
#include "imaging/CryptoEngine.h"
#include "model/Nodes.h"
#include "model/ProjectFile.h"
#include "model/VelanzaDoc.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Shared fixture for all three benchmarks: a new temporary folder, a key file written there and
// loaded into the crypto engine, and a document with 40 empty pages that is saved once.
struct Setup {
    std::string folder;
    imaging::CCryptoEngine crypto;
    std::unique_ptr<model::CVelanzaDoc> doc;

    Setup()
    {
        // mkdtemp fills in the six X characters in place, so the template must be a writable
        // array; if it fails, the process aborts rather than run the benchmarks without a folder.
        char pattern[] = "/tmp/orlimba-bench-doc-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        folder = pattern;
        std::string error;
        // The || chain stops at the first step that fails, and any failure aborts the process.
        if (!imaging::CCryptoEngine::WriteNewKeyFile(folder + "/private.key", 1536, error) || !crypto.AcquireProvider()
            || !crypto.LoadKey(folder + "/private.key"))
            std::abort();
        doc = model::CVelanzaDoc::CreateEmpty("Album", folder, 300, 200, crypto);
        auto& root = doc->Root();
        for (int i = 0; i < 40; ++i)
            root.AddChild(std::make_unique<treeNode::CPaginaTreeNode>(&root));
        // This first save puts a project file on disk, so BM_SaveTreeThenSign and BM_OpenProject
        // have a file to overwrite or open from their first iteration.
        doc->SaveProject();
    }
    ~Setup()
    {
        // The document is released before its folder is deleted.
        doc.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Setup& Shared()
{
    // A function-local static, built on the first call and destroyed at exit, so every benchmark
    // here works on the same 40-page document and folder.
    static Setup setup;
    return setup;
}

void BM_SaveTreeThenSign(benchmark::State& state)
{
    Setup& s = Shared();
    for (auto _ : state) {
        // Because of &&, the file is signed only when SaveTree succeeded; either failure gives
        // false.
        bool ok = model::SaveTree(s.doc->ProjectFile(), s.doc->Root()) && s.crypto.SignFile(s.doc->ProjectFile());
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_SaveTreeThenSign)->Unit(benchmark::kMillisecond);

void BM_SaveProjectCrashSafe(benchmark::State& state)
{
    Setup& s = Shared();
    for (auto _ : state) {
        bool ok = s.doc->SaveProject();
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_SaveProjectCrashSafe)->Unit(benchmark::kMillisecond);

void BM_OpenProject(benchmark::State& state)
{
    Setup& s = Shared();
    for (auto _ : state) {
        // Each iteration builds a new document from the file, and it is destroyed at the end of
        // the iteration, so the time includes that teardown.
        auto doc = model::CVelanzaDoc::Open(s.doc->ProjectFile(), s.crypto);
        benchmark::DoNotOptimize(doc.get());
    }
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
