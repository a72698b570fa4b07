// The project flows: what New, Open, Close, Save, the templates, the imports
// and Send to lab do, with their questions and messages.
#include "app/core/ProjectFlows.h"

#include "app/core/CommandEngine.h"
#include "app/core/DocumentEvents.h"
#include "app/core/Options.h"
#include "app/core/Settings.h"
#include "imaging/CryptoEngine.h"
#include "imaging/ImageFile.h"
#include "model/FileNames.h"
#include "model/ImageList.h"
#include "model/Nodes.h"
#include "model/ProjectLock.h"
#include "model/Recovery.h"
#include "model/SendToLab.h"
#include "model/Templates.h"
#include "model/VelanzaDoc.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QDir>
#include <QFile>

#include <filesystem>

namespace app {

namespace {

std::string Utf8(const QString& s) { return s.toStdString(); }

std::string Msg(int id) { return res::Text(id).toStdString(); }

// The plain text of a command's menu entry ("Apri..." -> "Apri...").
std::string CommandCaption(int id) { return PlainMenuText(CommandText(id)).toStdString(); }

// A path from a setting, without blanks at either end.
std::string SettingFolder(const QString& value) { return Utf8(value.trimmed()); }

// Appends the extension when the chosen name has none (as the save dialogs
// of the program add their default extension).
std::string WithDefaultExtension(const std::string& path, const char* extension)
{
    // A name without extension gets one, e.g. "album" becomes "album.vzt"; a name with any
    // extension, such as "album.old", is kept as it is.
    const std::filesystem::path p = model::Utf8Path(path);
    if (p.has_extension())
        return path;
    return path + "." + extension;
}

std::string Lines(const std::vector<std::string>& lines, size_t limit = 12)
{
    // Each line is preceded by a line break, so the text follows the message directly; with 15
    // lines and limit 12, 12 are shown and then "... (3)".
    std::string out;
    for (size_t i = 0; i < lines.size() && i < limit; ++i)
        out += "\n" + lines[i];
    if (lines.size() > limit)
        out += "\n... (" + std::to_string(lines.size() - limit) + ")";
    return out;
}

} // namespace

std::string QtFileFilter(const std::string& filter)
{
    // The source filter is pairs of text and patterns separated by "|", e.g. "Progetti
    // (*.vzt)|*.vzt|"; the i + 1 bound drops a trailing part without its pair.
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i].trimmed();
        const QString patterns = parts[i + 1].trimmed();
        // An empty pair ends the list, as a closing "||" does.
        if (text.isEmpty() && patterns.isEmpty())
            break;
        // A list shown in the text, "(.vzt)", gives way to the real one.
        if (text.endsWith(QLatin1Char(')'))) {
            // lastIndexOf takes the last parenthesis, so "Foto (A) (*.jpg)" keeps "Foto (A)" as
            // the text.
            const qsizetype open = text.lastIndexOf(QLatin1Char('('));
            if (open >= 0)
                text = text.left(open).trimmed();
        }
        QString qtPatterns = patterns;
        // Qt separates patterns with blanks where the source list uses ";", e.g. "*.jpg;*.png"
        // becomes "*.jpg *.png".
        qtPatterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << QStringLiteral("%1 (%2)").arg(text, qtPatterns);
    }
    return out.join(QStringLiteral(";;")).toStdString();
}

std::string ImageImportFilter()
{
    // The string table's filter names its first choice (every format) and
    // its choice of every file ("*.*"); their patterns come from the readers.
    const QStringList parts = QString::fromStdString(Msg(res::IDS_FILTER_IMAGES)).split(QLatin1Char('|'));
    // These names are used when the string table's filter gives none.
    QString allFormats = QStringLiteral("Tutti i formati"), allFiles = QStringLiteral("Tutti i file");
    if (parts.size() >= 2 && !parts[0].trimmed().isEmpty())
        allFormats = parts[0].trimmed();
    // Any pair whose pattern is "*.*" names the all-files choice; when several do, the last one
    // wins.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        if (parts[i + 1].trimmed() == QLatin1String("*.*") && !parts[i].trimmed().isEmpty())
            allFiles = parts[i].trimmed();

    QStringList every, choices;
    for (const imaging::ReadableFormat& format : imaging::ReadableFormats()) {
        QStringList patterns;
        for (const char* extension : format.extensions) {
            const QString lower = QString::fromLatin1(extension);
            // Both cases are listed so the patterns match where names are compared by case, e.g.
            // "jpg" gives "*.jpg *.JPG".
            patterns << QStringLiteral("*.") + lower << QStringLiteral("*.") + lower.toUpper();
        }
        every << patterns;
        choices << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(format.name), patterns.join(QLatin1Char(' ')));
    }
    // The every-format choice goes first, the all-files "*" choice last, with one choice per
    // reader between them.
    choices.prepend(QStringLiteral("%1 (%2)").arg(allFormats, every.join(QLatin1Char(' '))));
    choices << QStringLiteral("%1 (*)").arg(allFiles);
    return choices.join(QStringLiteral(";;")).toStdString();
}

ProjectFlows::ProjectFlows(model::CUserPrompt& prompt, imaging::CCryptoEngine& crypto)
    : m_prompt(&prompt)
    , m_crypto(crypto)
{
    // Installed in the constructor, before any project can be opened or saved through these flows.
    velz_imagelist::InstallImageListWriter();
}

ProjectFlows::~ProjectFlows()
{
    if (m_doc) {
        // The program ends with a project still open (its question was
        // answered): let the view go, then close as Chiudi would.
        if (m_engine)
            m_engine->SetAlbum(nullptr);
        if (m_hooks.projectClosing)
            m_hooks.projectClosing();
        model::CVelanzaDoc::CloseProject(m_doc);
        // The lock is released only after the document is closed, as in QueryCloseProject.
        m_lock.reset();
    }
}

treeNode::CVelanzaTreeNode* ProjectFlows::Album() const { return m_doc ? &m_doc->Root() : nullptr; }

bool ProjectFlows::IsModified() const { return m_doc && m_doc->IsProjectModified(); }

std::string ProjectFlows::Caption() const { return m_doc ? m_doc->ProjectTitle() : std::string(); }

void ProjectFlows::Notify(unsigned changes)
{
    if (m_events)
        m_events->Notify(changes);
}

bool ProjectFlows::Progress(int done, int total, const std::string& what)
{
    // Without a progress hook the work always goes on; with one, its false answer asks the work to
    // stop.
    return !m_hooks.progress || m_hooks.progress(done, total, what);
}

void ProjectFlows::LoadKnownFonts()
{
    // Cleared first, so without a font list setting no fonts of an earlier load remain.
    m_knownFonts = model::CFontList();
    if (std::optional<QString> path = Settings().FontListPath())
        m_knownFonts.Load(QFile::encodeName(*path).toStdString());
}

std::string ProjectFlows::CustomTemplateFolder()
{
    std::optional<QString> root = Settings().CustomGraphicsRoot();
    if (!root)
        return {};
    // Ends with "/" so the picker starts inside the template folder; an empty string when no
    // custom root is set.
    return Utf8(QDir::cleanPath(*root + QLatin1Char('/') + QLatin1String(kCustomTemplateFolder)) + QLatin1Char('/'));
}

void ProjectFlows::InstallCommands(CommandEngine& engine)
{
    // Each handler captures this, so these flows must outlive the engine's handlers.
    engine.SetHandler(ID_PROJECT_NEW, [this] { NewProject(); });
    engine.SetHandler(ID_PROJECT_OPEN, [this] { OpenProject(); });
    engine.SetHandler(ID_PROJECT_SAVE, [this] { SaveProject(); });
    // Close goes through the save question, so its Cancel leaves the project open.
    engine.SetHandler(ID_PROJECT_CLOSE, [this] { QueryCloseProject(); });
    engine.SetHandler(ID_PROJECT_SAVE_TEMPLATE, [this] { SaveProjectAsTemplate(); });
    engine.SetHandler(ID_PAGE_SAVE_TEMPLATE, [this] { SavePageAsTemplate(); });
    engine.SetHandler(ID_PAGE_INSERT_TEMPLATE, [this] { InsertTemplate(); });
    engine.SetHandler(ID_COMPLETE_TEMPLATE_PAGE, [this] { CompleteTemplate(false); });
    engine.SetHandler(ID_COMPLETE_TEMPLATE_ALL, [this] { CompleteTemplate(true); });
    engine.SetHandler(ID_LOAD_IMAGES, [this] { LoadImages(); });
    engine.SetHandler(ID_LOAD_CD, [this] { LoadCd(); });
    engine.SetHandler(ID_SEND_TO_LAB, [this] { SendToLab(); });
}

// ---------------------------------------------------------------- close

bool ProjectFlows::QueryCloseProject()
{
    // The watch stops before the question, so even when the user then cancels, later saves of the
    // external editor are no longer picked up.
    if (m_hooks.stopFileWatch)
        m_hooks.stopFileWatch();
    if (m_doc) {
        if (m_doc->IsProjectModified()) {
            // Only a modified project asks; an unmodified one closes straight away.
            switch (m_prompt->AskYesNoCancel(Msg(res::IDS_ASK_SAVE_CHANGES), Msg(res::IDS_CAPTION_SAVE_PROJECT),
                                             model::PromptIcon::Question)) {
            case model::PromptAnswer::Yes:
                // A save that fails keeps the project open: closing now
                // would lose what the user asked to keep.
                if (!SaveProject())
                    return false;
                break;
            case model::PromptAnswer::No: break;
            // Cancel, or any other answer, keeps the project open and returns false, which also
            // stops New and Open.
            default: return false;
            }
        }
        // The view lets go of the album before projectClosing and CloseProject, so nothing keeps
        // using a tree that is being closed.
        if (m_engine)
            m_engine->SetAlbum(nullptr);
        if (m_hooks.projectClosing)
            m_hooks.projectClosing();
        model::CVelanzaDoc::CloseProject(m_doc);
        m_lock.reset();
        // With no project open nothing is closed or notified, and the result is still true.
        Notify(All);
    }
    return true;
}

// ---------------------------------------------------------------- new, open

void ProjectFlows::Adopt(std::unique_ptr<model::CVelanzaDoc> doc, std::unique_ptr<model::CProjectLock> lock)
{
    // Replaces the open document; both callers have closed the previous one through
    // QueryCloseProject first, and the document passed is never null.
    m_doc = std::move(doc);
    m_lock = std::move(lock);
    if (m_engine)
        m_engine->SetAlbum(&m_doc->Root());
    if (m_hooks.projectOpened)
        m_hooks.projectOpened();
}

bool ProjectFlows::NewProject()
{
    if (!QueryCloseProject())
        return false;
    // Without a dialog hook New does nothing more, though the previous project has already been
    // closed.
    if (!m_hooks.newProjectDialog)
        return false;
    std::optional<NewProjectRequest> request = m_hooks.newProjectDialog();
    if (!request)
        return false;
    std::unique_ptr<model::CVelanzaDoc> doc;
    try {
        if (request->useTemplate)
            doc = model::CVelanzaDoc::CreateFromTemplate(request->name, request->folder, request->templateFile,
                                                         m_crypto);
        else
            doc = model::CVelanzaDoc::CreateEmpty(request->name, request->folder, request->widthMm, request->heightMm,
                                                  m_crypto);
    } catch (const model::CVelanzaException& e) {
        // The exception's message, then its detail after a blank line when there is one.
        std::string text = e.Message();
        if (!e.Detail().empty())
            text += "\n\n" + e.Detail();
        m_prompt->ShowMessage(text, Msg(res::IDS_CAPTION_CREATE_FAILED), model::PromptIcon::Error);
        // Notified even on failure, because the previous project was closed above and views must
        // show none.
        Notify(All);
        return false;
    }
    doc->AddPageWhenEmpty();
    // A new project is unsaved until the user saves it: closing asks.
    doc->Root().SetStructureChanged(true);
    // Wait::No does not wait for the lock; its result, null included, goes to Adopt as it is and
    // the new project opens either way.
    auto lock = model::CProjectLock::Acquire(doc->ProjectFolder(), model::CProjectLock::Wait::No);
    Adopt(std::move(doc), std::move(lock));
    Notify(All);
    return true;
}

bool ProjectFlows::OpenProject(const std::string& given)
{
    if (!QueryCloseProject())
        return false;
    std::string path = given;
    if (path.empty()) {
        // The picker starts at the project file name inside the last used folder, or at the bare
        // file name when no folder is stored.
        const std::string start = SettingFolder(Settings().LastFilePath());
        std::string startFile = model::CVelanzaDoc::kProjectFileName;
        if (!start.empty())
            startFile = Utf8(QDir(QString::fromStdString(start)).filePath(QString::fromLatin1(startFile.c_str())));
        std::optional<std::string> chosen = m_prompt->PickFile(CommandCaption(ID_PROJECT_OPEN), startFile,
                                                               QtFileFilter(Msg(res::IDS_FILTER_PROJECT)), false);
        if (!chosen || chosen->empty())
            return false;
        path = *chosen;
    }
    std::error_code ec;
    std::filesystem::path file = model::Utf8Path(path);
    // A folder given or picked stands for the project file inside it.
    if (std::filesystem::is_directory(file, ec))
        file /= model::CVelanzaDoc::kProjectFileName;

    auto fail = [&](const std::string& message, const std::string& detail) {
        // The file, then why; a reason that starts with the file names it already.
        const std::string where = model::PathUtf8(file);
        std::string text = message + "\n\n";
        if (detail.rfind(where, 0) == 0)
            text += detail;
        else if (detail.empty())
            text += where;
        else
            text += where + ":\n" + detail;
        m_prompt->ShowMessage(text, Msg(res::IDS_CAPTION_OPEN_FAILED), model::PromptIcon::Error);
        Notify(All);
        return false;
    };
    // Locked before anything is read, so what the user edits and saves is
    // what the last writer saved.
    std::unique_ptr<model::CProjectLock> lock;
    const std::filesystem::path folder = file.parent_path();
    // No lock is tried when the file's folder is empty or not a folder.
    if (!folder.empty() && std::filesystem::is_directory(folder, ec)) {
        model::CProjectLock::Outcome outcome = model::CProjectLock::Outcome::Failed;
        std::string why;
        lock = model::CProjectLock::Acquire(model::PathUtf8(folder), model::CProjectLock::Wait::No, &outcome, &why);
        // Only a project in use refuses the open; any other lock failure opens without a lock, and
        // the image list is then read knowing that (lock != nullptr).
        if (!lock && outcome == model::CProjectLock::Outcome::InUse)
            return fail(Msg(res::IDS_OPEN_PROJECT_FAILED), why);
    }
    std::unique_ptr<model::CVelanzaDoc> doc;
    try {
        doc = model::CVelanzaDoc::Open(model::PathUtf8(file), m_crypto);
    } catch (const model::CVelanzaException& e) {
        return fail(e.Message(), e.Detail());
    }
    // The image list as the command line reads it: a list that is there but
    // cannot be read refuses the open (the next save would forget every
    // photograph), and the writer takes back what an interrupted import left.
    const velz_imagelist::SOpenedImageList list = velz_imagelist::ReadOpenedProjectImageList(*doc, lock != nullptr);
    if (!list.ok)
        return fail(Msg(res::IDS_OPEN_PROJECT_FAILED), list.error);
    // A project that was not closed properly: offer the work of its last
    // recovery copy, as unsaved changes.
    if (model::HasNewerRecoveryCopy(doc->ProjectFolder())) {
        const std::string when = model::RecoveryCopyTime(doc->ProjectFolder());
        const std::string text =
                res::Text(res::IDS_ASK_RESTORE_RECOVERY).arg(QString::fromStdString(when)).toStdString();
        if (m_prompt->AskYesNo(text, Msg(res::IDS_CAPTION_RECOVERY), model::PromptIcon::Question)
            == model::PromptAnswer::Yes) {
            std::string why;
            // A failed restore only warns; the project still opens and is adopted.
            if (!model::RestoreRecoveryCopy(*doc, m_crypto, &why))
                m_prompt->ShowMessage(Msg(res::IDS_RECOVERY_FAILED) + "\n\n" + why, Msg(res::IDS_CAPTION_RECOVERY),
                                      model::PromptIcon::Warning);
        }
    }
    Adopt(std::move(doc), std::move(lock));
    Notify(All);
    return true;
}

// ---------------------------------------------------------------- save

bool ProjectFlows::SaveProject()
{
    if (!m_doc)
        return false;
    std::string error;
    const bool saved = m_doc->SaveProject(&error);
    if (!saved) {
        std::string text = Msg(res::IDS_SAVE_FAILED);
        if (!error.empty())
            text += "\n\n" + error;
        m_prompt->ShowMessage(text, Msg(res::IDS_CAPTION_SAVE_PROJECT), model::PromptIcon::Error);
    }
    // Notified whether or not the save worked, so views read the project's state either way.
    Notify(Project);
    // QueryCloseProject and SendToLab stop when this is false.
    return saved;
}

bool ProjectFlows::WriteRecoveryCopy(std::string* error)
{
    if (!m_doc) {
        if (error)
            *error = "no project is open";
        return false;
    }
    return model::WriteRecoveryCopy(*m_doc, m_crypto, error);
}

// ---------------------------------------------------------------- templates

bool ProjectFlows::SaveProjectAsTemplate()
{
    if (!m_doc)
        return false;
    std::optional<std::string> chosen =
            m_prompt->PickFile(CommandCaption(ID_PROJECT_SAVE_TEMPLATE), CustomTemplateFolder(),
                               QtFileFilter(Msg(res::IDS_FILTER_TEMPLATE)), true);
    if (!chosen || chosen->empty())
        return false;
    // A name typed without extension gets ".vzt", as WithDefaultExtension shows.
    const std::string path = WithDefaultExtension(*chosen, "vzt");
    std::string error;
    // The third argument is false here and true in SavePageAsTemplate; the two calls differ only
    // in it, the picker's start and the hook.
    if (!model::SaveTemplate(m_doc->Root(), path, false, &error)) {
        m_prompt->ShowMessage(Msg(res::IDS_TEMPLATE_SAVE_FAILED) + "\n\n" + path + ": " + error,
                              CommandCaption(ID_PROJECT_SAVE_TEMPLATE), model::PromptIcon::Error);
        return false;
    }
    return true;
}

bool ProjectFlows::SavePageAsTemplate()
{
    if (!m_doc || !m_doc->Root().CurrentPage())
        return false;
    std::optional<std::string> chosen =
            m_prompt->PickFile(CommandCaption(ID_PAGE_SAVE_TEMPLATE), SettingFolder(Settings().PageTemplatePath()),
                               QtFileFilter(Msg(res::IDS_FILTER_TEMPLATE)), true);
    if (!chosen || chosen->empty())
        return false;
    const std::string path = WithDefaultExtension(*chosen, "vzt");
    std::string error;
    if (!model::SaveTemplate(m_doc->Root(), path, true, &error)) {
        m_prompt->ShowMessage(Msg(res::IDS_TEMPLATE_SAVE_FAILED) + "\n\n" + path + ": " + error,
                              CommandCaption(ID_PAGE_SAVE_TEMPLATE), model::PromptIcon::Error);
        return false;
    }
    // Only a page template reports its new file to the hook.
    if (m_hooks.pageTemplateAdded)
        m_hooks.pageTemplateAdded(path);
    return true;
}

bool ProjectFlows::InsertTemplate()
{
    if (!m_doc || !m_doc->Root().CurrentPage())
        return false;
    std::optional<std::string> chosen =
            m_prompt->PickFile(CommandCaption(ID_PAGE_INSERT_TEMPLATE), SettingFolder(Settings().TemplatePath()),
                               QtFileFilter(Msg(res::IDS_FILTER_TEMPLATE)), false);
    if (!chosen || chosen->empty())
        return false;
    std::string error;
    const int added = model::AppendTemplatePages(m_doc->Root(), *chosen, &error);
    // Marked changed and notified before the result is looked at, so even a failed read leaves the
    // project to be saved and the views refreshed.
    m_doc->Root().SetStructureChanged(true);
    Notify(PageList | PageContent | UndoStacks | Project);
    if (added < 0) {
        m_prompt->ShowMessage(Msg(res::IDS_TEMPLATE_READ_FAILED) + "\n\n" + *chosen + ": " + error,
                              CommandCaption(ID_PAGE_INSERT_TEMPLATE), model::PromptIcon::Error);
        return false;
    }
    return true;
}

bool ProjectFlows::CompleteTemplate(bool allPages)
{
    if (!m_doc)
        return false;
    treeNode::CVelanzaTreeNode& album = m_doc->Root();
    if (!allPages && !album.CurrentPage())
        return false;
    PhotoListState list;
    if (m_hooks.photoList)
        list = m_hooks.photoList();
    else
        list.thumbs = album.ImageList().ThumbNames();
    if (list.thumbs.empty())
        return false;
    // A selection outside the list starts at 0, e.g. firstSelected 7 with 5 thumbs, or -1 for
    // none.
    const int start = list.firstSelected >= 0 && list.firstSelected < int(list.thumbs.size()) ? list.firstSelected : 0;
    // -1 fills every page; otherwise only the current page's index is filled.
    model::FillSlots(album, list.thumbs, start, allPages ? -1 : album.CurrentPageIndex());
    Notify(PageContent | PageList);
    return true;
}

// ---------------------------------------------------------------- imports

void ProjectFlows::ShowFailures(const std::vector<std::string>& failures, const std::string& caption)
{
    if (!failures.empty())
        m_prompt->ShowMessage(Msg(res::IDS_IMPORT_FAILED) + Lines(failures), caption, model::PromptIcon::Warning);
}

bool ProjectFlows::FinishImport(const std::vector<std::string>& failures)
{
    std::string error;
    // Written even when every import failed, so the list on disk follows the one in memory.
    bool written = m_doc->Root().ImageList().SaveImageList(m_doc->ProjectFolder(), &error);
    std::vector<std::string> all = failures;
    if (!written)
        all.push_back(model::PathUtf8(model::Utf8Path(m_doc->ProjectFolder()) / velz_imagelist::kImageListFileName)
                      + ": " + error);
    ShowFailures(all, velz_imagelist::kCopyErrorCaption);
    Notify(Project | PageContent);
    // True only when every file was imported and the list was written; the failures, the list's
    // included, are shown either way.
    return written && failures.empty();
}

bool ProjectFlows::LoadImages()
{
    if (!m_doc)
        return false;
    std::vector<std::string> files = m_prompt->PickFiles(CommandCaption(ID_LOAD_IMAGES), {}, ImageImportFilter());
    if (files.empty())
        return false;
    bool complete = false;
    ImportImages(std::move(files), &complete);
    return complete;
}

std::vector<std::string> ProjectFlows::ImportImages(std::vector<std::string> files, bool* complete)
{
    if (complete)
        *complete = false;
    std::vector<std::string> thumbs;
    if (!m_doc || files.empty())
        return thumbs;
    const int total = int(files.size());
    // The total is the count of files asked for, taken before files is moved into the import.
    auto results = m_doc->Root().ImageList().ImportImageFiles(
            std::move(files), m_doc->ProjectFolder(),
            [this, total](int done, int) { return Progress(done, total, CommandCaption(ID_LOAD_IMAGES)); });
    // A last report at total closes the progress even when the last callback came earlier; its
    // answer is not used.
    Progress(total, total, CommandCaption(ID_LOAD_IMAGES));
    std::vector<std::string> failures;
    for (const auto& r : results) {
        if (r.entry)
            thumbs.push_back(r.entry->thumb);
        else
            failures.push_back(r.source + ": " + r.error);
    }
    // complete is set only after the list is written, so a caller reading it sees the outcome of
    // the whole import.
    const bool done = FinishImport(failures);
    if (complete)
        *complete = done;
    return thumbs;
}

bool ProjectFlows::LoadCd()
{
    if (!m_doc)
        return false;
    std::optional<std::string> folder = m_prompt->PickFolder(Msg(res::IDS_BROWSE_CD), {});
    if (!folder || folder->empty())
        return false;
    std::string error;
    auto cdList = cd_imagelist::LoadCdList(*folder, &error);
    if (!cdList) {
        // The message names only the folder; the error text of LoadCdList is not shown.
        m_prompt->ShowMessage(*folder, cd_imagelist::kNoCdListCaption, model::PromptIcon::Warning);
        return false;
    }
    const int total = int(cdList->images.size());
    auto results = cdList->ImportInto(
            m_doc->Root().ImageList(), m_doc->ProjectFolder(), *folder,
            [this, total](int done, int) { return Progress(done, total, CommandCaption(ID_LOAD_CD)); });
    Progress(total, total, CommandCaption(ID_LOAD_CD));
    std::vector<std::string> failures;
    for (const auto& r : results)
        if (!r.entry)
            failures.push_back(r.source + ": " + r.error);
    // CD imports report only failures; the imported thumbs are not returned, unlike ImportImages.
    return FinishImport(failures);
}

// ---------------------------------------------------------------- send to lab

bool ProjectFlows::SendToLab()
{
    if (!m_doc)
        return false;
    // Sending needs a saved project: OK saves first, while Cancel or a failed save stops the
    // command.
    if (m_doc->IsProjectModified()) {
        if (m_prompt->AskOkCancel(Msg(res::IDS_ASK_SAVE_BEFORE_SEND), Msg(res::IDS_CAPTION_SAVE_PROJECT),
                                  model::PromptIcon::Question)
            != model::PromptAnswer::Ok)
            return false;
        if (!SaveProject())
            return false;
    }
    model::SLabExportSource source;
    source.album = &m_doc->Root();
    source.projectFolder = m_doc->ProjectFolder();
    source.host = m_host;
    // The signing callback gives the crypto engine's error text when signing a file fails.
    source.sign = [this](const std::string& path, std::string* error) {
        if (m_crypto.SignFile(path))
            return true;
        if (error)
            *error = m_crypto.GetErrorText();
        return false;
    };
    source.knownFonts = &m_knownFonts;
    source.prompt = m_prompt;
    const std::string caption = CommandCaption(ID_SEND_TO_LAB);
    // The caption is copied into the callback, so progress keeps the command's name for the whole
    // export.
    source.progress = [this, caption](int done, int total) { return Progress(done, total, caption); };
    // Until the export succeeds or the user stops choosing a folder.
    for (;;) {
        std::optional<std::string> folder = m_prompt->PickFolder(Msg(res::IDS_BROWSE_LAB_FOLDER), {});
        if (!folder || folder->empty())
            return false;
        const model::SLabExportResult result = model::SendToLab(*folder, source);
        if (result.complete()) {
            m_prompt->ShowMessage(Msg(res::IDS_LAB_SENT) + "\n" + result.folder, caption,
                                  model::PromptIcon::Information);
            return true;
        }
        // The user stopped the export: no message and no new folder question.
        if (result.cancelled)
            return false;
        // Declined goes back to the folder question without a message.
        if (result.declined)
            continue;
        // Any other failure lists what failed, then the folder question comes again.
        m_prompt->ShowMessage(Msg(res::IDS_LAB_FAILED) + Lines(result.failures), caption, model::PromptIcon::Error);
    }
}

} // namespace app
