#include "model/XmlText.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace model {

namespace {

// Code points of Windows-1252 bytes 0x80..0x9F (0 where the code page leaves
// the byte undefined: it stands for the C1 control of the same value).
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Picks one to four bytes by the range of the code point; for example U+00E9 gives 0xC3 (0xC0 |
// 0xE9 >> 6) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The Windows-1252 byte of a code point; false when the code page has none.
bool EncodeCp1252Byte(char32_t cp, char& byte)
{
    // Below 0x80 and from 0xA0 to 0xFF the code page's byte equals the code point, so the low byte
    // is the answer.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        byte = char(cp);
        return true;
    }
    // The bytes the code page leaves undefined stand for the C1 controls of
    // the same value, as on Windows, so they come back as they were read.
    if (cp >= 0x80 && cp < 0xA0 && kCp1252High[cp - 0x80] == 0) {
        byte = char(cp);
        return true;
    }
    // Other code points are searched among the 32 entries of the table; the zero entries are
    // skipped.
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == cp) {
            byte = char(0x80 + i);
            return true;
        }
    return false;
}

// A lossy form for names: any character the code page lacks becomes '?', with no reference.
char EncodeCp1252(char32_t cp)
{
    char byte = '?';
    return EncodeCp1252Byte(cp, byte) ? byte : '?';
}

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool IsLowSurrogate(char32_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }
// Worked pair: high 0xD83D and low 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
char32_t JoinSurrogates(char32_t high, char32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }

// One UTF-8 sequence at i (advanced past it), surrogates as they are
// encoded; U+FFFD for a malformed sequence (one byte consumed).
char32_t DecodeUtf8Unit(const std::string& s, size_t& i)
{
    // The lead byte fixes the sequence length; a stray continuation byte or an invalid lead byte
    // becomes U+FFFD.
    const auto b = static_cast<unsigned char>(s[i]);
    int len;
    char32_t cp;
    if (b < 0x80) {
        ++i;
        return b;
    } else if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F;
        len = 2;
    } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F;
        len = 3;
    } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07;
        len = 4;
    } else {
        ++i;
        return kReplacement;
    }
    // A sequence cut off by the end of the text consumes only its lead byte, so the bytes after it
    // are decoded on their own.
    if (s.size() - i < size_t(len)) {
        ++i;
        return kReplacement;
    }
    for (int k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += size_t(len);
    // A four-byte sequence can reach 0x1FFFFF; anything past the last code point is replaced.
    return cp > 0x10FFFF ? kReplacement : cp;
}

// The next character of UTF-8 text: a surrogate pair encoded as two
// sequences (as a parser turns "&#xD83D;&#xDE00;" into) is one character, a
// lone surrogate U+FFFD.
char32_t NextCharacter(const std::string& s, size_t& i)
{
    char32_t cp = DecodeUtf8Unit(s, i);
    if (IsHighSurrogate(cp)) {
        // The low half is read through a copy of the index, so a high surrogate not followed by a
        // low one consumes only itself, and the next character is read again on the next call.
        size_t j = i;
        if (j < s.size()) {
            const char32_t low = DecodeUtf8Unit(s, j);
            if (IsLowSurrogate(low)) {
                i = j;
                return JoinSurrogates(cp, low);
            }
        }
        return kReplacement;
    }
    return IsLowSurrogate(cp) ? kReplacement : cp;
}

void AppendReference(std::string& out, char32_t cp)
{
    char buf[16];
    // Uppercase hex without padding: U+1F600 becomes "&#x1F600;".
    std::snprintf(buf, sizeof buf, "&#x%X;", unsigned(cp));
    out += buf;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A reference "&#xHEX;" at i: its value and the index past it; false when
// the text there is no such reference.
bool ReadReference(const std::string& s, size_t i, char32_t& cp, size_t& end)
{
    // The prefix must be the lowercase "&#x"; the hex digits may be in either case.
    if (s.compare(i, 3, "&#x") != 0)
        return false;
    size_t j = i + 3;
    unsigned long value = 0;
    while (j < s.size() && IsHexDigit(s[j])) {
        // Digits stop being added once the value passes 0x10FFFF, so a long run of digits cannot
        // overflow; such a value reads as U+FFFD.
        if (value <= 0x10FFFF)
            value = value * 16
                    + unsigned(std::isdigit(static_cast<unsigned char>(s[j]))
                                       ? s[j] - '0'
                                       : (std::tolower(static_cast<unsigned char>(s[j])) - 'a' + 10));
        ++j;
    }
    // Needs at least one digit and a ';' right after the digits. Anything else is not a reference,
    // and the caller keeps the '&' as a plain byte.
    if (j == i + 3 || j >= s.size() || s[j] != ';')
        return false;
    cp = value > 0x10FFFF ? kReplacement : char32_t(value);
    end = j + 1;
    return true;
}

const char* SkipBlanks(const char* p)
{
    // The same characters isspace accepts in the C locale.
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    return p;
}

// Element nesting depth of an XML text, counted without parsing it.
int NestingDepth(const std::string& s)
{
    // Example: "<a><b/><c></c></a>" gives 2: <a> goes to 1, <b/> adds nothing, <c> goes to 2, and
    // the end tags go back to 0.
    int depth = 0, maxDepth = 0;
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        if (s[i] != '<')
            continue;
        if (i + 1 >= n)
            break;
        const char next = s[i + 1];
        if (next == '/') {
            // Surplus end tags never take the depth below zero.
            if (depth > 0)
                --depth;
            size_t end = s.find('>', i);
            if (end == std::string::npos)
                break;
            i = end;
        } else if (next == '!' || next == '?') {
            // Comments, CDATA sections, declarations and processing instructions are skipped as a
            // whole, so a '<' inside them is not counted as a tag.
            const char* close =
                    (s.compare(i, 4, "<!--") == 0) ? "-->" : (s.compare(i, 9, "<![CDATA[") == 0 ? "]]>" : ">");
            size_t end = s.find(close, i + 2);
            if (end == std::string::npos)
                break;
            // Leaves i on the last character of the closing mark; the loop's increment steps past
            // it.
            i = end + std::strlen(close) - 1;
        } else {
            // A start tag: find its end outside quoted values.
            char quote = 0;
            size_t j = i + 1;
            for (; j < n; ++j) {
                const char c = s[j];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // An unterminated tag stops the count; the deepest level reached so far is returned,
            // and the parser reports the malformed text.
            if (j >= n)
                break;
            // A self-closing tag such as "<b/>" opens no level.
            if (s[j - 1] != '/') {
                ++depth;
                maxDepth = std::max(maxDepth, depth);
            }
            i = j;
        }
    }
    return maxDepth;
}

// Turns a document parsed from UTF-8 into the form the writers make:
// attribute values and texts as Utf8ToFileText holds them, names and the
// rest back in the file's own bytes (they came from them, so nothing changes).
void ToDocumentForm(TiXmlNode& node)
{
    // Recurses into every child, so the whole tree below node is converted.
    for (TiXmlNode* child = node.FirstChild(); child; child = child->NextSibling()) {
        if (TiXmlElement* element = child->ToElement()) {
            // Names went through Cp1252ToUtf8, which maps every byte, so converting them back
            // gives the file's bytes again.
            element->SetValue(Utf8ToCp1252(element->ValueStr()));
            for (TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
                a->SetName(Utf8ToCp1252(a->NameTStr()));
                // Values go through Utf8ToFileText, so characters outside the code page become
                // references again, as the writers store them.
                a->SetValue(Utf8ToFileText(a->ValueStr()));
            }
        } else if (child->ToText()) {
            child->SetValue(Utf8ToFileText(child->ValueStr()));
        } else if (!child->ToDeclaration()) {
            // Comments and unknown nodes go back to bytes; declarations stay as TinyXML parsed
            // them.
            child->SetValue(Utf8ToCp1252(child->ValueStr()));
        }
        ToDocumentForm(*child);
    }
}

} // namespace

// Unlike Utf8ToFileText this writes no references and joins no surrogates: each character the code
// page lacks, and each malformed byte, becomes '?'.
std::string Utf8ToCp1252(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        char32_t cp;
        int len;
        if (*p < 0x80) {
            cp = *p;
            len = 1;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1F;
            len = 2;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0F;
            len = 3;
        } else if ((*p & 0xF8) == 0xF0) {
            cp = *p & 0x07;
            len = 4;
        } else {
            out += '?';
            ++p;
            continue;
        }
        // A truncated sequence at the end gives one '?' and ends the conversion; its remaining
        // bytes are dropped.
        if (end - p < len) {
            out += '?';
            break;
        }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            if ((p[k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        if (!ok) {
            out += '?';
            ++p;
            continue;
        }
        out += EncodeCp1252(cp);
        p += len;
    }
    return out;
}

// Every byte maps to a character, so any bytes give valid UTF-8. The undefined bytes map to their
// C1 controls, which EncodeCp1252Byte maps back, so the round trip returns the same bytes.
std::string Cp1252ToUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c >= 0x80 && c < 0xA0) {
            const char16_t cp = kCp1252High[c - 0x80];
            AppendUtf8(out, cp ? cp : c);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

// Example: "é😀" gives the byte 0xE9 followed by "&#x1F600;".
std::string Utf8ToFileText(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = NextCharacter(utf8, i);
        char byte;
        // A typed "&#x41" is stored as "&#x26;#x41", which FileTextToUtf8 reads back as '&'
        // followed by the plain text "#x41".
        if (cp == '&' && utf8.compare(i, 2, "#x") == 0)
            out += "&#x26;"; // so that "&#x" in a value always starts a reference
        else if (EncodeCp1252Byte(cp, byte))
            out += byte;
        else
            AppendReference(out, cp);
    }
    return out;
}

std::string FileTextToUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp;
        size_t end;
        // Only a complete reference is decoded; any other '&' stays a literal character.
        if (text[i] == '&' && ReadReference(text, i, cp, end)) {
            i = end;
            char32_t low;
            // A surrogate pair written as two references, "&#xD83D;&#xDE00;", is joined into
            // U+1F600; either half alone becomes U+FFFD.
            if (IsHighSurrogate(cp) && ReadReference(text, i, low, end) && IsLowSurrogate(low)) {
                cp = JoinSurrogates(cp, low);
                i = end;
            } else if (IsHighSurrogate(cp) || IsLowSurrogate(cp)) {
                cp = kReplacement;
            }
            AppendUtf8(out, cp);
            continue;
        }
        // Every other byte is read through the code page, as Cp1252ToUtf8 does.
        const auto c = static_cast<unsigned char>(text[i++]);
        const char16_t high = c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : 0;
        AppendUtf8(out, high ? high : c);
    }
    return out;
}

std::string FormatInt(long long value)
{
    // to_chars ignores the locale, so no thousands separators appear.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FormatReal(double value)
{
    // NaN and infinities get explicit spellings, with the sign kept.
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // Fixed notation with six decimals, e.g. 2.5 gives "2.500000". The buffer holds the largest
    // double: 309 integer digits plus the point and the decimals.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

bool ParseInt(const char* text, int& out)
{
    if (!text)
        return false;
    // Leading blanks and one '+' are accepted here because from_chars accepts neither. Trailing
    // text is ignored, so "12px" reads as 12.
    const char* p = SkipBlanks(text);
    if (*p == '+')
        ++p;
    long long v = 0;
    auto r = std::from_chars(p, p + std::strlen(p), v);
    if (r.ec == std::errc::invalid_argument)
        return false;
    // from_chars leaves v unchanged on overflow, so the sign is taken from the text. The result is
    // then clamped to int, e.g. "99999999999" gives INT_MAX.
    if (r.ec == std::errc::result_out_of_range)
        v = (*p == '-') ? LLONG_MIN : LLONG_MAX;
    out = int(std::clamp<long long>(v, INT_MIN, INT_MAX));
    return true;
}

bool ParseReal(const char* text, double& out)
{
    if (!text)
        return false;
    const char* p = SkipBlanks(text);
    bool negative = false;
    // The sign is taken here because from_chars does not accept '+'; a second sign after it makes
    // the text invalid.
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p == '+' || *p == '-')
        return false;
    double v = 0;
    auto r = std::from_chars(p, p + std::strlen(p), v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity, underflow zero, as strtod does.
        const char* e = std::strpbrk(p, "eE");
        // A negative exponent means underflow: "1e-400" gives 0, while "1e400" gives HUGE_VAL.
        v = (e && e[1] == '-') ? 0.0 : HUGE_VAL;
    }
    out = negative ? -v : v;
    return true;
}

void SetStringAttribute(TiXmlElement* element, const char* name, const std::string& utf8)
{
    // TinyXML prints the '&' of each reference as "&amp;"; PrintXml turns it back.
    element->SetAttribute(name, Utf8ToFileText(utf8).c_str());
}

void SetIntAttribute(TiXmlElement* element, const char* name, long long value)
{
    element->SetAttribute(name, FormatInt(value).c_str());
}

void SetRealAttribute(TiXmlElement* element, const char* name, double value)
{
    element->SetAttribute(name, FormatReal(value).c_str());
}

// out changes only on success, so a caller can preload a default that survives a missing or
// unreadable attribute.
bool ReadInt(const TiXmlElement* element, const char* name, int& out)
{
    int v;
    if (!ParseInt(element->Attribute(name), v))
        return false;
    out = v;
    return true;
}

// Also refuses a value whose float is not finite, such as "inf" or "nan"; out then keeps its
// previous value.
bool ReadReal(const TiXmlElement* element, const char* name, float& out)
{
    double v;
    if (!ParseReal(element->Attribute(name), v))
        return false;
    const float f = float(v);
    if (!std::isfinite(f))
        return false;
    out = f;
    return true;
}

// Unlike ReadReal, a missing or unparsable attribute counts as 0 and succeeds.
bool ReadFloatAttribute(const TiXmlElement* element, const char* name, float& out)
{
    double v = 0.0;
    ParseReal(element->Attribute(name), v);
    const float f = float(v);
    if (!std::isfinite(f))
        return false;
    out = f;
    return true;
}

std::string ReadString(const TiXmlElement* element, const char* name)
{
    // A missing attribute and an empty one both give an empty string.
    const char* v = element->Attribute(name);
    return v ? FileTextToUtf8(v) : std::string();
}

bool ParseXml(const std::string& bytes, TiXmlDocument& doc, std::string* error)
{
    // The depth is checked on the raw bytes, before anything is parsed.
    if (NestingDepth(bytes) > kMaxXmlDepth) {
        if (error)
            *error = "elements nested more than " + std::to_string(kMaxXmlDepth) + " levels deep";
        return false;
    }
    // Parsed as UTF-8 so that TinyXML reads a reference of any value as its
    // character (in its legacy mode it keeps the low byte alone).
    doc.Parse(Cp1252ToUtf8(bytes).c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) {
        if (error)
            *error = std::string(doc.ErrorDesc() ? doc.ErrorDesc() : "not well-formed") + " (line "
                     + std::to_string(doc.ErrorRow()) + ")";
        return false;
    }
    // Text holding only a declaration or comments has no root element and is refused.
    if (!doc.FirstChildElement()) {
        if (error)
            *error = "no element";
        return false;
    }
    ToDocumentForm(doc);
    return true;
}

namespace {

// TinyXML prints every "&" of a value as "&amp;", the "&" of the references
// the values hold too: those become references again, and "&#x26;" (a "&"
// the user typed in front of "#x") the "&amp;" TinyXML has always written.
// Only values hold "&", and in them "&#x" always starts a reference.
std::string WithReferences(const std::string& printed)
{
    // Example: a stored "\xE9&#x1F600;" prints as "\xE9&amp;#x1F600;" and comes back as
    // "\xE9&#x1F600;", while a stored "&#x26;" prints as "&amp;#x26;" and becomes "&amp;". Text
    // with no such sequence is returned unchanged.
    static const std::string kEscaped = "&amp;#x";
    if (printed.find(kEscaped) == std::string::npos)
        return printed;
    std::string out;
    out.reserve(printed.size());
    size_t i = 0;
    for (size_t at = printed.find(kEscaped); at != std::string::npos; at = printed.find(kEscaped, i)) {
        out.append(printed, i, at - i);
        if (printed.compare(at + kEscaped.size(), 3, "26;") == 0) {
            out += "&amp;";
            i = at + kEscaped.size() + 3;
        } else {
            out += "&#x";
            i = at + kEscaped.size();
        }
    }
    out.append(printed, i, std::string::npos);
    return out;
}

} // namespace

// GCC 12 at -O3 takes the line-break string that TiXmlPrinter's constructor
// initialises for uninitialised once SetLineBreak is inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::string PrintXml(const TiXmlDocument& doc)
{
    TiXmlPrinter printer;
    // Four-space indentation and CRLF line breaks.
    printer.SetIndent("    ");
    printer.SetLineBreak("\r\n");
    doc.Accept(&printer);
    return WithReferences(std::string(printer.CStr(), printer.Size()));
}
#pragma GCC diagnostic pop

bool ReadFileBytes(const std::string& path, std::string& bytes, std::string* error)
{
    // Binary mode keeps the bytes exactly as stored: no newline translation and no decoding.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    // A folder opens as a stream that reads nothing: say what it is.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        if (error)
            *error = "a folder, not a file";
        return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
        if (error)
            *error = "read error";
        return false;
    }
    bytes = ss.str();
    return true;
}

// The temporary file is made in the target's folder, so the final rename only swaps names and
// readers see the old file or the new one, never a partial one. A failure removes the temporary
// file and leaves the target untouched.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        return false;
    };
    std::random_device rd;
    std::string tmp;
    int fd = -1;
    // O_EXCL with a random suffix never reuses an existing file. A name clash tries a new suffix,
    // up to 16 times; any other error gives up at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", unsigned(rd()));
        tmp = path + suffix;
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return fail("cannot create " + tmp);
    }
    if (fd < 0)
        return fail("cannot create a temporary file beside " + path);
    size_t done = 0;
    // write may store fewer bytes than asked, or be interrupted, so it is repeated until every
    // byte is written.
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            const int saved = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            errno = saved;
            return fail("cannot write " + tmp);
        }
        done += size_t(w);
    }
    // fsync puts the contents on disk before the rename makes them the file's contents.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        // errno is saved before the cleanup calls, so the message gives the cause of the failure,
        // not an error from unlink.
        const int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return fail("cannot flush " + tmp);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return fail("cannot replace " + path);
    }
    return true;
}

} // namespace model
