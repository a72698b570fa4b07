#include "model/FontList.h"

#include "model/FileNames.h"
#include "model/XmlText.h"

#include <fontconfig/fontconfig.h>
#include <tinyxml.h>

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
} // namespace

std::string FindFontFile(const std::string& face)
{
    if (face.empty())
        return {};
    std::lock_guard<std::mutex> lock(g_fontconfigMutex);
    if (!FcInit())
        return {};
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return {};
    std::string file;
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
    if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
        file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
    return file;
}

} // namespace model
