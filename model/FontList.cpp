#include "model/FontList.h"

#include "model/FileNames.h"
#include "model/XmlText.h"

#include <fontconfig/fontconfig.h>
#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace model {

bool CFontList::FromText(const std::string& bytes, std::string* error, std::vector<std::string>* warnings)
{
    // Clearing first means a failed parse leaves the list empty, and a second call replaces the
    // earlier names instead of adding to them.
    m_faces.clear();
    TiXmlDocument doc;
    if (!ParseXml(bytes, doc, error))
        return false;
    // Only children of the first element are read; their element names are not checked, so any
    // child with a name attribute counts as a font.
    const TiXmlElement* root = doc.FirstChildElement();
    // Counts every child, nameless ones included, so a warning gives the element's place among all
    // children: the third child is "font 3" even when the first had no name.
    int position = 0;
    for (const TiXmlElement* el = root->FirstChildElement(); el; el = el->NextSiblingElement()) {
        ++position;
        // A child without a name attribute is skipped silently, with no warning.
        if (!el->Attribute("name"))
            continue;
        const std::string face = ReadString(el, "name");
        if (!IsPlainFileName(face)) {
            if (warnings)
                warnings->push_back("font " + std::to_string(position) + " skipped: \"" + face
                                    + "\" is not a plain font name");
            continue;
        }
        // The set keeps a repeated name only once.
        m_faces.insert(face);
    }
    return true;
}

bool CFontList::Load(const std::string& path, std::string* error, std::vector<std::string>* warnings)
{
    // Also cleared here so that a read failure, which returns before FromText, still leaves the
    // list empty.
    m_faces.clear();
    std::string bytes;
    if (!ReadFileBytes(path, bytes, error))
        return false;
    return FromText(bytes, error, warnings);
}

namespace {

// fontconfig's default configuration is shared by the whole process.
std::mutex g_fontconfigMutex;

// Maps a text weight into range: zero or negative means regular, large values are capped; -5 gives
// 400, 1200 gives 1000, 700 stays 700.
int ClampWeight(int weight)
{
    if (weight <= 0)
        return 400; // FW_DONTCARE
    return weight > 1000 ? 1000 : weight;
}

// The families a substituted pattern holds as strongly as the name asked
// for: the aliases fontconfig's configuration declares as that same face
// (binding "same" or "strong"; generic fallbacks are bound weakly).
std::vector<std::string> StrongAliases(FcPattern* substituted, const std::string& face)
{
    std::vector<std::string> aliases;
    FcValue value;
    FcValueBinding binding;
    // Walks every family value by index until fontconfig reports no more; configuration
    // substitution has already appended the aliases after the asked name.
    for (int i = 0; FcPatternGetWithBinding(substituted, FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
        // Non-string values and weakly bound families (generic fallbacks) are skipped.
        if (value.type != FcTypeString || binding == FcValueBindingWeak)
            continue;
        const std::string family = reinterpret_cast<const char*>(value.u.s);
        // The asked face itself is left out, compared without case as fontconfig does.
        if (FcStrCmpIgnoreCase(value.u.s, reinterpret_cast<const FcChar8*>(face.c_str())) == 0)
            continue;
        // A family bound more than once is kept once, at its first position.
        if (std::find(aliases.begin(), aliases.end(), family) == aliases.end())
            aliases.push_back(family);
    }
    return aliases;
}

// Whether one of the font's family names is name (without case, as
// fontconfig compares them).
bool FamilyIs(FcPattern* font, const std::string& name)
{
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(name.c_str())) == 0)
            return true;
    return false;
}

// The declared alias among the font's family names, or nothing.
std::string StandInFamily(FcPattern* font, const std::vector<std::string>& aliases)
{
    for (const std::string& alias : aliases)
        if (FamilyIs(font, alias))
            return alias;
    return {};
}

FcPattern* MakePattern(FcConfig* config, const std::string& face, int weight, bool italic, bool outline)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return nullptr;
    // With an empty face no family is added, so fontconfig's default family decides the match.
    if (!face.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    // The clamped weight is converted from the OpenType 100 to 1000 scale to fontconfig's own
    // weight scale.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(ClampWeight(weight)));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (outline)
        FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // Configuration substitution and then default substitution must both run before matching; a
    // null config stands for the current one. The caller destroys the returned pattern.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

void ReadStyle(FcPattern* font, std::string& style, int& weight, bool& italic)
{
    FcChar8* name = nullptr;
    // The style name is set only when the font has one; otherwise the caller's value stays.
    if (FcPatternGetString(font, FC_STYLE, 0, &name) == FcResultMatch && name)
        style = reinterpret_cast<const char*>(name);
    // These defaults stand when the font carries no weight or slant.
    int fcWeight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &fcWeight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    weight = FcWeightToOpenType(fcWeight);
    // Any slant other than roman, oblique included, counts as italic.
    italic = slant != FC_SLANT_ROMAN;
    // A bold asked of a family without one is answered with its regular
    // face marked for synthetic emboldening (and the weight asked for);
    // texts are not emboldened, so the face drawn is the regular one.
    FcBool embolden = FcFalse;
    if (FcPatternGetBool(font, FC_EMBOLDEN, 0, &embolden) == FcResultMatch && embolden)
        weight = 400;
}

// The best font of config for face in the style, when its family is face
// (or, with acceptStandIn, a declared alias of it).
SFontFace Match(FcConfig* config, const std::string& face, int weight, bool italic, bool acceptStandIn)
{
    SFontFace found;
    FcPattern* pattern = MakePattern(config, face, weight, italic, false);
    if (!pattern)
        return found;
    const std::vector<std::string> aliases = acceptStandIn ? StrongAliases(pattern, face) : std::vector<std::string>();
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return found;
    // fontconfig always answers with some font; only a font of that very
    // family (or a declared stand-in) is the face's file.
    const bool sameFamily = FamilyIs(match, face);
    const std::string standIn = sameFamily ? std::string() : StandInFamily(match, aliases);
    FcChar8* path = nullptr;
    if ((sameFamily || !standIn.empty()) && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
        found.file = reinterpret_cast<const char*>(path);
        // The asked spelling of the face is reported, not the font's own casing of it.
        found.family = sameFamily ? face : standIn;
        found.standIn = !sameFamily;
        ReadStyle(match, found.style, found.weight, found.italic);
    }
    FcPatternDestroy(match);
    return found;
}

} // namespace

SFontFace FindFontFace(const std::string& face, int weight, bool italic, bool acceptStandIn)
{
    // An empty face returns nothing without touching fontconfig.
    if (face.empty())
        return {};
    // The lock is held across FcInit and the match because the default configuration is shared;
    // Match with a null config uses it.
    std::lock_guard<std::mutex> lock(g_fontconfigMutex);
    if (!FcInit())
        return {};
    return Match(nullptr, face, weight, italic, acceptStandIn);
}

std::vector<std::string> DeclaredStandIns(const std::string& face)
{
    if (face.empty())
        return {};
    std::lock_guard<std::mutex> lock(g_fontconfigMutex);
    if (!FcInit())
        return {};
    // A regular, upright pattern is enough here: only the substituted families are read, and no
    // match is made.
    FcPattern* pattern = MakePattern(nullptr, face, 400, false, false);
    if (!pattern)
        return {};
    std::vector<std::string> aliases = StrongAliases(pattern, face);
    FcPatternDestroy(pattern);
    return aliases;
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
        // is_regular_file follows links, so links are refused explicitly; names without a font
        // extension are skipped.
        if (!it->is_regular_file(ec) || it->is_symlink(ec) || !HasFontFileExtension(PathUtf8(path.filename())))
            continue;
        // The call comes before the "|| any" so that each later file is still added after one has
        // succeeded; any records whether at least one font was accepted.
        any = FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(PathUtf8(path).c_str())) || any;
    }
    SFontFace found = any ? Match(config, face, weight, italic, false) : SFontFace{};
    // The configuration is destroyed after Match, which has already copied the file and names into
    // strings.
    FcConfigDestroy(config);
    return found;
}

std::vector<std::string> InstalledFontFaces()
{
    // The set sorts the names and keeps each only once.
    std::set<std::string> faces;
    {
        std::lock_guard<std::mutex> lock(g_fontconfigMutex);
        if (!FcInit())
            return {};
        FcPattern* pattern = FcPatternCreate();
        // Only family and scalability are asked of each font, which keeps the list small.
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, nullptr);
        // If either allocation fails, set stays null and the result is empty.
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
    // The lock's scope has ended before the vector is built from the sorted set.
    return {faces.begin(), faces.end()};
}

std::string FontListText(const std::vector<std::string>& faces)
{
    TiXmlDocument doc;
    // TinyXML's LinkEndChild takes ownership of each new element, so none is deleted here.
    auto* root = new TiXmlElement("fonts");
    doc.LinkEndChild(root);
    // Faces are written in the given order; repeated names are not removed.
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

STextFont TextFontOf(FcPattern* font)
{
    STextFont found;
    FcChar8* path = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) == FcResultMatch && path)
        found.file = reinterpret_cast<const char*>(path);
    // index stays 0 when the font has no face index, as for a single-face file.
    FcPatternGetInteger(font, FC_INDEX, 0, &found.index);
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family)
        found.family = reinterpret_cast<const char*>(family);
    ReadStyle(font, found.style, found.weight, found.italic);
    return found;
}

// Whether a found style is another than the one asked for: the other slant,
// or a weight more than a step away (a bold asked for and a regular found).
bool StyleDiffers(int foundWeight, bool foundItalic, int weight, bool italic)
{
    // The asked weight is clamped first: asking 700 and finding 400 differs by 300, more than 150,
    // so the style differs; asking 0 (taken as 400) and finding 500 differs by 100 and does not.
    return foundItalic != italic || std::abs(foundWeight - ClampWeight(weight)) > 150;
}

// FindTextFont with the lock held; with charset, the found font's character
// set (a copy the caller destroys).
STextFont MatchTextFont(FcConfig* config, const std::string& face, int weight, bool italic, FcCharSet** charset)
{
    STextFont found;
    // Set first so that an early return reports a fallback.
    found.fallback = true;
    // Only outline fonts are asked for.
    FcPattern* pattern = MakePattern(config, face, weight, italic, true);
    if (!pattern)
        return found;
    const std::vector<std::string> aliases = StrongAliases(pattern, face);
    FcResult result = FcResultNoMatch;
    FcPattern* chosen = nullptr;
    // The project's own fonts first: the same family installed on this
    // computer may be another version of it.
    if (FcFontSet* app = FcConfigGetFonts(config, FcSetApplication); app && app->nfont > 0 && !face.empty()) {
        FcFontSet* sets[1] = {app};
        if (FcPattern* match = FcFontSetMatch(config, sets, 1, pattern, &result)) {
            if (FamilyIs(match, face)) {
                found = TextFontOf(match);
                found.family = face;
                found.projectFont = true;
                chosen = match;
            } else {
                FcPatternDestroy(match);
            }
        }
    }
    if (!chosen) {
        if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
            const bool same = !face.empty() && FamilyIs(match, face);
            const std::string standIn = same || face.empty() ? std::string() : StandInFamily(match, aliases);
            found = TextFontOf(match);
            if (same)
                found.family = face;
            else if (!standIn.empty())
                found.family = standIn;
            found.standIn = !standIn.empty();
            found.fallback = !same && standIn.empty();
            chosen = match;
        }
    }
    if (chosen) {
        // A fallback never reports styleOther, since its style was not the face's to begin with.
        found.styleOther = !found.fallback && StyleDiffers(found.weight, found.italic, weight, italic);
        FcCharSet* set = nullptr;
        // The character set is copied because chosen is destroyed next; the caller destroys the
        // copy.
        if (charset && FcPatternGetCharSet(chosen, FC_CHARSET, 0, &set) == FcResultMatch && set)
            *charset = FcCharSetCopy(set);
        FcPatternDestroy(chosen);
    }
    FcPatternDestroy(pattern);
    return found;
}

// The outline font nearest to the text's font that has the character;
// nothing when no font has it.
STextFont FontWithCharacter(FcConfig* config, const std::string& face, int weight, bool italic, char32_t cp)
{
    STextFont found;
    FcPattern* pattern = MakePattern(config, face, weight, italic, true);
    if (!pattern)
        return found;
    if (FcCharSet* wanted = FcCharSetCreate()) {
        FcCharSetAddChar(wanted, cp);
        // The wanted character is added to the pattern so that sorting favours fonts that have it.
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcCharSetDestroy(wanted);
    }
    FcResult result = FcResultNoMatch;
    // Sorting without trimming returns every font ordered by closeness; the first outline font
    // whose set has the character wins.
    if (FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result)) {
        for (int i = 0; i < sorted->nfont; ++i) {
            FcPattern* font = sorted->fonts[i];
            FcCharSet* set = nullptr;
            FcBool outline = FcFalse;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &set) != FcResultMatch || !set || !FcCharSetHasChar(set, cp)
                || FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline)
                continue;
            // Render preparation merges the pattern into the font, so the style read reflects the
            // font as it would be drawn; if it fails, file stays empty and the caller treats the
            // character as missing.
            if (FcPattern* prepared = FcFontRenderPrepare(config, pattern, font)) {
                found = TextFontOf(prepared);
                FcPatternDestroy(prepared);
            }
            found.fallback = !FamilyIs(font, face);
            break;
        }
        FcFontSetDestroy(sorted);
    }
    FcPatternDestroy(pattern);
    return found;
}

// Characters that take no glyph of their own: they go with their run.
bool IsBlank(char32_t cp)
{
    // Covers controls and the plain space (below 0x21), C1 controls and the no-break space,
    // Unicode space and invisible format characters, variation selectors, the byte order mark and
    // the ideographic space.
    return cp < 0x21 || (cp >= 0x7F && cp < 0xA1) || (cp >= 0x2000 && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202F)
           || (cp >= 0x205F && cp <= 0x206F) || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF || cp == 0x3000;
}

// The next character of UTF-8 text (U+FFFD for a malformed byte).
char32_t NextUtf8(const std::string& s, size_t& i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    // The sequence length comes from the lead byte; a stray continuation byte or an invalid lead
    // gives 0.
    const int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    // An invalid lead or a sequence cut off by the end of the text advances one byte only.
    if (len == 0 || s.size() - i < size_t(len)) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four. For "é" (C3 A9), 0x03 shifted by 6 and joined with 0x29 gives U+00E9.
    char32_t cp = len == 1 ? b : char32_t(b & (0xFF >> (len + 1)));
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((c & 0xC0) != 0x80) {
            // A bad continuation advances past the lead only, so the offending byte is read again
            // as a lead next time.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += size_t(len);
    return cp;
}

// Compares file and face index only, so two lookups that land on the same font file and face stay
// in one run.
bool SameFont(const STextFont& a, const STextFont& b) { return a.file == b.file && a.index == b.index; }

} // namespace

STextFont FindTextFont(const std::string& face, int weight, bool italic)
{
    std::lock_guard<std::mutex> lock(g_fontconfigMutex);
    if (!FcInit()) {
        STextFont none;
        // Without fontconfig the answer is a fallback with an empty file.
        none.fallback = true;
        return none;
    }
    return MatchTextFont(FcConfigGetCurrent(), face, weight, italic, nullptr);
}

std::string DescribeSubstitution(const std::string& face, int weight, bool italic, const STextFont& found)
{
    if (!found.Substituted())
        return {};
    std::string asked = face.empty() ? std::string("(no face)") : face;
    // Bold means a clamped weight of 600 or more, so 0 (taken as 400) is not bold and 700 is.
    const bool bold = ClampWeight(weight) >= 600;
    if (bold || italic)
        asked += std::string(bold ? " bold" : "") + (italic ? " italic" : "");
    std::string used = found.family.empty() ? std::string("(no font)") : found.family;
    // The found style is named only when it differs from the one asked for.
    if (found.styleOther && !found.style.empty())
        used += " " + found.style;
    if (found.fallback)
        return asked + " not found, drawn with " + used;
    return asked + " drawn with " + used;
}

std::vector<STextRun> SplitTextByFont(const std::string& text, const std::string& face, int weight, bool italic,
                                      std::string* missing)
{
    std::vector<STextRun> runs;
    std::lock_guard<std::mutex> lock(g_fontconfigMutex);
    if (!FcInit())
        return runs;
    FcConfig* config = FcConfigGetCurrent();
    FcCharSet* primarySet = nullptr;
    // The primary font is found once, together with its character set, for the whole text.
    const STextFont primary = MatchTextFont(config, face, weight, italic, &primarySet);
    // Caches each looked-up character's font, misses included (an empty file), so fontconfig is
    // asked once per distinct character.
    std::map<char32_t, STextFont> others;
    std::set<char32_t> absent;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        const char32_t cp = NextUtf8(text, i);
        const STextFont* font = &primary;
        // Blanks never need a font of their own; without a primary character set every other
        // character is looked up.
        if (!IsBlank(cp) && !(primarySet && FcCharSetHasChar(primarySet, cp))) {
            auto it = others.find(cp);
            if (it == others.end())
                it = others.emplace(cp, FontWithCharacter(config, face, weight, italic, cp)).first;
            if (!it->second.file.empty()) {
                font = &it->second;
            } else if (absent.insert(cp).second && missing) {
                missing->append(text, start, i - start);
            }
        }
        // A blank joins the font of the run before it; at the very start of the text it takes the
        // primary font.
        if (IsBlank(cp) && !runs.empty())
            font = &runs.back().font;
        // A new run starts when the font changes. With a Latin primary font, "Ab 中" gives "Ab " in
        // the primary font, since the space stays in the run it follows, and "中" in the other
        // font.
        if (runs.empty() || !SameFont(runs.back().font, *font))
            runs.push_back({std::string(), *font});
        // The original bytes from start to i are copied, so malformed bytes pass through unchanged
        // rather than as U+FFFD.
        runs.back().text.append(text, start, i - start);
    }
    if (primarySet)
        FcCharSetDestroy(primarySet);
    return runs;
}

std::string CharactersWithoutFont(const std::string& text, const std::string& face, int weight, bool italic)
{
    std::string missing;
    // The runs are discarded; only the list of missing characters is kept.
    SplitTextByFont(text, face, weight, italic, &missing);
    return missing;
}

std::string FindFontFile(const std::string& face, int weight, bool italic)
{
    return FindFontFace(face, weight, italic).file;
}

bool HasFontFileExtension(const std::string& name)
{
    const size_t dot = name.find_last_of('.');
    // A leading dot alone is no extension: ".ttf" gives false, while "a.tar.ttf" checks "ttf".
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string ext = name.substr(dot + 1);
    // Lowercased first, so "Arial.TTF" matches.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* known : {"ttf", "otf", "ttc", "otc", "pfb", "pfa", "t1", "woff", "woff2"})
        if (ext == known)
            return true;
    return false;
}

} // namespace model
