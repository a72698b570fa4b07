/*
 * Implements the user prompt with Qt message boxes and file dialogs. Every question and message
 * goes through Ask, which builds a modal box with the program's own button texts and a chosen
 * Escape answer. The public methods then map the standard button Ask returns to a PromptAnswer.
 * The file and folder pickers turn the empty result of a cancelled dialog into no value. Both
 * kinds of window are owned by the prompt's parent, or by the application's active window when
 * there is no parent.
 */
#include "app/gui/QtPrompt.h"

#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// QString::fromStdString reads the std::string as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

QMessageBox::Icon BoxIcon(model::PromptIcon icon)
{
    switch (icon) {
    case model::PromptIcon::Information: return QMessageBox::Information;
    case model::PromptIcon::Question: return QMessageBox::Question;
    case model::PromptIcon::Warning: return QMessageBox::Warning;
    case model::PromptIcon::Error: return QMessageBox::Critical;
    case model::PromptIcon::None: break;
    }
    // None, and any value not listed, gives a box without an icon.
    return QMessageBox::NoIcon;
}

// With no parent and no active window, the box has no owner.
QWidget* Owner(QWidget* parent) { return parent ? parent : QApplication::activeWindow(); }

QMessageBox::StandardButton Ask(QWidget* parent, const std::string& text, const std::string& caption,
                                model::PromptIcon icon, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton escape)
{
    QMessageBox box(BoxIcon(icon), Q(caption), Q(text), buttons, Owner(parent));
    // The Escape button is the answer given when the box is dismissed with Escape.
    box.setEscapeButton(escape);
    // The buttons speak the program's language.
    const std::pair<QMessageBox::StandardButton, int> texts[] = {
            {QMessageBox::Yes, res::IDS_BUTTON_YES},
            {QMessageBox::No, res::IDS_BUTTON_NO},
            {QMessageBox::Ok, res::IDS_BUTTON_OK},
            {QMessageBox::Cancel, res::IDS_BUTTON_CANCEL},
    };
    for (const auto& [button, id] : texts)
        if (QAbstractButton* b = box.button(button))
            b->setText(res::Text(id));
    // exec returns the standard button that was clicked.
    return QMessageBox::StandardButton(box.exec());
}

} // namespace

model::PromptAnswer CQtPrompt::AskYesNoCancel(const std::string& text, const std::string& caption,
                                              model::PromptIcon icon)
{
    switch (Ask(m_parent, text, caption, icon, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                QMessageBox::Cancel)) {
    case QMessageBox::Yes: return model::PromptAnswer::Yes;
    case QMessageBox::No: return model::PromptAnswer::No;
    // Escape gives Cancel, as does any other result.
    default: return model::PromptAnswer::Cancel;
    }
}

model::PromptAnswer CQtPrompt::AskYesNo(const std::string& text, const std::string& caption, model::PromptIcon icon)
{
    // Escape counts as No.
    return Ask(m_parent, text, caption, icon, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes
                   ? model::PromptAnswer::Yes
                   : model::PromptAnswer::No;
}

model::PromptAnswer CQtPrompt::AskOkCancel(const std::string& text, const std::string& caption, model::PromptIcon icon)
{
    return Ask(m_parent, text, caption, icon, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
                           == QMessageBox::Ok
                   ? model::PromptAnswer::Ok
                   : model::PromptAnswer::Cancel;
}

void CQtPrompt::ShowMessage(const std::string& text, const std::string& caption, model::PromptIcon icon)
{
    // Only an OK button is offered, and its answer is dropped.
    Ask(m_parent, text, caption, icon, QMessageBox::Ok, QMessageBox::Ok);
}

std::optional<std::string> CQtPrompt::PickFile(const std::string& caption, const std::string& startFolder,
                                               const std::string& filter, bool save)
{
    const QString path = save ? QFileDialog::getSaveFileName(Owner(m_parent), Q(caption), Q(startFolder), Q(filter))
                              : QFileDialog::getOpenFileName(Owner(m_parent), Q(caption), Q(startFolder), Q(filter));
    // A cancelled dialog returns an empty path, which is reported as no file.
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}

std::vector<std::string> CQtPrompt::PickFiles(const std::string& caption, const std::string& startFolder,
                                              const std::string& filter)
{
    std::vector<std::string> out;
    // A cancelled dialog gives an empty list.
    for (const QString& p : QFileDialog::getOpenFileNames(Owner(m_parent), Q(caption), Q(startFolder), Q(filter)))
        out.push_back(p.toStdString());
    return out;
}

std::optional<std::string> CQtPrompt::PickFolder(const std::string& caption, const std::string& startFolder)
{
    const QString path = QFileDialog::getExistingDirectory(Owner(m_parent), Q(caption), Q(startFolder));
    // A cancelled dialog returns an empty path, which is reported as no folder.
    if (path.isEmpty())
        return std::nullopt;
    return path.toStdString();
}
