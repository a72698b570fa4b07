#pragma once
// CCropDlg: "Crop", the dialog in which the user draws the shape that cuts a
// new photograph out of a photograph: the picture pane with its rectangle,
// free-hand and polygon tools, zoom in and out, "Arrotonda" (curved
// outlines) and "Sfuma" (feathered edges). Conferma needs a region.
#include "editor/ImageEditPane.h"

#include <QDialog>

#include <string>

class QAbstractButton;
class QSpinBox;

class CCropDlg : public QDialog {
    Q_OBJECT
public:
    enum Control {
        IDC_PANE = 1041,
        IDC_CANCEL = 1042,
        IDC_CONFIRM = 1043,
        IDC_TOOL_FREEHAND = 1044,
        IDC_TOOL_POLYGON = 1045,
        IDC_TOOL_RECT = 1046,
        IDC_ROUND = 1048,
        IDC_FEATHER = 1050,
        IDC_ZOOM_IN = 1052,
        IDC_ZOOM_OUT = 1053,
    };

    // Loads the picture at path (the pane stays empty when it cannot be read).
    explicit CCropDlg(const std::string& picturePath, QWidget* parent = nullptr);
    ~CCropDlg() override;

    editor::CImageEditPane* Pane() const { return m_pane; }
    QWidget* Control(int id) const;
    int ZoomSteps() const { return m_zoomSteps; }
    const std::string& LoadError() const { return m_loadError; }

    void accept() override;

private:
    void ChooseTool(int id);
    void StepZoom(int delta);
    void UpdateConfirm();

    editor::CImageEditPane* m_pane;
    QSpinBox* m_round;
    QSpinBox* m_feather;
    QAbstractButton* m_confirm;
    int m_zoomSteps = 0;
    std::string m_loadError;
};
