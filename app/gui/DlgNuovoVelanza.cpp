/*
 * Builds the new-project dialog: a name, a read-only folder with a browse button, a choice between
 * a template list and a width and height in millimetres, and the confirm and cancel buttons.
 * Picking a folder or a template file goes through the model's CUserPrompt, and the offered
 * templates and the last folder come from app::Settings when the dialog is made. Confirming
 * gathers the fields into NewProjectFields and leaves the verdict to app::CheckNewProject. On
 * failure the dialog shows the check's message, moves focus to the field the check names and stays
 * open. On success it keeps the resulting request and closes as accepted.
 */
#include "app/gui/DlgNuovoVelanza.h"

#include "app/core/ProjectFlows.h"
#include "app/core/Settings.h"
#include "app/gui/DialogControl.h"
#include "model/UserPrompt.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using dlg::Named;

CDlgNuovoVelanza::CDlgNuovoVelanza(model::CUserPrompt& prompt, QWidget* parent)
    : QDialog(parent)
    , m_prompt(prompt)
{
    setWindowTitle(res::Text(res::IDS_DLG_NEW_PROJECT));
    setObjectName(QStringLiteral("dialog132"));

    m_name = Named(new QLineEdit(this), IDC_NAME);
    m_name->setMaxLength(259);
    m_folder = Named(new QLineEdit(this), IDC_FOLDER);
    // Read-only, so the folder changes only through the browse button or the stored setting.
    m_folder->setReadOnly(true);
    m_folder->setMinimumWidth(320);
    m_browseFolder = Named(new QPushButton(QStringLiteral("..."), this), IDC_BROWSE_FOLDER);
    m_useTemplate = Named(new QRadioButton(res::Text(res::IDS_NEW_PROJECT_TEMPLATE), this), IDC_USE_TEMPLATE);
    m_templates = Named(new QComboBox(this), IDC_TEMPLATES);
    m_addTemplate = Named(new QPushButton(QStringLiteral("..."), this), IDC_ADD_TEMPLATE);
    m_useSize = Named(new QRadioButton(this), IDC_USE_SIZE);
    m_width = Named(new QLineEdit(this), IDC_WIDTH);
    m_height = Named(new QLineEdit(this), IDC_HEIGHT);
    for (QLineEdit* e : {m_width, m_height}) {
        // Number boxes: digits only.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), e));
        e->setMaximumWidth(80);
    }
    for (QPushButton* b : {m_browseFolder, m_addTemplate}) {
        // With autoDefault off, pressing Enter while one of these buttons has focus still confirms
        // the dialog instead of opening a picker.
        b->setAutoDefault(false);
        // Just wide enough for "...." plus 16 pixels of margin.
        b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    }
    auto* choice = new QButtonGroup(this);
    choice->addButton(m_useTemplate);
    choice->addButton(m_useSize);

    auto* grid = new QGridLayout;
    auto* nameLabel = new QLabel(res::Text(res::IDS_NEW_PROJECT_NAME), this);
    nameLabel->setBuddy(m_name);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_name, 0, 1, 1, 2);
    grid->addWidget(new QLabel(res::Text(res::IDS_NEW_PROJECT_FOLDER), this), 1, 0);
    grid->addWidget(m_folder, 1, 1);
    grid->addWidget(m_browseFolder, 1, 2);
    grid->addWidget(m_useTemplate, 2, 0);
    grid->addWidget(m_templates, 2, 1);
    grid->addWidget(m_addTemplate, 2, 2);
    auto* size = new QHBoxLayout;
    auto* widthLabel = new QLabel(res::Text(res::IDS_NEW_PROJECT_WIDTH), this);
    widthLabel->setBuddy(m_width);
    auto* heightLabel = new QLabel(res::Text(res::IDS_NEW_PROJECT_HEIGHT), this);
    heightLabel->setBuddy(m_height);
    size->addWidget(widthLabel);
    size->addWidget(m_width);
    size->addSpacing(12);
    size->addWidget(heightLabel);
    size->addWidget(m_height);
    size->addWidget(new QLabel(res::Text(res::IDS_NEW_PROJECT_MILLIMETRES), this));
    size->addStretch(1);
    grid->addWidget(m_useSize, 3, 0);
    grid->addLayout(size, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(res::Text(res::IDS_BUTTON_CONFIRM), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("control1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(res::Text(res::IDS_BUTTON_CANCEL), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("control2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgNuovoVelanza::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgNuovoVelanza::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(buttons);

    // clicked fires only for the user's clicks, not for setChecked, which is why the constructor
    // and SetInitialSize call OnChoice themselves.
    connect(m_useTemplate, &QRadioButton::clicked, this, [this] { OnChoice(true); });
    connect(m_useSize, &QRadioButton::clicked, this, [this] { OnChoice(false); });
    connect(m_browseFolder, &QPushButton::clicked, this, &CDlgNuovoVelanza::OnBrowseFolder);
    connect(m_addTemplate, &QPushButton::clicked, this, &CDlgNuovoVelanza::OnAddTemplate);

    // The templates on offer, the folder used last, the template choice.
    const app::Settings settings;
    for (const app::TemplateEntry& e : app::NewProjectTemplates(settings))
        AddTemplate(e);
    if (m_templates->count() > 0)
        m_templates->setCurrentIndex(0);
    m_folder->setText(settings.LastFilePath());
    // A template when there is one to take; with none on offer the page
    // size is the only choice that can pass.
    const bool useTemplate = m_templates->count() > 0;
    (useTemplate ? m_useTemplate : m_useSize)->setChecked(true);
    // Enables the list and its button, or the two number boxes, to match the choice just checked,
    // since setChecked emitted no clicked.
    OnChoice(useTemplate);
    m_name->setFocus();
}

QWidget* CDlgNuovoVelanza::Control(int id) const { return dlg::FindControl(this, id); }

void CDlgNuovoVelanza::SetInitialSize(int widthMm, int heightMm)
{
    // Switches to the size choice. A value of 0 or less leaves its box as it is:
    // SetInitialSize(210, 0) writes 210 into the width and keeps whatever the height box held.
    m_useSize->setChecked(true);
    OnChoice(false);
    if (widthMm > 0)
        m_width->setText(QString::number(widthMm));
    if (heightMm > 0)
        m_height->setText(QString::number(heightMm));
    m_width->setFocus();
}

void CDlgNuovoVelanza::AddTemplate(const app::TemplateEntry& entry)
{
    // The path is kept as the item's data, which accept reads back with currentData, and is also
    // shown as the item's tooltip.
    m_templates->addItem(entry.title, entry.path);
    m_templates->setItemData(m_templates->count() - 1, entry.path, Qt::ToolTipRole);
}

void CDlgNuovoVelanza::OnChoice(bool useTemplate)
{
    m_templates->setEnabled(useTemplate);
    m_addTemplate->setEnabled(useTemplate);
    m_width->setEnabled(!useTemplate);
    m_height->setEnabled(!useTemplate);
}

void CDlgNuovoVelanza::OnBrowseFolder()
{
    std::optional<std::string> folder = m_prompt.PickFolder(res::Text(res::IDS_BROWSE_PROJECT_FOLDER).toStdString(),
                                                            m_folder->text().toStdString());
    // A cancelled or empty pick keeps the folder already shown.
    if (folder && !folder->empty())
        m_folder->setText(QString::fromStdString(*folder));
}

void CDlgNuovoVelanza::OnAddTemplate()
{
    std::optional<std::string> file = m_prompt.PickFile(
            res::Text(res::IDS_DLG_NEW_PROJECT).toStdString(), app::ProjectFlows::CustomTemplateFolder(),
            app::QtFileFilter(res::TextStd(res::IDS_FILTER_PROJECT_TEMPLATE)), false);
    // Nothing is added when the pick is cancelled or empty, or when the path is not an existing
    // regular file, such as a folder.
    if (!file || file->empty() || !QFileInfo(QString::fromStdString(*file)).isFile())
        return;
    const QFileInfo info(QString::fromStdString(*file));
    // The title is the file name up to its last dot: "/t/a.b.tpl" is listed as "a.b".
    AddTemplate({info.completeBaseName(), info.absoluteFilePath()});
    // The template just added becomes the current one, so confirming uses it.
    m_templates->setCurrentIndex(m_templates->count() - 1);
}

void CDlgNuovoVelanza::accept()
{
    app::NewProjectFields fields;
    fields.name = m_name->text();
    fields.folder = m_folder->text();
    fields.useTemplate = m_useTemplate->isChecked();
    // currentIndex is -1 only when the list is empty; templatePath then stays empty and the check
    // decides what that means.
    if (m_templates->currentIndex() >= 0)
        fields.templatePath = m_templates->currentData().toString();
    fields.width = m_width->text();
    fields.height = m_height->text();
    app::Settings settings;
    const app::NewProjectCheck check = app::CheckNewProject(fields, settings);
    if (!check.ok()) {
        m_prompt.ShowMessage(res::Text(check.messageId).toStdString(),
                             res::Text(res::IDS_CAPTION_NEW_PROJECT_INVALID).toStdString(), model::PromptIcon::Error);
        // No focus change when the check names no field (NewProjectFocus::None).
        QWidget* focus = nullptr;
        switch (check.focus) {
        case app::NewProjectFocus::Name: focus = m_name; break;
        case app::NewProjectFocus::FolderButton: focus = m_browseFolder; break;
        case app::NewProjectFocus::TemplateList: focus = m_templates; break;
        case app::NewProjectFocus::Width: focus = m_width; break;
        case app::NewProjectFocus::Height: focus = m_height; break;
        case app::NewProjectFocus::None: break;
        }
        if (focus)
            focus->setFocus();
        return;
    }
    // Stored only after a passing check, so m_request holds a checked request whenever the dialog
    // ends as accepted.
    m_request = check.request;
    QDialog::accept();
}
