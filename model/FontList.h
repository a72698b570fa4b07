#pragma once
// The font list (".vzf"): the face names of the TrueType fonts a lab has,
// written by the options dialog's "Crea lista font" on the lab's computer:
//
//     <fonts>
//         <font name="Arial" />
//         ...
//     </fonts>
//
// and the font file behind a face name and style on this computer.
#include <set>
#include <string>
#include <vector>

namespace model {

class CFontList {
public:
    // Reads the "name" of every child element of the file's first element.
    // False (with a reason) when the file cannot be read or is not XML; the
    // list is then empty. Names that are not plain file names are skipped
    // with a warning (a face name becomes a file name in a lab export).
    bool Load(const std::string& path, std::string* error = nullptr, std::vector<std::string>* warnings = nullptr);
    bool FromText(const std::string& bytes, std::string* error = nullptr, std::vector<std::string>* warnings = nullptr);

    void Add(const std::string& face) { m_faces.insert(face); }
    bool Knows(const std::string& face) const { return m_faces.count(face) != 0; }
    size_t Size() const { return m_faces.size(); }

private:
    std::set<std::string> m_faces;
};

// The family names of the scalable fonts installed on this computer, as
// fontconfig knows them, each once, sorted by name.
std::vector<std::string> InstalledFontFaces();
// The font list file of the faces, in their order.
std::string FontListText(const std::vector<std::string>& faces);
// Writes the font list file (replacing it through a temporary file). False
// with a reason when it cannot be written.
bool WriteFontList(const std::string& path, const std::vector<std::string>& faces, std::string* error = nullptr);

// A font file found for a face name in a style.
struct SFontFace {
    std::string file;  // the font file; empty when none was found
    std::string style; // its style name ("Bold", "Italic", ...)
    int weight = 400;  // its weight on the 100 to 900 scale of the text's lfWeight
    bool italic = false;
    // Regular weight (350 to 500) and upright: the face's plain file.
    bool IsPlain() const { return weight >= 350 && weight <= 500 && !italic; }
};

// The font file fontconfig finds for a face name in the style a text asks
// for (weight as in lfWeight, 0 meaning regular; italic as in lfItalic),
// accepting only a font whose family is exactly that name (no substitute).
// Within the family, the nearest style wins (a family without a bold face
// answers with its regular one). Nothing when there is none.
SFontFace FindFontFace(const std::string& face, int weight = 400, bool italic = false);
// The same among the font files of one folder only (regular files, links
// are not followed), as the program sees the fonts a project brings.
SFontFace FindFontFaceIn(const std::string& folder, const std::string& face, int weight = 400, bool italic = false);
std::string FindFontFile(const std::string& face, int weight = 400, bool italic = false);

// The font a text is drawn with. Search order for the face name in the style:
// a font of that family that the open project brought (fontconfig
// application fonts), then an installed font of that family, then the
// metric-compatible stand-in fontconfig names for it (Liberation Sans for
// "Arial", Liberation Serif for "Times New Roman", ...), and last the default
// face fontconfig answers with (a fallback the caller reports).
struct STextFont {
    std::string file;   // empty only when fontconfig has no font at all
    int index = 0;      // face index inside a collection file
    std::string family; // family of the font found
    bool projectFont = false;
    bool fallback = false; // neither the face nor a stand-in for it
};
STextFont FindTextFont(const std::string& face, int weight = 400, bool italic = false);

// Whether a file name has the extension of a font file fontconfig reads
// (".ttf", ".otf", ".ttc", ".otc", ".pfb", ".pfa", ".t1", ".woff", ".woff2",
// in any case).
bool HasFontFileExtension(const std::string& name);

} // namespace model
