// The project check against opening the project it checks.
//
// One album of 40 pages (297 x 210 mm) with 200 photographs, five a page,
// each its own 3000 x 2000 JPEG reference (and its 300 x 200 preview), saved
// and signed as the program saves it. Made once, before timing.
//
//  BM_OpenProject: opening it as the program does: the project file read
//      and its signature verified, the album built, the image list read.
//      The baseline.
//  BM_CheckProject: the whole check of the opened album (every picture's
//      header read, resolution, trim, fonts, slots, pages), as
//      "orlimba-cli check" and the "Verifica" button run it. Nothing is
//      decoded.
//  BM_CheckPage: the check of one page alone, as the page view asks for its
//      low-resolution marks at every frame.
//
// Compare BM_CheckProject with BM_OpenProject of the same run.
#include "imaging/CryptoEngine.h"
#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/HeadlessHost.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/Preflight.h"
#include "model/VelanzaDoc.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 40;
constexpr int kPhotosPerPage = 5;

struct Album {
    fs::path tmp;
    fs::path key;
    std::string projectFile;
    std::string error;

    Album()
    {
        char pattern[] = "/tmp/orlimba-bench-check-XXXXXX";
        if (!::mkdtemp(pattern)) {
            error = "no temporary folder";
            return;
        }
        tmp = pattern;
        key = tmp / "private.key";
        imaging::CCryptoEngine crypto;
        if (!imaging::CCryptoEngine::WriteNewKeyFile(key.string(), 1024, error) || !crypto.AcquireProvider()
            || !crypto.LoadKey(key.string())) {
            error = "no signing key: " + error;
            return;
        }
        velz_imagelist::InstallImageListWriter();
        auto doc = model::CVelanzaDoc::CreateEmpty("Sposi", tmp.string(), 297, 210, crypto);
        const fs::path folder = doc->ProjectFolder();
        imaging::CImage reference, preview;
        if (!Gradient(reference, 3000, 2000) || !Gradient(preview, 300, 200)) {
            error = "cannot make the pictures";
            return;
        }
        treeNode::CVelanzaTreeNode& root = doc->Root();
        for (int p = 0; p < kPages; ++p) {
            root.NewPage();
            treeNode::CPaginaTreeNode* page = root.Page(p);
            for (int i = 0; i < kPhotosPerPage; ++i) {
                const std::string name = std::to_string(p * kPhotosPerPage + i + 1) + ".jpg";
                if (!imaging::SaveImage(reference, (folder / "rif" / name).string(), imaging::kImageJpeg, 85)
                    || !imaging::SaveImage(preview, (folder / "img" / name).string(), imaging::kImageJpeg, 85)) {
                    error = "cannot write " + name;
                    return;
                }
                auto entry = std::make_unique<velz_imagelist::CMImg>();
                entry->name = "IMG_" + name;
                entry->thumb = name;
                entry->reference = name;
                entry->kind = 1;
                root.ImageList().Append(std::move(entry));
                auto photo = std::make_unique<treeNode::CImgTreeNode>("immagine", page, treeNode::kKindPhoto, name);
                photo->SetNaturalSize(1.5f, 1.0f);
                // Some print large enough to be found wanting.
                const float scale = i == 0 ? 0.9f : 0.3f;
                photo->SetScale(scale, scale);
                photo->SetPosition(-0.5f + 0.25f * float(i), 0.0f);
                page->AddChild(std::move(photo), true);
            }
        }
        if (!doc->SaveProject(&error))
            return;
        projectFile = doc->ProjectFile();
    }
    ~Album()
    {
        std::error_code ec;
        if (!tmp.empty())
            fs::remove_all(tmp, ec);
    }

    static bool Gradient(imaging::CImage& image, int width, int height)
    {
        if (!image.Create(width, height, false))
            return false;
        for (int y = 0; y < height; ++y) {
            uint8_t* row = image.Row(y);
            for (int x = 0; x < width; ++x) {
                row[3 * x] = uint8_t(x * 255 / width);
                row[3 * x + 1] = uint8_t(y * 255 / height);
                row[3 * x + 2] = uint8_t((x ^ y) & 0xFF);
            }
        }
        return true;
    }
};

Album& TheAlbum()
{
    static Album album;
    return album;
}

struct Opened {
    imaging::CCryptoEngine crypto;
    std::unique_ptr<model::CVelanzaDoc> doc;
    std::unique_ptr<treeNode::CHeadlessHost> host;

    bool Open(const Album& album, std::string& error)
    {
        if (!crypto.AcquireProvider() || !crypto.LoadKey(album.key.string())) {
            error = "no signing key";
            return false;
        }
        doc = model::CVelanzaDoc::Open(album.projectFile, crypto);
        if (!doc || !velz_imagelist::LoadProjectImageList(*doc, &error))
            return false;
        host = std::make_unique<treeNode::CHeadlessHost>();
        host->SetRoot(&doc->Root());
        host->SetProjectFolder(doc->ProjectFolder());
        return true;
    }
};

void BM_OpenProject(benchmark::State& state)
{
    Album& album = TheAlbum();
    if (!album.error.empty()) {
        state.SkipWithError(album.error.c_str());
        return;
    }
    for (auto _ : state) {
        Opened opened;
        std::string error;
        if (!opened.Open(album, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(opened.doc->Root().PageCount());
    }
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond);

void RunCheck(benchmark::State& state, int onlyPage)
{
    Album& album = TheAlbum();
    Opened opened;
    std::string error;
    if (!album.error.empty() || !opened.Open(album, error)) {
        state.SkipWithError(album.error.empty() ? error.c_str() : album.error.c_str());
        return;
    }
    model::PreflightOptions options;
    options.host = opened.host.get();
    options.projectFolder = opened.doc->ProjectFolder();
    options.onlyPage = onlyPage;
    size_t findings = 0;
    for (auto _ : state) {
        const model::PreflightReport report = model::RunPreflight(opened.doc->Root(), options);
        findings = report.findings.size();
        benchmark::DoNotOptimize(findings);
    }
    state.counters["findings"] = double(findings);
}

void BM_CheckProject(benchmark::State& state) { RunCheck(state, -1); }
BENCHMARK(BM_CheckProject)->Unit(benchmark::kMillisecond);

void BM_CheckPage(benchmark::State& state) { RunCheck(state, 7); }
BENCHMARK(BM_CheckPage)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
