#pragma once
// What the new project dialog checks, without the dialog: the template list
// it offers and the checks of its Conferma button, in their order.
#include "app/core/ProjectFlows.h"

#include <QString>

#include <vector>

namespace app {

class Settings;

// One entry of the template list: the file name without folder and
// extension, and the file.
struct TemplateEntry {
    QString title;
    QString path;
};

// The "*.vzt" files of a folder, by name; nothing when the folder is empty
// or missing.
std::vector<TemplateEntry> TemplatesOfFolder(const QString& folder);
// The dialog's list: the custom templates first (when there is a custom
// root), then those of "Template Path".
std::vector<TemplateEntry> NewProjectTemplates(const Settings& settings);

// The control a failed check puts the focus on.
enum class NewProjectFocus { None, Name, FolderButton, TemplateList, Width, Height };

struct NewProjectFields {
    QString name;
    QString folder;
    bool useTemplate = true;
    QString templatePath; // the selected entry's file; empty when none is selected
    QString width;        // the texts of the size boxes
    QString height;
};

struct NewProjectCheck {
    int messageId = 0; // string id of the failed check's text; 0 when all passed
    NewProjectFocus focus = NewProjectFocus::None;
    NewProjectRequest request; // filled when all passed

    bool ok() const { return messageId == 0; }
};

// The checks of Conferma, in order: name, folder, then (the folder being
// written to "Last File Path" at that point, even when a later check fails)
// the template, or the width and the height.
NewProjectCheck CheckNewProject(const NewProjectFields& fields, Settings& settings);

} // namespace app
