#pragma once
// The text form of the program's XML files (project, templates, image list,
// font list): TinyXML's printed form with four-space indents and CR LF line
// ends, Windows-1252 bytes, "%d" integers and "%f" reals with a point
// whatever the locale; lenient readers. A character that Windows-1252 cannot
// hold is written as a hexadecimal character reference ("&#x141;", one
// reference for a character beyond U+FFFF), as line breaks are ("&#x0A;"),
// and read back as that character.
#include <string>

class TiXmlDocument;
class TiXmlElement;

namespace model {

// UTF-8 <-> Windows-1252, the plain code page. Characters Windows-1252 cannot
// hold become '?' here (the file writers never use this form: see
// Utf8ToFileText); the five undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// are the C1 controls of the same value both ways, as on Windows.
std::string Utf8ToCp1252(const std::string& utf8);
std::string Cp1252ToUtf8(const std::string& bytes);

// UTF-8 <-> the value form an attribute has in a TinyXML document of ours:
// Windows-1252 bytes in which "&#x" starts a character reference (PrintXml
// writes those as references). Characters the code page cannot hold become
// "&#xHEX;", a literal "&" in front of "#x" becomes "&#x26;", malformed UTF-8
// and lone surrogates become U+FFFD, and a UTF-8-encoded surrogate pair is
// the one character it stands for. The two are inverse: nothing is lost.
std::string Utf8ToFileText(const std::string& utf8);
std::string FileTextToUtf8(const std::string& text);

// "%d" and "%f" (six decimals), independent of the locale.
std::string FormatInt(long long value);
std::string FormatReal(double value);

// Lenient number parsing as C's conversions do: leading blanks, a sign, the
// longest valid prefix. False when no digits could be read.
bool ParseInt(const char* text, int& out);
bool ParseReal(const char* text, double& out);

// Attribute writers (strings are given in UTF-8 and stored as Windows-1252,
// with character references for what the code page cannot hold).
void SetStringAttribute(TiXmlElement* element, const char* name, const std::string& utf8);
void SetIntAttribute(TiXmlElement* element, const char* name, long long value);
void SetRealAttribute(TiXmlElement* element, const char* name, double value);

// Attribute readers. ReadInt and ReadReal leave out unchanged when the
// attribute is absent, does not parse, or (reals) is not finite.
bool ReadInt(const TiXmlElement* element, const char* name, int& out);
bool ReadReal(const TiXmlElement* element, const char* name, float& out);
// A real parsed into a zeroed temporary: an absent or unparsable attribute
// stores 0; a non-finite value is not stored. True when something was stored.
bool ReadFloatAttribute(const TiXmlElement* element, const char* name, float& out);
// The attribute as UTF-8; empty when absent.
std::string ReadString(const TiXmlElement* element, const char* name);

// Deepest element nesting the readers accept; deeper files are refused
// before parsing (the parser and the tree builders recurse).
constexpr int kMaxXmlDepth = 200;

// Parses the bytes of a file into doc. False (with a reason) when the text is
// not well-formed, nests too deep, or holds no element. Character references
// of any value are read as their characters (decimal or hexadecimal; a UTF-16
// surrogate pair of references as the one character it encodes); attribute
// values are then held in the form Utf8ToFileText makes.
bool ParseXml(const std::string& bytes, TiXmlDocument& doc, std::string* error = nullptr);
// The document's printed text with CR LF line ends, the references of its
// values written as references.
std::string PrintXml(const TiXmlDocument& doc);

// Reads a whole file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& bytes, std::string* error = nullptr);
// Writes the bytes to path through a temporary file in the same folder,
// flushed to disk and renamed over the old file. False (with a reason) on any
// failure, leaving an existing file as it was.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error = nullptr);

} // namespace model
