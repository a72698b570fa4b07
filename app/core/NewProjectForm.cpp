/*
 * Lists the template files the new project dialog offers and checks its fields into a
 * NewProjectRequest, stopping at the first failed check with its message id and the control to
 * focus.
 */
#include "app/core/NewProjectForm.h"

#include "app/core/Settings.h"
#include "resources/StringIds.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace app {

namespace {

// A page size as the dialog's number boxes give it: a whole number above 0.
bool ParseSize(const QString& text, int& value)
{
    bool ok = false;
    // toUInt refuses a minus sign and text after the digits, so "-5" and "12mm" fail; a value such
    // as 3000000000 parses but is above int's maximum and is refused before the cast.
    const uint v = text.trimmed().toUInt(&ok);
    if (!ok || v == 0 || v > uint(std::numeric_limits<int>::max()))
        return false;
    value = int(v);
    return true;
}

} // namespace

std::vector<TemplateEntry> TemplatesOfFolder(const QString& folder)
{
    std::vector<TemplateEntry> out;
    if (folder.trimmed().isEmpty())
        return out;
    const QDir dir(folder.trimmed());
    // Only regular files matching *.vzt, sorted by name; completeBaseName drops just the last
    // suffix, so "a.b.vzt" is titled "a.b".
    for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.vzt")}, QDir::Files, QDir::Name))
        out.push_back({f.completeBaseName(), f.absoluteFilePath()});
    return out;
}

std::vector<TemplateEntry> NewProjectTemplates(const Settings& settings)
{
    std::vector<TemplateEntry> out;
    if (std::optional<QString> root = settings.CustomGraphicsRoot())
        out = TemplatesOfFolder(QDir(*root).filePath(QStringLiteral("Template")));
    for (TemplateEntry& e : TemplatesOfFolder(settings.TemplatePath()))
        out.push_back(std::move(e));
    return out;
}

NewProjectCheck CheckNewProject(const NewProjectFields& fields, Settings& settings)
{
    NewProjectCheck check;
    auto fail = [&](int id, NewProjectFocus focus) {
        check.messageId = id;
        check.focus = focus;
        // Returns a copy of check with the failure set; the request may already be partly filled
        // at that point.
        return check;
    };
    // Cut to 259 characters before the empty test, so only an empty field fails; a longer name
    // goes on shortened, without a message.
    const QString name = fields.name.left(259);
    if (name.isEmpty())
        return fail(res::IDS_NAME_MISSING, NewProjectFocus::Name);
    const QString folder = fields.folder.left(259);
    if (folder.isEmpty())
        return fail(res::IDS_FOLDER_MISSING, NewProjectFocus::FolderButton);
    settings.SetLastFilePath(folder);

    NewProjectRequest& r = check.request;
    r.name = name.toStdString();
    r.folder = folder.toStdString();
    r.useTemplate = fields.useTemplate;
    if (fields.useTemplate) {
        if (fields.templatePath.isEmpty())
            return fail(res::IDS_TEMPLATE_MISSING, NewProjectFocus::TemplateList);
        r.templateFile = fields.templatePath.toStdString();
    } else {
        // Width and height are checked only without a template; with one, widthMm and heightMm
        // keep whatever the request starts with.
        if (!ParseSize(fields.width, r.widthMm))
            return fail(res::IDS_WIDTH_INVALID, NewProjectFocus::Width);
        if (!ParseSize(fields.height, r.heightMm))
            return fail(res::IDS_HEIGHT_INVALID, NewProjectFocus::Height);
    }
    return check;
}

} // namespace app
