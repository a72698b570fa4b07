/*
 * Builds small projects for the tests: text and JPEG files in a temporary folder, a project folder
 * with img/ and rif/, image-list entries and album trees assembled node by node. Each Add helper
 * creates its node with the parent pointer already set, gives ownership to the parent through
 * AddChild, and returns a raw pointer. A test can keep adjusting that node while the parent owns
 * it. FilesBelow turns a folder's contents into a sorted vector of relative paths, so tests can
 * compare whole folders as plain strings.
 */
#pragma once
// Small projects made on the spot: a temporary folder, pictures written with
// the program's own JPEG writer, albums built node by node.
#include "imaging/Image.h"
#include "imaging/ImageFile.h"
#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace projtest {

namespace fs = std::filesystem;

using testutil::TempFolder;

// Missing parent folders are created first, so a test can write straight into a nested path of a
// fresh temporary folder. Binary mode keeps the bytes exactly as given, so "\r\n" stays two bytes.
inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Reads the whole file byte for byte. A missing file gives an empty string rather than an error,
// because the stream simply yields no characters.
inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A JPEG of width x height with a gradient (so it is not trivially small).
inline void WriteJpeg(const fs::path& path, int width, int height, int type = imaging::kImageJpeg)
{
    fs::create_directories(path.parent_path());
    imaging::CImage image;
    // An ASSERT inside a void helper returns only from this helper. The calling test goes on, so
    // the failure shows up in the test's report rather than stopping it.
    ASSERT_TRUE(image.Create(width, height, false));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.Row(y);
        for (int x = 0; x < width; ++x) {
            // Three bytes per pixel are written. Red rises with x and green with y, and neither
            // reaches 255 (x=79, width 80 gives 251). Blue wraps every 256 steps of x+y.
            row[3 * x + 0] = uint8_t(x * 255 / width);
            row[3 * x + 1] = uint8_t(y * 255 / height);
            row[3 * x + 2] = uint8_t((x + y) & 0xFF);
        }
    }
    // The last argument passes quality 90. When the save fails, saved.error is streamed into the
    // assertion message.
    const imaging::ImageFileResult saved = imaging::SaveImage(image, path.string(), type, 90);
    ASSERT_TRUE(saved) << saved.error;
}

// A project folder with img/ and rif/.
inline fs::path MakeProjectFolder(const fs::path& parent, const std::string& name)
{
    const fs::path folder = parent / name;
    fs::create_directories(folder / "img");
    fs::create_directories(folder / "rif");
    return folder;
}

inline velz_imagelist::CMImg* AddEntry(velz_imagelist::CMImageList& list, const std::string& thumb, int kind,
                                       const std::string& reference = {}, const std::string& cdKey = {})
{
    // The source name is derived from the thumb, so thumb "3.jpg" gives name "src-3.jpg".
    // Reference and cdKey stay empty unless given. Append takes ownership, and the pointer it
    // returns is handed back.
    auto e = std::make_unique<velz_imagelist::CMImg>();
    e->name = "src-" + thumb;
    e->thumb = thumb;
    e->kind = kind;
    e->reference = reference;
    e->cdKey = cdKey;
    return list.Append(std::move(e));
}

// Album building.
inline treeNode::CPaginaTreeNode* AddPage(treeNode::CVelanzaTreeNode& album)
{
    // The new page becomes the last child, so Page(PageCount() - 1) returns it. The current page
    // index is set to 0 only while none is set, which happens with the first page.
    album.AddChild(std::make_unique<treeNode::CPaginaTreeNode>(&album), true);
    if (album.CurrentPageIndex() < 0)
        album.SetCurrentPageIndex(0);
    return album.Page(album.PageCount() - 1);
}

inline treeNode::CImgTreeNode* AddPhoto(treeNode::CTreeNode& parent, const std::string& name, int bookmark = -1)
{
    // Tests pass an empty name to make an empty template slot. The default bookmark -1 means no
    // bookmark.
    auto node = std::make_unique<treeNode::CImgTreeNode>("immagine", &parent, treeNode::kKindPhoto, name);
    node->SetBookmark(bookmark);
    // The raw pointer must be taken before the move, because the unique_ptr is empty afterwards.
    auto* raw = node.get();
    parent.AddChild(std::move(node), true);
    return raw;
}

inline treeNode::CCorniceTreeNode* AddFrame(treeNode::CTreeNode& parent, const std::string& name, bool personal = false)
{
    auto node = std::make_unique<treeNode::CCorniceTreeNode>(&parent, name);
    node->SetPersonal(personal);
    auto* raw = node.get();
    parent.AddChild(std::move(node), true);
    return raw;
}

inline treeNode::CImageTreeNode* AddGraphic(treeNode::CTreeNode& parent, const std::string& name, bool personal = false)
{
    auto node = std::make_unique<treeNode::CImageTreeNode>(&parent, name);
    node->SetPersonal(personal);
    auto* raw = node.get();
    parent.AddChild(std::move(node), true);
    return raw;
}

inline treeNode::CTestoTreeNode* AddText(treeNode::CTreeNode& parent, const std::string& face)
{
    // The font is read, changed only in its face name and written back, so its other fields keep
    // the node's defaults. Every text node gets the same fixed text.
    auto node = std::make_unique<treeNode::CTestoTreeNode>(&parent);
    treeNode::SLogFont font = node->Font();
    font.faceName = face;
    node->SetFont(font);
    node->SetText("Auguri");
    auto* raw = node.get();
    parent.AddChild(std::move(node), true);
    return raw;
}

// Files below folder, relative, '/' separated, sorted.
inline std::vector<std::string> FilesBelow(const fs::path& folder)
{
    // The error_code overloads keep a missing folder from throwing: iteration stops at the first
    // error and returns what was gathered, which is empty for a folder that does not exist.
    // Directories themselves are never listed, so empty img/ and rif/ folders count as nothing.
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path().lexically_relative(folder).generic_string());
    // Sorting gives byte order, so the result does not depend on the order the filesystem returns
    // entries in.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace projtest
