// The font list a lab writes from the options dialog: the scalable fonts
// fontconfig knows, written in the list's format and read back by the
// loader of known fonts.
#include "model/FontList.h"
#include "model/XmlText.h"
#include "tests/common/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// The first family name of every scalable font, as fc-list prints it.
std::set<std::string> FcListFamilies()
{
    std::set<std::string> out;
    FILE* p = ::popen("fc-list :scalable=true family", "r");
    if (!p)
        return out;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        // "DejaVu Sans,DejaVu Sans Light": the names after a comma are
        // translations (fc-list escapes a comma inside a name).
        std::string first;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 1 < s.size()) {
                first += s[++i];
                continue;
            }
            if (s[i] == ',')
                break;
            first += s[i];
        }
        if (!first.empty())
            out.insert(first);
    }
    ::pclose(p);
    return out;
}

TEST(FontListWriter, ListsTheInstalledScalableFontsOnceEach)
{
    const std::vector<std::string> faces = model::InstalledFontFaces();
    ASSERT_FALSE(faces.empty()) << "no scalable fonts installed";
    EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end()));
    EXPECT_EQ(std::set<std::string>(faces.begin(), faces.end()).size(), faces.size());
    const std::set<std::string> expected = FcListFamilies();
    ASSERT_FALSE(expected.empty()) << "fc-list gave nothing";
    EXPECT_EQ(std::set<std::string>(faces.begin(), faces.end()), expected);
    // The fonts the program's texts rely on are there.
    EXPECT_TRUE(expected.count("DejaVu Sans"));
}

TEST(FontListWriter, TheWrittenFileReadsBackThroughTheKnownFontsLoader)
{
    testutil::TempFolder dir;
    const std::string path = (dir / "lab fonts.vzf").string();
    const std::vector<std::string> faces = {"Arial", "Caf\xc3\xa9 Script", "Tom & \"Jerry\" <Bold>",
                                            "\u5b8b\u4f53 \u0141\u00f3d\u017a", model::InstalledFontFaces().front()};
    std::string error;
    ASSERT_TRUE(model::WriteFontList(path, faces, &error)) << error;
    std::string bytes;
    ASSERT_TRUE(model::ReadFileBytes(path, bytes));
    EXPECT_EQ(bytes.rfind("<fonts>\r\n    <font name=\"Arial\" />\r\n", 0), 0u) << bytes;
    // Windows-1252 bytes, as every file of the program.
    EXPECT_NE(bytes.find("Caf\xe9 Script"), std::string::npos);
    // What the code page cannot hold as character references.
    EXPECT_NE(bytes.find("name=\"&#x5B8B;&#x4F53; &#x141;\xf3"
                         "d&#x17A;\""),
              std::string::npos)
            << bytes;
    model::CFontList known;
    ASSERT_TRUE(known.Load(path, &error)) << error;
    EXPECT_EQ(known.Size(), faces.size());
    for (const std::string& face : faces)
        EXPECT_TRUE(known.Knows(face)) << face;
    EXPECT_FALSE(known.Knows("Verdana"));
}

TEST(FontListWriter, NoFontsGiveTheEmptyRootAndAnUnwritableFileFails)
{
    testutil::TempFolder dir;
    EXPECT_EQ(model::FontListText({}), "<fonts />\r\n");
    std::string error;
    EXPECT_FALSE(model::WriteFontList((dir / "missing" / "velanza.vzf").string(), {"Arial"}, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
