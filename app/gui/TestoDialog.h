#pragma once
// CTestoDialog: the text dialog ("Imposta testo") of the add and edit text
// commands. It edits a copy of the text settings (app/core/TextSettings.h)
// and shows them live on a preview drawn by its own offscreen render
// context; the faces the lab does not know (the known-fonts list) are
// marked in the face list. The caller applies the settings on OK.
#include "app/core/TextSettings.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QSpinBox;
class QTimer;
class CColorStatic;
class CAnglePicker;

namespace model {
class CFontList;
}
namespace render {
class CD3DObj;
class CD3DText;
}
namespace app {
class CommandEngine;
}

class CTestoDialog : public QDialog {
    Q_OBJECT
public:
    // Control identifiers, used as object names ("control1010", ...).
    enum Control {
        IDC_DIFFUSE = 1009,
        IDC_TEXT = 1010,
        IDC_SPECULAR = 1011,
        IDC_ROTATION = 1014,
        IDC_DEPTH = 1015,
        IDC_PREVIEW = 1016,
        IDC_HIGHLIGHTS = 1017,
        IDC_FACES = 1136,
        IDC_STYLES = 1137,
        IDC_ANGLE_VALUE = 1546,
        IDC_SHADOW_COLOR = 1547,
        IDC_LIGHT_DISTANCE = 1548,
        IDC_SHADOW = 1549,
        IDC_ANGLE = 1550,
    };
    // Item data role of the face list that marks a face the lab does not know.
    static constexpr int kUnknownToLabRole = Qt::UserRole + 1;

    // knownFonts: the lab's faces; an empty list marks nothing.
    CTestoDialog(const app::TextSettings& settings, const model::CFontList& knownFonts, QWidget* parent = nullptr);
    ~CTestoDialog() override;

    const app::TextSettings& Settings() const { return m_settings; }
    // The last preview drawn (null before the first, or without a device).
    const QImage& PreviewImage() const { return m_previewImage; }
    // Draws the preview now when something changed since the last one.
    void RefreshPreview();

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ReadControls();
    void RebuildPreviewText();
    void UpdatePreviewProperties();
    void ShowAngle();

    app::TextSettings m_settings;
    QPlainTextEdit* m_text = nullptr;
    QListWidget* m_faces = nullptr;
    QListWidget* m_styles = nullptr;
    CColorStatic* m_diffuse = nullptr;
    CColorStatic* m_specular = nullptr;
    CColorStatic* m_shadowColor = nullptr;
    QSpinBox* m_depth = nullptr;
    QSpinBox* m_rotation = nullptr;
    QSpinBox* m_highlights = nullptr;
    QSpinBox* m_lightDistance = nullptr;
    QDoubleSpinBox* m_angleValue = nullptr;
    CAnglePicker* m_angle = nullptr;
    QLabel* m_angleLabel = nullptr;
    QCheckBox* m_shadow = nullptr;
    QLabel* m_preview = nullptr;
    QTimer* m_timer = nullptr;
    std::unique_ptr<render::CD3DObj> m_rc;
    std::unique_ptr<render::CD3DText> m_previewText;
    bool m_meshDirty = true;
    bool m_previewDirty = true;
    QImage m_previewImage;
};

// Installs the add (32932) and edit (32933) text commands on the engine:
// each opens the dialog over parent; OK applies it to the current page with
// one undo snapshot, Cancel changes nothing. The settings of the last use
// are offered again. knownFonts is asked at each opening.
void InstallTextCommands(app::CommandEngine& engine, QWidget* parent,
                         std::function<const model::CFontList&()> knownFonts);
