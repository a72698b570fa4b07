#include "model/FontList.h"

#include "model/FileNames.h"
#include "model/XmlText.h"

#include <fontconfig/fontconfig.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>

namespace model {

bool CFontList::FromText(const std::string& bytes, std::string* error, std::vector<std::string>* warnings)
{
    m_faces.clear();
    TiXmlDocument doc;
    if (!ParseXml(bytes, doc, error))
        return false;
    const TiXmlElement* root = doc.FirstChildElement();
    int position = 0;
    for (const TiXmlElement* el = root->FirstChildElement(); el; el = el->NextSiblingElement()) {
        ++position;
        if (!el->Attribute("name"))
            continue;
        const std::string face = ReadString(el, "name");
        if (!IsPlainFileName(face)) {
            if (warnings)
                warnings->push_back("font " + std::to_string(position) + " skipped: \"" + face
                                    + "\" is not a plain font name");
            continue;
        }
        m_faces.insert(face);
    }
    return true;
}

bool CFontList::Load(const std::string& path, std::string* error, std::vector<std::string>* warnings)
{
    m_faces.clear();
    std::string bytes;
    if (!ReadFileBytes(path, bytes, error))
        return false;
    return FromText(bytes, error, warnings);
}

namespace {

// fontconfig's default configuration is shared by the whole process.
std::mutex g_fontconfigMutex;

int ClampWeight(int weight)
{
    if (weight <= 0)
        return 400; // FW_DONTCARE
    return weight > 1000 ? 1000 : weight;
}

// The best font of config for face in the style, when its family is face.
SFontFace Match(FcConfig* config, const std::string& face, int weight, bool italic)
{
    SFontFace found;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return found;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(ClampWeight(weight)));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return found;
    // fontconfig always answers with some font; only a font of that very
    // family is the face's file (family names compare without case, as
    // fontconfig itself compares them).
    bool sameFamily = false;
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(face.c_str())) == 0) {
            sameFamily = true;
            break;
        }
    }
    FcChar8* path = nullptr;
    if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
        found.file = reinterpret_cast<const char*>(path);
        FcChar8* style = nullptr;
        if (FcPatternGetString(match, FC_STYLE, 0, &style) == FcResultMatch && style)
            found.style = reinterpret_cast<const char*>(style);
        int fcWeight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &fcWeight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        found.weight = FcWeightToOpenType(fcWeight);
        found.italic = slant != FC_SLANT_ROMAN;
    }
    FcPatternDestroy(match);
    return found;
}

} // namespace

SFontFace FindFontFace(const std::string& face, int weight, bool italic)
{
    if (face.empty())
        return {};
    std::lock_guard<std::mutex> lock(g_fontconfigMutex);
    if (!FcInit())
        return {};
    return Match(nullptr, face, weight, italic);
}

SFontFace FindFontFaceIn(const std::string& folder, const std::string& face, int weight, bool italic)
{
    if (face.empty())
        return {};
    std::lock_guard<std::mutex> lock(g_fontconfigMutex);
    if (!FcInit())
        return {};
    // A configuration of its own that holds only this folder's fonts.
    FcConfig* config = FcConfigCreate();
    if (!config)
        return {};
    bool any = false;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(Utf8Path(folder), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path path = it->path();
        if (!it->is_regular_file(ec) || it->is_symlink(ec) || !HasFontFileExtension(PathUtf8(path.filename())))
            continue;
        any = FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(PathUtf8(path).c_str())) || any;
    }
    SFontFace found = any ? Match(config, face, weight, italic) : SFontFace{};
    FcConfigDestroy(config);
    return found;
}

std::vector<std::string> InstalledFontFaces()
{
    std::set<std::string> faces;
    {
        std::lock_guard<std::mutex> lock(g_fontconfigMutex);
        if (!FcInit())
            return {};
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, nullptr);
        FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
        for (int i = 0; set && i < set->nfont; ++i) {
            FcBool scalable = FcFalse;
            FcChar8* family = nullptr;
            // The first family name is the one the font gives for every
            // language; the others are translations.
            if (FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable
                && FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family && *family)
                faces.insert(reinterpret_cast<const char*>(family));
        }
        if (set)
            FcFontSetDestroy(set);
        if (objects)
            FcObjectSetDestroy(objects);
        if (pattern)
            FcPatternDestroy(pattern);
    }
    return {faces.begin(), faces.end()};
}

std::string FontListText(const std::vector<std::string>& faces)
{
    TiXmlDocument doc;
    auto* root = new TiXmlElement("fonts");
    doc.LinkEndChild(root);
    for (const std::string& face : faces) {
        auto* font = new TiXmlElement("font");
        SetStringAttribute(font, "name", face);
        root->LinkEndChild(font);
    }
    return PrintXml(doc);
}

bool WriteFontList(const std::string& path, const std::vector<std::string>& faces, std::string* error)
{
    return WriteFileAtomically(path, FontListText(faces), error);
}

namespace {

bool FamilyIs(FcPattern* font, const std::string& face)
{
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(face.c_str())) == 0)
            return true;
    return false;
}

// Families fontconfig only picks as metric-compatible stand-ins for the
// common Windows faces.
bool IsMetricStandIn(const std::string& family)
{
    static const char* const kStandIns[] = {"Liberation", "Arimo", "Tinos", "Cousine", "Carlito", "Caladea"};
    for (const char* s : kStandIns)
        if (family.rfind(s, 0) == 0)
            return true;
    return false;
}

STextFont TextFontOf(FcPattern* font)
{
    STextFont found;
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) == FcResultMatch && path)
        found.file = reinterpret_cast<const char*>(path);
    FcPatternGetInteger(font, FC_INDEX, 0, &found.index);
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family)
        found.family = reinterpret_cast<const char*>(family);
    return found;
}

} // namespace

STextFont FindTextFont(const std::string& face, int weight, bool italic)
{
    std::lock_guard<std::mutex> lock(g_fontconfigMutex);
    STextFont found;
    found.fallback = true;
    if (!FcInit())
        return found;
    FcConfig* config = FcConfigGetCurrent();
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return found;
    if (!face.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(ClampWeight(weight)));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The project's own fonts first: the same family installed on this
    // computer may be another version of it.
    if (FcFontSet* app = FcConfigGetFonts(config, FcSetApplication); app && app->nfont > 0 && !face.empty()) {
        FcFontSet* sets[1] = {app};
        if (FcPattern* match = FcFontSetMatch(config, sets, 1, pattern, &result)) {
            if (FamilyIs(match, face)) {
                found = TextFontOf(match);
                found.projectFont = true;
            }
            FcPatternDestroy(match);
        }
    }
    if (found.file.empty()) {
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            const bool same = !face.empty() && FamilyIs(match, face);
            found = TextFontOf(match);
            found.fallback = !same && !(!face.empty() && IsMetricStandIn(found.family));
            FcPatternDestroy(match);
        }
    }
    FcPatternDestroy(pattern);
    return found;
}

std::string FindFontFile(const std::string& face, int weight, bool italic)
{
    return FindFontFace(face, weight, italic).file;
}

bool HasFontFileExtension(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* known : {"ttf", "otf", "ttc", "otc", "pfb", "pfa", "t1", "woff", "woff2"})
        if (ext == known)
            return true;
    return false;
}

} // namespace model
