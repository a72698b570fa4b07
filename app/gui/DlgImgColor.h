#pragma once
// CDlgImgColor: "Modifica colori", the colour dialog of the selected objects
// of a page, or of its background picture. Seven rows of slider and spin
// box; every change shows at once on the page, "Conferma" stores it in one
// undo step and "Annulla" (or closing the window) leaves the objects as
// they were.
#include "app/core/ColorEdit.h"

#include <QDialog>

#include <array>
#include <memory>

class QSlider;
class QSpinBox;

namespace app {
class DocumentEvents;
}

class CDlgImgColor : public QDialog {
    Q_OBJECT
public:
    // Controls by their identifiers (object names "control1005", ...).
    static constexpr std::array<int, app::kColorRows> kSliders = {1005, 1006, 1007, 1014, 1017, 1020, 1023};
    static constexpr std::array<int, app::kColorRows> kSpins = {1008, 1010, 1012, 1015, 1018, 1021, 1024};

    // events (may be null) is told of every change shown on the page.
    CDlgImgColor(treeNode::CPaginaTreeNode& page, bool background, app::DocumentEvents* events,
                 QWidget* parent = nullptr);
    ~CDlgImgColor() override;

    QSlider* Slider(int row) const { return m_sliders[size_t(row)]; }
    QSpinBox* Spin(int row) const { return m_spins[size_t(row)]; }
    app::ColorPositions Positions() const { return m_positions; }

    void accept() override;
    void reject() override;

private:
    void OnSlider(int row, int value);
    void OnSpin(int row, int value);
    void Show(int row, int value, bool fromSpin);

    std::unique_ptr<app::ColorEditSession> m_session;
    app::DocumentEvents* m_events;
    std::array<QSlider*, app::kColorRows> m_sliders{};
    std::array<QSpinBox*, app::kColorRows> m_spins{};
    app::ColorPositions m_positions{};
};
