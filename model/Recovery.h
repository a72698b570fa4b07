#pragma once
// Recovery copies: what the program writes while a project has unsaved
// changes, so that a crash or a power cut loses minutes of work at most.
//
// The copy lives in the folder "recupero" of the project folder and has the
// layout of a project of its own: "velanza.vzp" (the album as it was when the
// copy was made), its signature "velanza.sig" and the image list
// "immagini.xml". It is written the crash-safe way every save is written
// (pending files, checked, then renamed), so at any moment the folder holds
// a copy that verifies or none; the project's own files are never touched.
// A save or a normal close of the project removes the copy; only a project
// that was not closed properly still has one when it is opened again.
// The folder is opened without following a link at every step (writing,
// reading, restoring, removing): a link or a file in its place is never
// followed, and nothing outside the project is read as a copy or removed.
//
// The copy is not part of the project as the lab receives it: the export for
// the lab takes the album and the pictures it names, never this folder.
#include <memory>
#include <string>

namespace imaging {
class CCryptoEngine;
}

namespace model {

class CVelanzaDoc;

inline constexpr const char* kRecoveryFolderName = "recupero";

// projectFolder/recupero, and the project file of the copy in it.
std::string RecoveryFolder(const std::string& projectFolder);
std::string RecoveryProjectFile(const std::string& projectFolder);

// Writes the recovery copy of the open project (its album as it stands, with
// the image list it needs). The album's modified flags are left as they are.
// False, with the reason, when it could not be written; an earlier copy then
// stays as it was.
bool WriteRecoveryCopy(CVelanzaDoc& doc, imaging::CCryptoEngine& crypto, std::string* error = nullptr);

// Whether the project in projectFolder has a recovery copy (finished, or
// written as far as its pending files) newer than its project file.
bool HasNewerRecoveryCopy(const std::string& projectFolder);

// The copy's time as local "dd/mm/yyyy hh:mm", empty when there is none.
std::string RecoveryCopyTime(const std::string& projectFolder);

// Replaces the album of doc (just opened, with its image list read) with the
// recovery copy's, which then counts as unsaved changes. The image list is
// the copy's merged with doc's (which imports made after the copy wrote):
// every entry of both, the counts recounted on the restored album. The copy
// must verify. False, with the reason, when it cannot be read; doc is then as it
// was. The copy stays on disk until the next save or close.
bool RestoreRecoveryCopy(CVelanzaDoc& doc, imaging::CCryptoEngine& crypto, std::string* error = nullptr);

// Removes the recovery copy's files and its folder (only the files a copy
// is made of; anything else stays, and so does the folder then). A link or
// a file in the folder's place is left alone: false, with the reason.
bool RemoveRecoveryCopy(const std::string& projectFolder, std::string* error = nullptr);

} // namespace model
