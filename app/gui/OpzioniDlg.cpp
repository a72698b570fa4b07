/*
 * Builds the options dialog from four blocks placed above the OK and Cancel buttons: the custom
 * graphics folder, the external editor, the font-list button and the memory group. m_values starts
 * from app::ReadOptions on the settings, and ShowValues copies it into the fields. SetCustomRoot
 * and SetEditorCommand update both m_values and the matching field. The browse handlers change
 * only the fields, through the prompt's pickers. accept collects the fields into a copy and checks
 * the number texts with CheckOptions; m_values is replaced and saved only when the check passes.
 * The font-list button writes its file at once, whether the dialog later ends with OK or Cancel.
 */
#include "app/gui/OpzioniDlg.h"

#include "app/core/ProjectFlows.h"
#include "app/core/Settings.h"
#include "app/gui/DialogControl.h"
#include "model/FontList.h"
#include "model/UserPrompt.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using dlg::Named;

// The width is that of four dots plus 16 pixels, so the "..." and "X" buttons stay narrow. Turning
// off auto-default keeps a focused button from taking Enter away from the default OK button.
QPushButton* SmallButton(const QString& text, int id, QWidget* parent)
{
    auto* b = Named(new QPushButton(text, parent), id);
    b->setAutoDefault(false);
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    return b;
}

} // namespace

COpzioniDlg::COpzioniDlg(model::CUserPrompt& prompt, QWidget* parent)
    : QDialog(parent)
    , m_prompt(prompt)
    , m_values(app::ReadOptions(app::Settings()))
{
    setWindowTitle(res::Text(res::IDS_DLG_OPTIONS));
    setObjectName(QStringLiteral("dialog175"));

    // Custom graphics.
    auto* custom = new QGroupBox(res::Text(res::IDS_OPTIONS_CUSTOM_GRAPHICS), this);
    // The field is read-only, so the folder changes only through its browse button or
    // SetCustomRoot.
    m_customRoot = Named(new QLineEdit(custom), IDC_CUSTOM_ROOT);
    m_customRoot->setReadOnly(true);
    m_customRoot->setMinimumWidth(340);
    QPushButton* browseRoot = SmallButton(QStringLiteral("..."), IDC_BROWSE_CUSTOM_ROOT, custom);
    auto* customLayout = new QGridLayout(custom);
    customLayout->addWidget(new QLabel(res::Text(res::IDS_NEW_PROJECT_FOLDER), custom), 0, 0, 1, 2);
    customLayout->addWidget(m_customRoot, 1, 0);
    customLayout->addWidget(browseRoot, 1, 1);

    // External editor.
    auto* editor = new QGroupBox(res::Text(res::IDS_OPTIONS_EXTERNAL_EDITOR), this);
    m_editor = Named(new QLineEdit(editor), IDC_EDITOR);
    QPushButton* browseEditor = SmallButton(QStringLiteral("..."), IDC_BROWSE_EDITOR, editor);
    auto* editorLayout = new QHBoxLayout(editor);
    editorLayout->addWidget(m_editor, 1);
    editorLayout->addWidget(browseEditor);

    // The font list for the lab.
    auto* fontButton = Named(new QPushButton(res::Text(res::IDS_OPTIONS_CREATE_FONT_LIST), this), IDC_CREATE_FONT_LIST);
    fontButton->setAutoDefault(false);
    auto* fontHelp = new QLabel(res::Text(res::IDS_OPTIONS_FONT_LIST_HELP), this);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(fontButton, 0, Qt::AlignVCenter);
    fontRow->addSpacing(8);
    fontRow->addWidget(fontHelp, 1);

    // Memory.
    auto* memory = new QGroupBox(res::Text(res::IDS_OPTIONS_MEMORY), this);
    m_bicubic = Named(new QCheckBox(res::Text(res::IDS_OPTIONS_BICUBIC), memory), IDC_BICUBIC);
    m_tiles = Named(new QCheckBox(res::Text(res::IDS_OPTIONS_TILES), memory), IDC_TILES);
    m_tileWidth = Named(new QLineEdit(memory), IDC_TILE_WIDTH);
    m_tileHeight = Named(new QLineEdit(memory), IDC_TILE_HEIGHT);
    m_maxTiles = Named(new QLineEdit(memory), IDC_MAX_TILES);
    // The fields take up to 11 characters and are wide enough for six digits. No validator is set,
    // so the text is only checked in accept.
    for (QLineEdit* e : {m_tileWidth, m_tileHeight, m_maxTiles}) {
        e->setMaxLength(11);
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
        e->setAlignment(Qt::AlignRight);
    }
    m_swap = Named(new QLineEdit(memory), IDC_SWAP_FOLDER);
    // The swap folder changes only through browse, or is emptied by the "X" button.
    m_swap->setReadOnly(true);
    QPushButton* browseSwap = SmallButton(QStringLiteral("..."), IDC_BROWSE_SWAP, memory);
    QPushButton* clearSwap = SmallButton(QStringLiteral("X"), IDC_CLEAR_SWAP, memory);
    auto* memoryLayout = new QGridLayout(memory);
    memoryLayout->addWidget(m_bicubic, 0, 0, 1, 4);
    memoryLayout->addWidget(m_tiles, 1, 0, 1, 4);
    memoryLayout->addWidget(new QLabel(res::Text(res::IDS_OPTIONS_TILE_SIZE), memory), 2, 0);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_tileWidth);
    sizeRow->addWidget(new QLabel(QStringLiteral("x"), memory));
    sizeRow->addWidget(m_tileHeight);
    sizeRow->addStretch(1);
    memoryLayout->addLayout(sizeRow, 2, 1, 1, 3);
    memoryLayout->addWidget(new QLabel(res::Text(res::IDS_OPTIONS_MAX_TILES), memory), 3, 0);
    memoryLayout->addWidget(m_maxTiles, 3, 1, 1, 3, Qt::AlignLeft);
    memoryLayout->addWidget(new QLabel(res::Text(res::IDS_OPTIONS_SWAP_FOLDER), memory), 4, 0, 1, 4);
    memoryLayout->addWidget(m_swap, 5, 0, 1, 2);
    memoryLayout->addWidget(browseSwap, 5, 2);
    memoryLayout->addWidget(clearSwap, 5, 3);
    memoryLayout->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(res::Text(res::IDS_BUTTON_OK), QDialogButtonBox::AcceptRole);
    // OK and Cancel get object names in the same "controlN" form as the Named controls.
    ok->setObjectName(QStringLiteral("control1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(res::Text(res::IDS_BUTTON_CANCEL), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("control2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &COpzioniDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COpzioniDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(custom);
    layout->addWidget(editor);
    layout->addLayout(fontRow);
    layout->addWidget(memory);
    layout->addSpacing(4);
    layout->addWidget(buttons);

    connect(browseRoot, &QPushButton::clicked, this, &COpzioniDlg::OnBrowseCustomRoot);
    connect(browseEditor, &QPushButton::clicked, this, &COpzioniDlg::OnBrowseEditor);
    connect(browseSwap, &QPushButton::clicked, this, &COpzioniDlg::OnBrowseSwap);
    // Clearing leaves an empty folder, and that empty folder is what OK saves.
    connect(clearSwap, &QPushButton::clicked, this, [this] { m_swap->clear(); });
    connect(fontButton, &QPushButton::clicked, this, &COpzioniDlg::OnCreateFontList);
    // This runs last, once every field it fills exists.
    ShowValues();
}

QWidget* COpzioniDlg::Control(int id) const { return dlg::FindControl(this, id); }

// The value and the field are set together, so accept reads back the same text even if the user
// never touches it.
void COpzioniDlg::SetCustomRoot(const QString& root)
{
    m_values.customRoot = root;
    m_customRoot->setText(root);
}

void COpzioniDlg::SetEditorCommand(const QString& command)
{
    m_values.editorCommand = command;
    m_editor->setText(command);
}

void COpzioniDlg::ShowValues()
{
    m_customRoot->setText(m_values.customRoot);
    m_editor->setText(m_values.editorCommand);
    m_bicubic->setChecked(m_values.bicubic);
    m_tiles->setChecked(m_values.tilesEnabled);
    m_tileWidth->setText(QString::number(m_values.tileWidth));
    m_tileHeight->setText(QString::number(m_values.tileHeight));
    m_maxTiles->setText(QString::number(m_values.maxTiles));
    m_swap->setText(m_values.swapFolder);
}

void COpzioniDlg::OnBrowseCustomRoot()
{
    // The picker starts at the folder now shown; a cancelled or empty answer leaves the field as
    // it is.
    const std::optional<std::string> folder =
            m_prompt.PickFolder(res::TextStd(res::IDS_BROWSE_CUSTOM_GRAPHICS), m_customRoot->text().toStdString());
    if (folder && !folder->empty())
        m_customRoot->setText(QString::fromStdString(*folder));
}

void COpzioniDlg::OnBrowseEditor()
{
    const std::optional<std::string> file =
            m_prompt.PickFile(res::TextStd(res::IDS_OPTIONS_EXTERNAL_EDITOR), {},
                              app::QtFileFilter(res::TextStd(res::IDS_FILTER_APPLICATION)), false);
    // Only a path that names an existing regular file is taken.
    if (file && QFileInfo(QString::fromStdString(*file)).isFile())
        m_editor->setText(QString::fromStdString(*file));
}

void COpzioniDlg::OnBrowseSwap()
{
    const std::optional<std::string> folder =
            m_prompt.PickFolder(res::TextStd(res::IDS_OPTIONS_SWAP_FOLDER), m_swap->text().toStdString());
    if (folder && !folder->empty())
        m_swap->setText(QString::fromStdString(*folder));
}

void COpzioniDlg::OnCreateFontList()
{
    // The picker suggests velanza.vzf in the user's home folder.
    const QString start = QDir::home().filePath(QStringLiteral("velanza.vzf"));
    const std::optional<std::string> picked =
            m_prompt.PickFile(res::TextStd(res::IDS_OPTIONS_CREATE_FONT_LIST), start.toStdString(),
                              app::QtFileFilter(res::TextStd(res::IDS_FILTER_FONT_LIST)), true);
    if (!picked || picked->empty())
        return;
    QString path = QString::fromStdString(*picked);
    // A name without a suffix gets ".vzf" appended, so "fonts" becomes "fonts.vzf", while
    // "fonts.txt" is kept as it is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".vzf");
    std::string error;
    // A failure shows the path and the error; a success shows nothing.
    if (!model::WriteFontList(path.toStdString(), model::InstalledFontFaces(), &error))
        m_prompt.ShowMessage(
                res::Text(res::IDS_FONT_LIST_FAILED).arg(path, QString::fromStdString(error)).toStdString(),
                res::TextStd(res::IDS_DLG_OPTIONS), model::PromptIcon::Error);
}

void COpzioniDlg::accept()
{
    // The dialog works on a copy, so a failed check leaves m_values unchanged. The tile numbers go
    // to CheckOptions as raw text.
    app::OptionsValues values = m_values;
    values.customRoot = m_customRoot->text();
    values.editorCommand = m_editor->text();
    values.bicubic = m_bicubic->isChecked();
    values.tilesEnabled = m_tiles->isChecked();
    values.swapFolder = m_swap->text();
    const app::OptionsCheck check =
            app::CheckOptions({m_tileWidth->text(), m_tileHeight->text(), m_maxTiles->text()}, values);
    if (!check.ok()) {
        m_prompt.ShowMessage(check.message.toStdString(), res::TextStd(res::IDS_APP_TITLE), model::PromptIcon::Warning);
        // The failing field is chosen from check.field; any value other than width or height
        // selects the maximum tile count.
        QLineEdit* field = check.field == app::OptionsField::TileWidth    ? m_tileWidth
                           : check.field == app::OptionsField::TileHeight ? m_tileHeight
                                                                          : m_maxTiles;
        field->setFocus();
        field->selectAll();
        // Returning here keeps the dialog open, with the bad field focused and its text selected.
        return;
    }
    m_values = values;
    app::Settings settings;
    // The values are saved before the base accept closes the dialog.
    app::SaveDialogOptions(m_values, settings);
    QDialog::accept();
}
