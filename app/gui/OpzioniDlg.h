#pragma once
// COpzioniDlg: the options dialog. It edits the custom graphics folder, the
// external image editor, bicubic scaling and the tile engine's memory
// settings, and writes the list of fonts this computer has for the lab.
// OK checks the number fields, stores the tile engine's settings and the
// bicubic scaling; the caller applies the custom folder and the editor.
#include "app/core/Options.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace model {
class CUserPrompt;
}

class COpzioniDlg : public QDialog {
    Q_OBJECT
public:
    // Control identifiers, used as object names ("control1002", ...).
    enum Control {
        IDC_CREATE_FONT_LIST = 1001,
        IDC_CUSTOM_ROOT = 1002,
        IDC_BROWSE_CUSTOM_ROOT = 1003,
        IDC_SWAP_FOLDER = 1004,
        IDC_BROWSE_SWAP = 1005,
        IDC_CLEAR_SWAP = 1006,
        IDC_EDITOR = 1030,
        IDC_BROWSE_EDITOR = 1031,
        IDC_TILES = 1552,
        IDC_TILE_WIDTH = 1553,
        IDC_TILE_HEIGHT = 1554,
        IDC_MAX_TILES = 1555,
        IDC_BICUBIC = 1556,
    };

    // The prompt answers the pickers and shows the messages. The dialog's
    // own fields come from the settings; the custom root and the editor
    // command are given by the caller.
    COpzioniDlg(model::CUserPrompt& prompt, QWidget* parent = nullptr);

    void SetCustomRoot(const QString& root);
    void SetEditorCommand(const QString& command);
    // The values after OK.
    const app::OptionsValues& Values() const { return m_values; }
    QWidget* Control(int id) const;

public slots:
    void accept() override;

private:
    void OnBrowseCustomRoot();
    void OnBrowseEditor();
    void OnBrowseSwap();
    void OnCreateFontList();
    void ShowValues();

    model::CUserPrompt& m_prompt;
    app::OptionsValues m_values;
    QLineEdit* m_customRoot = nullptr;
    QLineEdit* m_editor = nullptr;
    QCheckBox* m_bicubic = nullptr;
    QCheckBox* m_tiles = nullptr;
    QLineEdit* m_tileWidth = nullptr;
    QLineEdit* m_tileHeight = nullptr;
    QLineEdit* m_maxTiles = nullptr;
    QLineEdit* m_swap = nullptr;
};
