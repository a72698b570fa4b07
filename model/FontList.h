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
    std::string file;   // the font file; empty when none was found
    std::string family; // the family of the font found
    std::string style;  // its style name ("Bold", "Italic", ...)
    int weight = 400;   // its weight on the 100 to 900 scale of the text's lfWeight
    bool italic = false;
    // The font is not of the face's family but a metric-compatible stand-in
    // that fontconfig declares for it (Liberation Sans for "Arial").
    bool standIn = false;
    // Regular weight (350 to 500) and upright: the face's plain file.
    bool IsPlain() const { return weight >= 350 && weight <= 500 && !italic; }
};

// The font file fontconfig finds for a face name in the style a text asks
// for (weight as in lfWeight, 0 meaning regular; italic as in lfItalic),
// accepting only a font whose family is exactly that name, or with
// acceptStandIn also a family that fontconfig's configuration declares as
// the same face (its aliases bound as strongly as the name itself: the
// metric-compatible Liberation faces for Arial, Times New Roman, Courier
// New), never a mere fallback. Within the family, the nearest style wins (a
// family without a bold face answers with its regular one). Nothing when
// there is none.
SFontFace FindFontFace(const std::string& face, int weight = 400, bool italic = false, bool acceptStandIn = false);
// The same among the font files of one folder only (regular files, links
// are not followed), as the program sees the fonts a project brings; only
// the face's own family.
SFontFace FindFontFaceIn(const std::string& folder, const std::string& face, int weight = 400, bool italic = false);
std::string FindFontFile(const std::string& face, int weight = 400, bool italic = false);

// The families fontconfig declares as the same face as face (strong
// aliases, metric-compatible stand-ins), in its order; face itself is not
// among them.
std::vector<std::string> DeclaredStandIns(const std::string& face);

// The font a text is drawn with. Search order for the face name in the style:
// a font of that family that the open project brought (fontconfig
// application fonts), then an installed font of that family, then the
// metric-compatible stand-in fontconfig declares for it (Liberation Sans for
// "Arial", Liberation Serif for "Times New Roman", ...), and last the default
// face fontconfig answers with (a fallback the caller reports).
struct STextFont {
    std::string file;   // empty only when fontconfig has no font at all
    int index = 0;      // face index inside a collection file
    std::string family; // family of the font found
    std::string style;  // its style name
    int weight = 400;   // its weight (100 to 900)
    bool italic = false;
    bool projectFont = false;
    bool standIn = false;    // a declared stand-in for the face, not the face itself
    bool fallback = false;   // neither the face nor a stand-in for it
    bool styleOther = false; // the weight or the slant differs from the one asked for
    // Drawn with something else than the face in the style asked for.
    bool Substituted() const { return standIn || fallback || styleOther; }
};
STextFont FindTextFont(const std::string& face, int weight = 400, bool italic = false);

// What a substitution is, for reports: "Arial drawn with Liberation Sans",
// "Foo bold drawn with Foo Regular", "Nobody not found, drawn with DejaVu
// Sans"; empty when found is the face in the style asked for.
std::string DescribeSubstitution(const std::string& face, int weight, bool italic, const STextFont& found);

// A text split into runs of characters drawn with one font: the text's own
// font where it has the character, else the font fontconfig finds that has
// it (sorted by closeness to the text's font). Characters no installed font
// has stay with the text's font (drawn as its missing-glyph sign) and are
// listed in missing. Spaces and controls go with the run they are in.
struct STextRun {
    std::string text; // UTF-8
    STextFont font;
};
std::vector<STextRun> SplitTextByFont(const std::string& text, const std::string& face, int weight = 400,
                                      bool italic = false, std::string* missing = nullptr);
// The characters of text that no installed font can draw (each once, in
// order of appearance), as UTF-8.
std::string CharactersWithoutFont(const std::string& text, const std::string& face, int weight = 400,
                                  bool italic = false);

// Whether a file name has the extension of a font file fontconfig reads
// (".ttf", ".otf", ".ttc", ".otc", ".pfb", ".pfa", ".t1", ".woff", ".woff2",
// in any case).
bool HasFontFileExtension(const std::string& name);

} // namespace model
