#pragma once
// The font list (".vzf"): the face names of the TrueType fonts a lab has,
// written by the options dialog's "Crea lista font" on the lab's computer:
//
//     <fonts>
//         <font name="Arial" />
//         ...
//     </fonts>
//
// and the TrueType file behind a face name on this computer.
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

// The font file fontconfig finds for a face name, accepting only a font
// whose family is exactly that name (no substitute). Empty when there is
// none.
std::string FindFontFile(const std::string& face);

} // namespace model
