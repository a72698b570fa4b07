// Templates: slot numbering of a written template, the open album left
// alone, inserting a template's pages, dropping a page template, filling.
#include "ProjectFixture.h"

#include "model/ProjectFile.h"
#include "model/Templates.h"

#include <tinyxml.h>

#include <algorithm>
#include <functional>

using namespace projtest;

namespace {

// (name attribute or "-", bookmark) of every "immagine" element of a file
// text, in file order.
std::vector<std::pair<std::string, int>> PhotoElements(const std::string& text)
{
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    std::vector<std::pair<std::string, int>> out;
    // Depth first, in document order.
    std::function<void(const TiXmlElement*)> walk = [&](const TiXmlElement* e) {
        for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement()) {
            if (std::string(c->Value()) == "immagine") {
                // The value stays -1 when the element has no bookmark attribute, because
                // QueryIntAttribute leaves its output alone if the attribute is missing or not an
                // integer.
                int b = -1;
                c->QueryIntAttribute("bookmark", &b);
                out.emplace_back(c->Attribute("name") ? c->Attribute("name") : "-", b);
            }
            // Recursing right after recording an element puts a frame's window photographs after
            // the frame and before its later siblings, so page 1 of the sample reads 1.jpg, 2.jpg,
            // 3.jpg, 4.jpg.
            walk(c);
        }
    };
    walk(doc.FirstChildElement());
    return out;
}

// Pages 1 and 3 hold photographs; page 1 has a photograph, a graphic, a
// frame with two photographs in its windows and a photograph after it.
struct SampleAlbum {
    treeNode::CVelanzaTreeNode album{nullptr};
    SampleAlbum()
    {
        auto* p1 = AddPage(album);
        AddPhoto(*p1, "1.jpg");
        AddGraphic(*p1, "fiori.png");
        auto* frame = AddFrame(*p1, "ovale.png");
        AddPhoto(*frame, "2.jpg");
        AddPhoto(*frame, "3.jpg");
        AddPhoto(*p1, "4.jpg");
        AddPage(album);
        auto* p3 = AddPage(album);
        AddPhoto(*p3, "5.jpg");
        // Index 2 is the third page, the one holding 5.jpg; tests that need the busy first page
        // select index 0 again.
        album.SetCurrentPageIndex(2);
    }
};

TEST(TemplateWrite, NumbersPhotographsDepthFirstAndDropsTheirNames)
{
    SampleAlbum s;
    const std::string before = model::TreeToText(s.album);
    // false writes the whole album; in depth-first order 1.jpg through 4.jpg get 1 to 4 and 5.jpg
    // on the third page gets 5, while the graphic and the frame are not "immagine" elements and
    // get no number.
    const std::string text = model::TemplateText(s.album, false);
    EXPECT_EQ(PhotoElements(text),
              (std::vector<std::pair<std::string, int>>{{"-", 1}, {"-", 2}, {"-", 3}, {"-", 4}, {"-", 5}}));
    // Library pictures keep their names.
    EXPECT_NE(text.find("name=\"fiori.png\""), std::string::npos);
    EXPECT_NE(text.find("name=\"ovale.png\""), std::string::npos);
    // The open album is untouched: same names, no bookmarks, same text.
    EXPECT_EQ(model::TreeToText(s.album), before);
    // A zero counter and no renumbering flag show that the numbering state used while writing is
    // not left on the album.
    EXPECT_EQ(s.album.BookmarkCounter(), 0);
    EXPECT_FALSE(s.album.IsRenumbering());
    // Writing twice numbers from 1 again.
    EXPECT_EQ(model::TemplateText(s.album, false), text);
}

TEST(TemplateWrite, PageTemplateHoldsOnlyTheCurrentPage)
{
    SampleAlbum s;
    // Page 0 holds four photographs, two of them inside the frame.
    s.album.SetCurrentPageIndex(0);
    TempFolder tmp;
    const std::string path = (tmp.path() / "pagina.vzt").string();
    std::string error;
    // true writes only the current page.
    ASSERT_TRUE(model::SaveTemplate(s.album, path, true, &error)) << error;
    auto back = model::LoadTemplate(path, nullptr, &error);
    ASSERT_NE(back, nullptr) << error;
    ASSERT_EQ(back->PageCount(), 1);
    EXPECT_EQ(back->CurrentPageIndex(), 0);
    // Only the four photographs of page 0 are numbered; 5.jpg on the third page is not in the
    // file.
    EXPECT_EQ(PhotoElements(ReadText(path)),
              (std::vector<std::pair<std::string, int>>{{"-", 1}, {"-", 2}, {"-", 3}, {"-", 4}}));
    EXPECT_EQ(s.album.PageCount(), 3);

    // A template read back shows numbered slots without names.
    treeNode::NodeList photos;
    back->CollectByName("immagine", photos);
    for (size_t i = 0; i < photos.size(); ++i) {
        auto* img = static_cast<treeNode::CImgTreeNode*>(photos[i]);
        EXPECT_TRUE(img->PictureName().empty());
        // Bookmark i + 1 for the i-th collected photograph means collection order matches the
        // numbering order of the written file.
        EXPECT_EQ(img->Bookmark(), int(i) + 1);
    }
}

// Both kinds of template keep the album attributes of the album that was
// saved, its current page among them, even when only that page is written.
TEST(TemplateWrite, KeepsTheSavedAlbumsAttributesAndCurrentPage)
{
    for (const bool pageOnly : {false, true}) {
        for (const int current : {0, 2}) {
            SCOPED_TRACE(testing::Message() << (pageOnly ? "page" : "project") << " template, current " << current);
            SampleAlbum s;
            // Each attribute gets its own value, so reading one attribute in place of another
            // shows up as a mismatch.
            s.album.SetPageSizeMm(310, 220);
            s.album.SetPageLimits(2, 12);
            s.album.SetCurrentPageIndex(current);
            const std::string text = model::TemplateText(s.album, pageOnly);
            TiXmlDocument doc;
            doc.Parse(text.c_str());
            const TiXmlElement* root = doc.FirstChildElement("velanza");
            ASSERT_NE(root, nullptr);
            const std::pair<const char*, int> expected[] = {
                    {"paginacorrente", current}, {"pageWidth", 310}, {"pageHeight", 220},
                    {"numMinPage", 2},           {"numMaxPage", 12},
            };
            for (const auto& [name, value] : expected) {
                // -100 is not among the expected values, so a read that leaves it unchanged also
                // fails the value check.
                int read = -100;
                EXPECT_EQ(root->QueryIntAttribute(name, &read), TIXML_SUCCESS) << name;
                EXPECT_EQ(read, value) << name;
            }
            // Read back, a page template shows its one page (the saved
            // album's current page); a project template opens on that page.
            auto back = model::TreeFromText(text, nullptr);
            ASSERT_NE(back, nullptr);
            ASSERT_EQ(back->PageCount(), pageOnly ? 1 : 3);
            // A page template's single page is index 0 whatever page was current when saving; a
            // project template keeps the saved index.
            EXPECT_EQ(back->CurrentPageIndex(), pageOnly ? 0 : current);
            ASSERT_NE(back->CurrentPage(), nullptr);
            // With current 0 both sides hold four children (photo, graphic, frame, photo); with
            // current 2 both hold one.
            EXPECT_EQ(back->CurrentPage()->ChildCount(), s.album.CurrentPage()->ChildCount());
        }
    }
}

TEST(TemplateWrite, PageTemplateNeedsACurrentPage)
{
    // The album has no pages, so there is no current page to write.
    treeNode::CVelanzaTreeNode album(nullptr);
    TempFolder tmp;
    std::string error;
    EXPECT_FALSE(model::SaveTemplate(album, (tmp.path() / "x.vzt").string(), true, &error));
    EXPECT_FALSE(error.empty());
    // A failed save must not leave a partial file behind.
    EXPECT_FALSE(fs::exists(tmp.path() / "x.vzt"));
}

TEST(TemplateInsert, AppendsThePagesAtTheEndWithEmptyHistories)
{
    TempFolder tmp;
    treeNode::CVelanzaTreeNode source(nullptr);
    for (int i = 0; i < 4; ++i)
        AddPhoto(*AddPage(source), "", 1)->SetPosition(float(i), 0.0f);
    const std::string path = (tmp.path() / "t.vzt").string();
    ASSERT_TRUE(model::SaveTemplate(source, path, false));

    treeNode::CVelanzaTreeNode album(nullptr);
    for (int i = 0; i < 10; ++i)
        AddPage(album);
    album.SetCurrentPageIndex(3);
    // One undo snapshot on page 3 gives an existing history that the insert must not disturb.
    album.RecordUndo();
    // The result is the number of pages added: 10 existing plus 4 gives 14.
    EXPECT_EQ(model::AppendTemplatePages(album, path), 4);
    ASSERT_EQ(album.PageCount(), 14);
    // The undo list grows with the pages, one entry for each page.
    ASSERT_EQ(album.PageUndoList().size(), 14u);
    EXPECT_EQ(album.UndoRecord(3)->undo.size(), 1u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(album.UndoRecord(10 + i)->undo.empty());
        // Template page i lands at album page 10 + i, so its photograph has x equal to i.
        EXPECT_FLOAT_EQ(album.Page(10 + i)->Child(0)->GetX(), float(i));
    }
    EXPECT_TRUE(album.StructureChanged());
    // Appending leaves the current page where it was.
    EXPECT_EQ(album.CurrentPageIndex(), 3);

    std::string error;
    // A missing file yields -1 and adds no pages.
    EXPECT_EQ(model::AppendTemplatePages(album, (tmp.path() / "none.vzt").string(), &error), -1);
    EXPECT_EQ(album.PageCount(), 14);
}

TEST(TemplateDrop, AddsTheObjectsToTheCurrentPageAfterAnUndoSnapshot)
{
    TempFolder tmp;
    treeNode::CVelanzaTreeNode source(nullptr);
    auto* tp = AddPage(source);
    AddPhoto(*tp, "", 1);
    AddGraphic(*tp, "cuore.png");
    const std::string path = (tmp.path() / "p.vzt").string();
    // A page template holding one slot with bookmark 1 and one library graphic.
    ASSERT_TRUE(model::SaveTemplate(source, path, true));

    treeNode::CVelanzaTreeNode album(nullptr);
    AddPage(album);
    auto* page = AddPage(album);
    AddPhoto(*page, "1.jpg");
    album.SetCurrentPageIndex(1);
    // The result is the number of objects added to the current page, here 2.
    EXPECT_EQ(model::DropPageTemplate(album, path), 2);
    // The page's existing photograph stays first and the template's objects follow in template
    // order.
    ASSERT_EQ(page->ChildCount(), 3u);
    EXPECT_TRUE(page->Child(1)->IsNamed("immagine"));
    EXPECT_EQ(static_cast<treeNode::CImgTreeNode*>(page->Child(1))->Bookmark(), 1);
    EXPECT_TRUE(page->Child(2)->IsNamed("image"));
    ASSERT_EQ(album.UndoRecord(1)->undo.size(), 1u);
    // The snapshot is taken before the drop, so it holds the page with only its original
    // photograph.
    EXPECT_EQ(album.UndoRecord(1)->undo[0]->ChildCount(), 1u);
    // Only the current page receives objects.
    EXPECT_EQ(album.Page(0)->ChildCount(), 0u);
}

// ---------------------------------------------------------------- filling

struct FillCase {
    const char* what;
    std::vector<int> bookmarks; // of the page's photographs, in order
    // Index into the name list of the first name to place.
    int start;
    std::vector<std::string> expected; // names afterwards ("" = untouched/empty)
    // Index the fill should return, where the next fill would start.
    int next;
};

class TemplateFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(TemplateFill, GivesNamesCyclically)
{
    const FillCase& c = GetParam();
    treeNode::CVelanzaTreeNode album(nullptr);
    const std::vector<std::string> thumbs{"a.jpg", "b.jpg", "c.jpg"};
    for (const auto& t : thumbs)
        AddEntry(album.ImageList(), t, 1, t);
    auto* page = AddPage(album);
    std::vector<treeNode::CImgTreeNode*> photos;
    for (size_t i = 0; i < c.bookmarks.size(); ++i) {
        photos.push_back(AddPhoto(*page, "", c.bookmarks[i]));
    }
    // Names are taken cyclically from start; for five slots, three names and start 0 the last name
    // placed is index 1, so the next index is 2.
    EXPECT_EQ(model::FillSlots(album, thumbs, c.start), c.next);
    std::vector<std::string> names;
    for (auto* p : photos)
        names.push_back(p->PictureName());
    EXPECT_EQ(names, c.expected);
    // Each placed name counts once.
    for (const auto& t : thumbs) {
        const int uses = int(std::count(names.begin(), names.end(), t));
        EXPECT_EQ(album.ImageList().Find(t)->useCount, uses) << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
        Slots, TemplateFill,
        ::testing::Values(
                FillCase{"ThreeForFive", {1, 2, 3, 4, 5}, 0, {"a.jpg", "b.jpg", "c.jpg", "a.jpg", "b.jpg"}, 2},
                FillCase{"SecondSelected", {1, 2, 3, 4, 5}, 1, {"b.jpg", "c.jpg", "a.jpg", "b.jpg", "c.jpg"}, 0},
                FillCase{"OrdinaryPhotographsToo", {-1, 1}, 0, {"a.jpg", "b.jpg"}, 2},
                FillCase{"BookmarkZeroSkipped", {1, 0, 2}, 0, {"a.jpg", "", "b.jpg"}, 2}),
        [](const auto& info) { return std::string(info.param.what); });

TEST(TemplateFillAlbum, WalksFramesAndOnlyTheChosenPage)
{
    treeNode::CVelanzaTreeNode album(nullptr);
    const std::vector<std::string> thumbs{"a.jpg", "b.jpg"};
    for (const auto& t : thumbs)
        AddEntry(album.ImageList(), t, 1, t);
    auto* p1 = AddPage(album);
    auto* p2 = AddPage(album);
    auto* frame = AddFrame(*p2, "f.png");
    auto* w1 = AddPhoto(*frame, "", 1);
    auto* w2 = AddPhoto(*frame, "", 2);
    auto* other = AddPhoto(*p1, "", 3);
    // The last argument picks page index 1; starting at name 1, window 1 gets b.jpg and window 2
    // wraps to a.jpg, while the photograph on page 0 is not touched.
    model::FillSlots(album, thumbs, 1, 1);
    EXPECT_EQ(w1->PictureName(), "b.jpg");
    EXPECT_EQ(w2->PictureName(), "a.jpg");
    EXPECT_EQ(other->PictureName(), "");
    // Filling again replaces the names; the old uses are given back.
    model::FillSlots(album, thumbs, 0, 1);
    EXPECT_EQ(w1->PictureName(), "a.jpg");
    // Each count is 1, not 2, so the uses from the first fill were released before the new names
    // were placed.
    EXPECT_EQ(album.ImageList().Find("a.jpg")->useCount, 1);
    EXPECT_EQ(album.ImageList().Find("b.jpg")->useCount, 1);
}

TEST(TemplateFillAlbum, NoPhotographsInTheListLeavesSlotsEmpty)
{
    treeNode::CVelanzaTreeNode album(nullptr);
    auto* slot = AddPhoto(*AddPage(album), "", 1);
    // With no names to place, the next index is 0 and the slot keeps its empty name.
    EXPECT_EQ(model::FillSlots(album, {}, 0), 0);
    EXPECT_EQ(slot->PictureName(), "");
}

} // namespace
