// The project image list: immagini.xml, picture import with never reused
// numbers, lab CD lists, use counts, removal confined to img/ and rif/.
#include "ProjectFixture.h"

#include "model/HeadlessHost.h"
#include "model/XmlText.h"

using namespace projtest;
using velz_imagelist::CMImageList;
using velz_imagelist::CMImg;

namespace {

// Every test gets a project folder "Rossi" with img/ and rif/. The sources folder is created only
// when a helper first writes into it.
class ImageListImport : public ::testing::Test {
protected:
    TempFolder tmp;
    fs::path project = MakeProjectFolder(tmp.path(), "Rossi");
    fs::path sources = tmp.path() / "sources";
};

// With counters at 5 and 9, the entry gets thumb 6.jpg and reference 10.JPG. The reference keeps
// the source's extension, while the preview is always .jpg. The 1600x1200 source yields a 1024x768
// preview in the same 4:3 shape, and the reference is a byte copy of the source.
TEST_F(ImageListImport, NumbersFollowTheCountersAndThePreviewIsReduced)
{
    WriteJpeg(sources / "3.JPG", 1600, 1200);
    CMImageList list;
    list.lastThumb = 5;
    list.lastReference = 9;
    std::string error;
    const CMImg* e = list.AddImageFile((sources / "3.JPG").string(), project.string(), &error);
    ASSERT_NE(e, nullptr) << error;
    EXPECT_EQ(e->reference, "10.JPG");
    EXPECT_EQ(e->thumb, "6.jpg");
    EXPECT_EQ(e->name, "3.JPG");
    EXPECT_EQ(e->kind, 1);
    EXPECT_EQ(list.lastThumb, 6);
    EXPECT_EQ(list.lastReference, 10);
    EXPECT_EQ(ReadText(project / "rif" / "10.JPG"), ReadText(sources / "3.JPG"));
    int w = 0, h = 0;
    ASSERT_TRUE(imaging::GetImageFileSize((project / "img" / "6.jpg").string(), w, h));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(imaging::DetectImageFile((project / "img" / "6.jpg").string()), imaging::kImageJpeg);
    // The preview's colours were converted to sRGB; it carries that profile.
    EXPECT_NE(ReadText(project / "img" / "6.jpg").find("ICC_PROFILE"), std::string::npos);
    EXPECT_EQ(list.Find("6.jpg"), e);
}

// "b.png.jpg" takes only its last extension, giving "2.jpg". Number 1 is not handed out again
// after its removal. The saved list is empty but still holds lastThumb 1, so the counter survives
// a reload.
TEST_F(ImageListImport, NumbersAreNeverReusedAfterRemoval)
{
    WriteJpeg(sources / "a.jpg", 64, 48);
    WriteJpeg(sources / "b.png.jpg", 64, 48);
    CMImageList list;
    const CMImg* a = list.AddImageFile((sources / "a.jpg").string(), project.string());
    ASSERT_NE(a, nullptr);
    const std::string firstThumb = a->thumb, firstRef = a->reference;
    ASSERT_TRUE(list.RemoveImage(firstThumb, project.string()));
    EXPECT_FALSE(fs::exists(project / "img" / firstThumb));
    EXPECT_FALSE(fs::exists(project / "rif" / firstRef));
    const CMImg* b = list.AddImageFile((sources / "b.png.jpg").string(), project.string());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->thumb, "2.jpg");
    EXPECT_EQ(b->reference, "2.jpg");
    // The removal was written at once.
    auto onDisk = CMImageList::LoadImageList(project.string());
    ASSERT_NE(onDisk, nullptr);
    EXPECT_EQ(onDisk->Size(), 0u);
    EXPECT_EQ(onDisk->lastThumb, 1);
}

// Counters start at 0 while img/1.jpg and rif/1.jpg already exist. AddImageFile moves past the
// taken number to 2 instead of writing over them.
TEST_F(ImageListImport, CountersBehindTheFilesNeverOverwriteAPicture)
{
    // A list whose counters lag behind the folders (edited by hand, or an
    // older list put back): the files already there keep their content.
    WriteText(project / "img" / "1.jpg", "older preview");
    WriteText(project / "rif" / "1.jpg", "older reference");
    WriteJpeg(sources / "new.jpg", 64, 48);
    CMImageList list;
    const CMImg* e = list.AddImageFile((sources / "new.jpg").string(), project.string());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->thumb, "2.jpg");
    EXPECT_EQ(e->reference, "2.jpg");
    EXPECT_EQ(ReadText(project / "img" / "1.jpg"), "older preview");
    EXPECT_EQ(ReadText(project / "rif" / "1.jpg"), "older reference");
}

// The three ways an import can fail: no file, a folder carrying a picture name, and content that
// is not a picture. Each returns null with a message. FilesBelow counts only regular files, so the
// empty img/ and rif/ folders still give an empty result.
TEST_F(ImageListImport, FailedPicturesLeaveNoEntryAndNoFiles)
{
    WriteText(sources / "broken.jpg", "this is not a picture");
    fs::create_directories(sources / "folder.jpg");
    struct Case {
        std::string source;
    } cases[] = {{(sources / "missing.jpg").string()},
                 {(sources / "folder.jpg").string()},
                 {(sources / "broken.jpg").string()}};
    CMImageList list;
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(list.AddImageFile(c.source, project.string(), &error), nullptr) << c.source;
        EXPECT_FALSE(error.empty()) << c.source;
    }
    EXPECT_EQ(list.Size(), 0u);
    EXPECT_TRUE(FilesBelow(project).empty());
}

// Byte order puts "B.jpg" (0x42) before "a.jpg" (0x61) before "b.jpg", so B.jpg gets 1.jpg. The
// failed source, which also sorts last by name, still has a result entry with an error and no list
// entry.
TEST_F(ImageListImport, BatchImportsInByteOrderAndGoesOnPastFailures)
{
    WriteJpeg(sources / "b.jpg", 40, 30);
    WriteJpeg(sources / "a.jpg", 40, 30);
    WriteJpeg(sources / "B.jpg", 40, 30);
    CMImageList list;
    auto results = list.ImportImageFiles({(sources / "b.jpg").string(), (sources / "zz-missing.jpg").string(),
                                          (sources / "a.jpg").string(), (sources / "B.jpg").string()},
                                         project.string());
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(fs::path(results[0].source).filename(), "B.jpg");
    EXPECT_EQ(fs::path(results[1].source).filename(), "a.jpg");
    EXPECT_EQ(fs::path(results[2].source).filename(), "b.jpg");
    EXPECT_EQ(results[3].entry, nullptr);
    EXPECT_FALSE(results[3].error.empty());
    EXPECT_EQ(list.ThumbNames(), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg"}));
    EXPECT_EQ(list.Find("1.jpg")->name, "B.jpg");
}

// The callback returns done < 1. After the first picture it returns false, and the batch stops
// with one result and one entry.
TEST_F(ImageListImport, BatchStopsWhenProgressSaysSo)
{
    WriteJpeg(sources / "a.jpg", 40, 30);
    WriteJpeg(sources / "b.jpg", 40, 30);
    CMImageList list;
    auto results = list.ImportImageFiles({(sources / "a.jpg").string(), (sources / "b.jpg").string()}, project.string(),
                                         [](int done, int) { return done < 1; });
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(list.Size(), 1u);
}

// WriteCroppedPicture records the path it was given. When write is false it refuses; otherwise it
// writes a 300x200 TIFF and reports fixed crop values for the entry to keep.
class FakeCrop : public velz_imagelist::ICroppedPictureSource {
public:
    bool write = true;
    std::string writtenTo;
    bool WriteCroppedPicture(const std::string& path, float& cropX, float& cropY, float& ratio) override
    {
        writtenTo = path;
        if (!write)
            return false;
        imaging::CImage image;
        image.Create(300, 200, true, true, 200);
        cropX = 0.25f;
        cropY = -0.5f;
        ratio = 0.75f;
        return imaging::SaveImage(image, path, imaging::kImageTiff).ok;
    }
};

// Counters 4 and 2 give reference 5.tif and thumb 3.jpg. The entry's name is its reference name,
// and the crop values come from the source.
TEST_F(ImageListImport, CroppedPictureBecomesAnEntryNamedByItsReference)
{
    CMImageList list;
    list.lastReference = 4;
    list.lastThumb = 2;
    FakeCrop crop;
    std::string error;
    const CMImg* e = list.AddCroppedImage(project.string(), crop, &error);
    ASSERT_NE(e, nullptr) << error;
    // Written through the reference folder's descriptor, into rif/5.tif.
    EXPECT_EQ(fs::path(crop.writtenTo).filename(), "5.tif");
    // symlink_status does not follow links, so only a real regular file at rif/5.tif passes.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(project / "rif" / "5.tif")));
    EXPECT_EQ(e->name, "5.tif");
    EXPECT_EQ(e->reference, "5.tif");
    EXPECT_EQ(e->thumb, "3.jpg");
    EXPECT_FLOAT_EQ(e->cropX, 0.25f);
    EXPECT_FLOAT_EQ(e->cropY, -0.5f);
    EXPECT_FLOAT_EQ(e->ratio, 0.75f);
    EXPECT_TRUE(fs::exists(project / "img" / "3.jpg"));

    // A source that refuses to write yields null and leaves the single earlier entry alone.
    FakeCrop refused;
    refused.write = false;
    EXPECT_EQ(list.AddCroppedImage(project.string(), refused, &error), nullptr);
    EXPECT_EQ(list.Size(), 1u);
}

// ---------------------------------------------------------------- immagini.xml

TEST(ImageListFile, WritesTheFileFormWithCropValuesOnlyWhenSet)
{
    // The expected text has CRLF line ends and four-space indents, and writes cropX only because
    // it was set. The kind 1 entry carries riferimento and the kind 0 entry carries cdkey even
    // when empty. The apostrophe is escaped as &apos;, and the UTF-8 è is written as the single
    // byte 0xE8.
    CMImageList list;
    list.lastThumb = 12;
    list.lastReference = 7;
    CMImg* a = AddEntry(list, "1.jpg", 1, "1.tif");
    a->name = "Sposi all'altare.tif";
    a->useCount = 2;
    a->cropX = 0.2f;
    CMImg* b = AddEntry(list, "2.JPG", 0, {}, "");
    b->name = "caff\xc3\xa8.jpg"; // UTF-8 in memory, Windows-1252 on disk
    EXPECT_EQ(list.ToText(),
              "<immagini lastThumb=\"12\" lastRif=\"7\">\r\n"
              "    <immagine nome=\"Sposi all&apos;altare.tif\" thumb=\"1.jpg\" tipo=\"1\" riferimento=\"1.tif\" "
              "refCount=\"2\" cropX=\"0.200000\" />\r\n"
              "    <immagine nome=\"caff\xe8.jpg\" thumb=\"2.JPG\" tipo=\"0\" cdkey=\"\" refCount=\"0\" />\r\n"
              "</immagini>\r\n");
    // The round trip must give identical text. Crop values never set read back as 0, and the name
    // is converted back to UTF-8.
    auto back = CMImageList::FromText(list.ToText());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ToText(), list.ToText());
    const CMImg* a2 = back->Find("1.jpg");
    ASSERT_NE(a2, nullptr);
    EXPECT_FLOAT_EQ(a2->cropX, 0.2f);
    EXPECT_EQ(a2->cropY, 0.0f);
    EXPECT_EQ(a2->ratio, 0.0f);
    EXPECT_EQ(back->Find("2.JPG")->name, "caff\xc3\xa8.jpg");
}

// SaveImageList and LoadImageList take the project folder, not the file path. Loading from a
// folder without the list gives null and an error.
TEST(ImageListFile, SaveAndLoadThroughTheProjectFolder)
{
    TempFolder tmp;
    CMImageList list;
    list.lastThumb = 3;
    AddEntry(list, "3.jpg", 1, "1.jpg")->useCount = 4;
    ASSERT_TRUE(list.SaveImageList(tmp.str()));
    auto back = CMImageList::LoadImageList(tmp.str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Find("3.jpg")->useCount, 4);
    EXPECT_EQ(back->lastThumb, 3);

    std::string error;
    TempFolder empty;
    EXPECT_EQ(CMImageList::LoadImageList(empty.str(), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// Each case inserts one element ahead of a fixed valid entry with thumb 9.jpg. kind and useCount
// are checked only when kept is true.
struct LenientCase {
    const char* what;
    const char* entry; // one child element
    bool kept;
    const char* thumb; // expected thumb when kept
    int kind;
    int useCount;
};

class ImageListLenient : public ::testing::TestWithParam<LenientCase> {};

TEST_P(ImageListLenient, ReadsOrSkipsTheEntry)
{
    const LenientCase& c = GetParam();
    // lastThumb="x" is not a number and must read back as 0 without dropping the list.
    const std::string text = std::string("<list lastThumb=\"x\">") + c.entry
                             + "<other nome=\"ok.jpg\" thumb=\"9.jpg\" tipo=\"1\" riferimento=\"9.jpg\"/></list>";
    std::vector<std::string> warnings;
    auto list = CMImageList::FromText(text, nullptr, &warnings);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->lastThumb, 0);
    // Element names play no part: the second entry is always read.
    EXPECT_NE(list->Find("9.jpg"), nullptr);
    // A kept entry raises no warning. A skipped one leaves only the fixed entry and exactly one
    // warning.
    if (c.kept) {
        const CMImg* e = list->Find(c.thumb);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(e->useCount, c.useCount);
        EXPECT_TRUE(warnings.empty());
    } else {
        EXPECT_EQ(list->Size(), 1u);
        EXPECT_EQ(warnings.size(), 1u);
    }
}

// Missing tipo or refCount read as 0, and a negative count is raised to 0. Entries without nome or
// thumb are skipped. So are thumbs with a folder part and references that leave rif/ or are
// absolute. A thumb already in use keeps only one entry.
INSTANTIATE_TEST_SUITE_P(
        Entries, ImageListLenient,
        ::testing::Values(
                LenientCase{"plain",
                            "<immagine nome=\"a\" thumb=\"1.jpg\" tipo=\"1\" riferimento=\"1.jpg\" refCount=\"3\"/>",
                            true, "1.jpg", 1, 3},
                LenientCase{"no tipo, no count", "<immagine nome=\"a\" thumb=\"1.jpg\"/>", true, "1.jpg", 0, 0},
                LenientCase{"negative count", "<immagine nome=\"a\" thumb=\"1.jpg\" tipo=\"1\" refCount=\"-4\"/>", true,
                            "1.jpg", 1, 0},
                LenientCase{"no nome", "<immagine thumb=\"1.jpg\" tipo=\"1\"/>", false, "", 0, 0},
                LenientCase{"no thumb", "<immagine nome=\"a\" tipo=\"1\"/>", false, "", 0, 0},
                LenientCase{"thumb with a folder", "<immagine nome=\"a\" thumb=\"../1.jpg\" tipo=\"0\"/>", false, "", 0,
                            0},
                LenientCase{
                        "reference outside rif",
                        "<immagine nome=\"a\" thumb=\"1.jpg\" tipo=\"1\" riferimento=\"../../home/user/.ssh/id_rsa\"/>",
                        false, "", 0, 0},
                LenientCase{"absolute reference",
                            "<immagine nome=\"a\" thumb=\"1.jpg\" tipo=\"1\" riferimento=\"/etc/passwd\"/>", false, "",
                            0, 0},
                LenientCase{"same thumb twice", "<immagine nome=\"a\" thumb=\"9.jpg\" tipo=\"0\"/>", false, "", 0, 0}),
        [](const auto& info) {
            // Test names allow only letters and digits, so "no tipo, no count" becomes
            // "no_tipo__no_count".
            std::string n = info.param.what;
            for (char& ch : n)
                if (!isalnum(static_cast<unsigned char>(ch)))
                    ch = '_';
            return n;
        });

TEST(ImageListFile, BrokenTextIsRefusedWithAReason)
{
    // Empty text, text that is not XML, mismatched tags, and a document with no root element are
    // all refused with a reason.
    for (const char* text : {"", "not xml at all", "<a><b></a>", "<!-- only a comment -->"}) {
        std::string error;
        EXPECT_EQ(CMImageList::FromText(text, &error), nullptr) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// The copy is independent: setting the original's use count to 0 leaves the copy at 2 with both
// counters kept.
TEST(ImageListFile, CopyKeepsEntriesAndCounters)
{
    CMImageList list;
    list.lastThumb = 8;
    list.lastReference = 3;
    AddEntry(list, "8.jpg", 1, "3.jpg")->useCount = 2;
    CMImageList copy(list);
    list.Find("8.jpg")->useCount = 0;
    ASSERT_NE(copy.Find("8.jpg"), nullptr);
    EXPECT_EQ(copy.Find("8.jpg")->useCount, 2);
    EXPECT_EQ(copy.lastThumb, 8);
    EXPECT_EQ(copy.lastReference, 3);
}

// A valid target index runs from 0 to size-1. Moving an entry to where it already is still reports
// true. An unknown thumb, or index 3 in a three-entry list, reports false and changes nothing.
TEST(ImageListFile, MoveReordersTheWrittenListAndKeepsLookups)
{
    struct Case {
        const char* thumb;
        size_t to;
        bool moved;
        const char* order;
    };
    const Case cases[] = {
            {"1.jpg", 2, true, "2.jpg 3.jpg 1.jpg"},  {"3.jpg", 0, true, "3.jpg 1.jpg 2.jpg"},
            {"2.jpg", 1, true, "1.jpg 2.jpg 3.jpg"},  {"9.jpg", 0, false, "1.jpg 2.jpg 3.jpg"},
            {"1.jpg", 3, false, "1.jpg 2.jpg 3.jpg"},
    };
    for (const Case& c : cases) {
        CMImageList list;
        for (const char* thumb : {"1.jpg", "2.jpg", "3.jpg"})
            AddEntry(list, thumb, 1, thumb);
        EXPECT_EQ(list.Move(c.thumb, c.to), c.moved) << c.thumb;
        std::string order;
        for (const std::string& t : list.ThumbNames())
            order += (order.empty() ? "" : " ") + t;
        EXPECT_EQ(order, c.order) << c.thumb;
        // The reloaded file keeps the order, and every entry is still found.
        auto again = CMImageList::FromText(list.ToText());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->ThumbNames(), list.ThumbNames());
        for (const char* thumb : {"1.jpg", "2.jpg", "3.jpg"})
            EXPECT_NE(list.Find(thumb), nullptr) << thumb;
    }
}

// ---------------------------------------------------------------- removal

TEST(ImageListRemove, NeverDeletesOutsideImgAndRif)
{
    TempFolder tmp;
    const fs::path project = MakeProjectFolder(tmp.path(), "P");
    WriteText(tmp.path() / "precious.txt", "keep me");
    WriteText(project / "img" / "1.jpg", "preview");
    CMImageList list;
    // An entry made in memory with a hostile reference (a list read from a
    // file never holds one).
    AddEntry(list, "1.jpg", 1, "../../precious.txt");
    EXPECT_TRUE(list.RemoveImage("1.jpg", project.string()));
    EXPECT_EQ(ReadText(tmp.path() / "precious.txt"), "keep me");
    EXPECT_FALSE(fs::exists(project / "img" / "1.jpg"));
    EXPECT_FALSE(list.RemoveImage("1.jpg", project.string()));
}

// For a kind 0 entry with a CD key, removal succeeds yet rif/4.jpg stays in place.
TEST(ImageListRemove, LabCdEntryKeepsTheReferenceFolderAlone)
{
    TempFolder tmp;
    const fs::path project = MakeProjectFolder(tmp.path(), "P");
    WriteText(project / "img" / "4.jpg", "preview");
    WriteText(project / "rif" / "4.jpg", "someone else's reference");
    CMImageList list;
    AddEntry(list, "4.jpg", 0, "4.jpg", "CD1");
    EXPECT_TRUE(list.RemoveImage("4.jpg", project.string()));
    EXPECT_TRUE(fs::exists(project / "rif" / "4.jpg"));
}

// ---------------------------------------------------------------- use counts

TEST(ImageListReferences, CountsNeverGoBelowZeroAndAskForARepaint)
{
    // The headless host counts repaint requests. Each of the four calls on a listed thumb asks for
    // one, including the removal that stays at 0. Calls on an unknown thumb return -1 and ask for
    // none. The helper is reset at the end so no later test reaches this host.
    treeNode::CHeadlessHost host;
    treeNode::SetTreeNodeHelper(&host);
    CMImageList list;
    AddEntry(list, "1.jpg", 1, "1.jpg");
    EXPECT_EQ(list.RemoveReference("1.jpg"), 0);
    EXPECT_EQ(list.AddReference("1.jpg"), 1);
    EXPECT_EQ(list.AddReference("1.jpg"), 2);
    EXPECT_EQ(list.RemoveReference("1.jpg"), 1);
    EXPECT_EQ(list.AddReference("nope.jpg"), -1);
    EXPECT_EQ(list.RemoveReference("nope.jpg"), -1);
    EXPECT_EQ(host.InvalidateCount(), 4);
    treeNode::SetTreeNodeHelper(nullptr);
}

// Every count starts at 7 and must be recounted from the tree. 1.jpg appears on the page and in
// the frame, giving 2. Pictures in a group and in a background are found too. The empty slot
// counts for nothing, and the unknown name is returned as missing.
TEST(ImageListReferences, RecountFindsPhotographsAtEveryDepth)
{
    treeNode::CVelanzaTreeNode album(nullptr);
    CMImageList& list = album.ImageList();
    for (const char* t : {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"})
        AddEntry(list, t, 1, t)->useCount = 7;
    auto* p1 = AddPage(album);
    AddPhoto(*p1, "1.jpg");
    auto* frame = AddFrame(*p1, "cornice.png");
    AddPhoto(*frame, "1.jpg");
    AddPhoto(*frame, "2.jpg");
    auto group = std::make_unique<treeNode::CGruppoTreeNode>(p1);
    AddPhoto(*group, "3.jpg");
    p1->AddChild(std::move(group), true);
    AddPhoto(*p1, "unknown.jpg");
    AddPhoto(*p1, "", 4); // an empty template slot
    auto* p2 = AddPage(album);
    auto bg = std::make_unique<treeNode::CSfondoTreeNode>(p2);
    bg->SetImage(std::make_unique<treeNode::CImgTreeNode>("immagine", bg.get(), treeNode::kKindPhoto, "4.jpg"));
    p2->SetBackground(std::move(bg));
    auto* p3 = AddPage(album);
    auto bg3 = std::make_unique<treeNode::CSfondoTreeNode>(p3);
    // A library picture that happens to share a photograph's name.
    bg3->SetImage(std::make_unique<treeNode::CImageTreeNode>(bg3.get(), "5.jpg"));
    p3->SetBackground(std::move(bg3));

    const auto missing = list.RecountReferences(album);
    EXPECT_EQ(list.Find("1.jpg")->useCount, 2);
    EXPECT_EQ(list.Find("2.jpg")->useCount, 1);
    EXPECT_EQ(list.Find("3.jpg")->useCount, 1);
    EXPECT_EQ(list.Find("4.jpg")->useCount, 1);
    EXPECT_EQ(list.Find("5.jpg")->useCount, 0);
    EXPECT_EQ(missing, std::vector<std::string>{"unknown.jpg"});
}

// ---------------------------------------------------------------- lab CD

TEST(LabCd, ImportsEveryListedPictureWithTheKey)
{
    // The list names IMG_2 before IMG_1, and imports follow that order: 11.jpeg, then 12.JPG, each
    // keeping its own extension. Entries are kind 0 with the CD's key, and the preview is a byte
    // copy. No reference file is written and lastReference stays 0.
    TempFolder tmp;
    const fs::path project = MakeProjectFolder(tmp.path(), "P");
    const fs::path cd = tmp.path() / "cd";
    WriteJpeg(cd / "IMG_1.JPG", 40, 30);
    WriteJpeg(cd / "IMG_2.jpeg", 40, 30);
    WriteText(cd / "cd.xml", "<cd cdKey=\"\"><x nome=\"IMG_2.jpeg\"/><y nome=\"IMG_1.JPG\"/></cd>");
    std::string error;
    auto cdList = cd_imagelist::LoadCdList(cd.string(), &error);
    ASSERT_NE(cdList, nullptr) << error;
    EXPECT_EQ(cdList->cdKey, "");
    CMImageList list;
    list.lastThumb = 10;
    auto results = cdList->ImportInto(list, project.string(), cd.string());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(list.ThumbNames(), (std::vector<std::string>{"11.jpeg", "12.JPG"}));
    const CMImg* e = list.Find("11.jpeg");
    EXPECT_EQ(e->kind, 0);
    EXPECT_EQ(e->name, "IMG_2.jpeg");
    EXPECT_EQ(e->cdKey, "");
    EXPECT_EQ(ReadText(project / "img" / "11.jpeg"), ReadText(cd / "IMG_2.jpeg"));
    EXPECT_TRUE(FilesBelow(project / "rif").empty());
    EXPECT_EQ(list.lastReference, 0);
}

// A name leading out of the CD, an element without nome and an absolute name are each skipped with
// a warning. Only ok.jpg remains.
TEST(LabCd, NamesLeadingOutOfTheCdAreSkipped)
{
    std::vector<std::string> warnings;
    auto cdList = cd_imagelist::CdListFromText(
            "<cd cdKey=\"K-42\"><i nome=\"../../home/user/.ssh/id_rsa\"/><i/><i nome=\"/etc/passwd\"/>"
            "<i nome=\"ok.jpg\"/></cd>",
            nullptr, &warnings);
    ASSERT_NE(cdList, nullptr);
    EXPECT_EQ(cdList->cdKey, "K-42");
    ASSERT_EQ(cdList->images.size(), 1u);
    EXPECT_EQ(cdList->images[0].name, "ok.jpg");
    EXPECT_EQ(warnings.size(), 3u);

    // Even a name given directly is refused.
    TempFolder tmp;
    CMImageList list;
    std::string error;
    // A name given directly is refused the same way, and lastThumb is not advanced.
    EXPECT_EQ(list.ImportCdImage(tmp.str(), "../secret.jpg", "K", tmp.str(), &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(list.lastThumb, 0);
}

// A folder without cd.xml gives null. So does a truncated cd.xml, which also sets an error.
TEST(LabCd, FolderWithoutAReadableListGivesNothing)
{
    TempFolder tmp;
    std::string error;
    EXPECT_EQ(cd_imagelist::LoadCdList(tmp.str(), &error), nullptr);
    WriteText(tmp.path() / "cd.xml", "<cd cdKey=\"x\">");
    EXPECT_EQ(cd_imagelist::LoadCdList(tmp.str(), &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// Results follow the list's order. a.jpg fails with an error naming it, and b.jpg still arrives
// carrying key K.
TEST(LabCd, AMissingPictureFailsAloneAndTheOthersArrive)
{
    TempFolder tmp;
    const fs::path project = MakeProjectFolder(tmp.path(), "P");
    const fs::path cd = tmp.path() / "cd";
    WriteJpeg(cd / "b.jpg", 20, 20);
    WriteText(cd / "cd.xml", "<cd cdKey=\"K\"><i nome=\"a.jpg\"/><i nome=\"b.jpg\"/></cd>");
    auto cdList = cd_imagelist::LoadCdList(cd.string());
    ASSERT_NE(cdList, nullptr);
    CMImageList list;
    auto results = cdList->ImportInto(list, project.string(), cd.string());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].entry, nullptr);
    EXPECT_NE(results[0].error.find("a.jpg"), std::string::npos);
    ASSERT_NE(results[1].entry, nullptr);
    EXPECT_EQ(results[1].entry->cdKey, "K");
}

} // namespace
