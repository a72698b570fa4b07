#pragma once
// CDlgNuovoVelanza: the new project dialog. It collects the project's name,
// the folder it is made in, and either a template or a page size in
// millimetres; Conferma closes it only when every check passed.
#include "app/core/NewProjectForm.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace model {
class CUserPrompt;
}

class CDlgNuovoVelanza : public QDialog {
    Q_OBJECT
public:
    // Control identifiers, used as object names ("control1000", ...).
    enum Control {
        IDC_NAME = 1000,
        IDC_TEMPLATES = 1001,
        IDC_FOLDER = 1002,
        IDC_BROWSE_FOLDER = 1003,
        IDC_ADD_TEMPLATE = 1004,
        IDC_WIDTH = 1030,
        IDC_HEIGHT = 1031,
        IDC_USE_TEMPLATE = 1054,
        IDC_USE_SIZE = 1055,
    };

    // The prompt answers the folder and file pickers and shows the checks'
    // messages.
    CDlgNuovoVelanza(model::CUserPrompt& prompt, QWidget* parent = nullptr);

    // Before exec: start with the size choice and these sizes (above 0).
    void SetInitialSize(int widthMm, int heightMm);

    // After an accepted exec: what was chosen.
    const app::NewProjectRequest& Request() const { return m_request; }

    QWidget* Control(int id) const;

    void accept() override;

private:
    void AddTemplate(const app::TemplateEntry& entry);
    void OnChoice(bool useTemplate);
    void OnBrowseFolder();
    void OnAddTemplate();

    model::CUserPrompt& m_prompt;
    QLineEdit* m_name;
    QLineEdit* m_folder;
    QPushButton* m_browseFolder;
    QRadioButton* m_useTemplate;
    QComboBox* m_templates;
    QPushButton* m_addTemplate;
    QRadioButton* m_useSize;
    QLineEdit* m_width;
    QLineEdit* m_height;
    app::NewProjectRequest m_request;
};
