#pragma once
// The program's string table: every user-interface text under its numeric
// identifier. A "local.lng" file beside the program replaces entries.
#include <QString>

#include <string>
#include <vector>

namespace res {

// The text of identifier id; an empty string when the table has no such entry.
QString Text(int id);
// A count in the right number: the text of oneId for 1, of manyId for any
// other count, with %1 the count ("1 errore", "0 errori", "2 errori").
QString CountText(long long count, int oneId, int manyId);
// The same text as Windows-1252 bytes for places that work in std::string.
std::string TextStd(int id);

// Loads "local.lng" (XML: <strings><string id="N">text</string>...</strings>) and
// replaces the entries it names. Returns false with a reason when the file
// exists but cannot be used; a missing file is not an error (returns true).
bool LoadLocalLanguage(const QString& path, QString* error = nullptr);

// Identifiers of the built-in table, in table order (each once).
std::vector<int> BuiltInIds();

// Drops every replacement loaded from local.lng (used by tests).
void ResetLocalLanguage();

} // namespace res
