/*
 * Builds seven rows of label, slider and spin box, each row tied to one entry of m_positions, and
 * routes every change through a ColorEditSession. A change in either control of a row is mirrored
 * into its partner with that partner's signals blocked, stored in m_positions, turned into one
 * colour and previewed, and then the document listeners are told the page content changed.
 * Confirming hands the final colour to the session and reports content and undo stacks; cancelling
 * calls the session's Cancel. The session is started before any control exists, so the starting
 * positions come from it.
 */
#include "app/gui/DlgImgColor.h"

#include "app/core/DocumentEvents.h"
#include "app/gui/DialogControl.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// clang-format off
constexpr std::array<int, app::kColorRows> kRowTexts = {
    res::IDS_COLOR_RED, res::IDS_COLOR_GREEN, res::IDS_COLOR_BLUE, res::IDS_COLOR_BRIGHTNESS,
    res::IDS_COLOR_CONTRAST, res::IDS_COLOR_SATURATION, res::IDS_COLOR_TRANSPARENCY,
};
// clang-format on

} // namespace

CDlgImgColor::CDlgImgColor(treeNode::CPaginaTreeNode& page, bool background, app::DocumentEvents* events,
                           QWidget* parent)
    : QDialog(parent)
    , m_session(std::make_unique<app::ColorEditSession>(page, background))
    , m_events(events)
{
    setObjectName(QStringLiteral("dialog103"));
    setWindowTitle(res::Text(res::IDS_DLG_COLOR));
    // The starting colour becomes the seven positions that fill both controls of each row; the
    // values are set before the signals are connected, so building the rows previews nothing.
    m_positions = app::PositionsFromColor(m_session->Start());
    auto* grid = new QGridLayout;
    for (int row = 0; row < app::kColorRows; ++row) {
        auto* label = new QLabel(res::Text(kRowTexts[size_t(row)]));
        auto* slider = new QSlider(Qt::Horizontal);
        // Named by resource number from kSliders and kSpins, so dlg::FindControl and the tests
        // reach each control by its identifier.
        slider->setObjectName(dlg::ControlName(kSliders[size_t(row)]));
        // Slider and spin box share the range 0 to 100, so a value mirrored from one to the other
        // is never clamped.
        slider->setRange(0, 100);
        slider->setValue(m_positions[size_t(row)]);
        slider->setMinimumWidth(220);
        auto* spin = new QSpinBox;
        spin->setObjectName(dlg::ControlName(kSpins[size_t(row)]));
        spin->setRange(0, 100);
        spin->setValue(m_positions[size_t(row)]);
        // The buddy is the spin box, so the label's shortcut puts focus where a number can be
        // typed.
        label->setBuddy(spin);
        grid->addWidget(label, row, 0);
        grid->addWidget(slider, row, 1);
        grid->addWidget(spin, row, 2);
        m_sliders[size_t(row)] = slider;
        m_spins[size_t(row)] = spin;
        // row is captured by value, so each lambda reports the row it was made for.
        connect(slider, &QSlider::valueChanged, this, [this, row](int v) { OnSlider(row, v); });
        connect(spin, &QSpinBox::valueChanged, this, [this, row](int v) { OnSpin(row, v); });
    }
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(res::Text(res::IDS_BUTTON_CONFIRM), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("control1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(res::Text(res::IDS_BUTTON_CANCEL), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("control2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

CDlgImgColor::~CDlgImgColor() = default;

void CDlgImgColor::OnSlider(int row, int value)
{
    QSpinBox* spin = m_spins[size_t(row)];
    // Blocking the spin box keeps its valueChanged from reaching OnSpin, which would preview the
    // same value a second time, and for the transparency row through PreviewAlpha instead of
    // Preview.
    const QSignalBlocker block(spin);
    spin->setValue(value);
    Show(row, value, false);
}

void CDlgImgColor::OnSpin(int row, int value)
{
    QSlider* slider = m_sliders[size_t(row)];
    const QSignalBlocker block(slider);
    slider->setValue(value);
    Show(row, value, true);
}

void CDlgImgColor::Show(int row, int value, bool fromSpin)
{
    m_positions[size_t(row)] = value;
    // The whole colour is rebuilt from all seven positions, even though only one row changed.
    const imaging::CImgColor color = app::ColorFromPositions(m_positions);
    // The transparency box changes the opacity alone.
    if (fromSpin && row == app::kRowTransparency)
        m_session->PreviewAlpha(color.alpha);
    else
        m_session->Preview(color);
    if (m_events)
        m_events->Notify(app::PageContent);
}

void CDlgImgColor::accept()
{
    // The colour comes from m_positions rather than from the controls; mirroring keeps the two
    // equal.
    m_session->Confirm(app::ColorFromPositions(m_positions));
    if (m_events)
        m_events->Notify(app::PageContent | app::UndoStacks);
    QDialog::accept();
}

void CDlgImgColor::reject()
{
    // The session restores the objects before the dialog closes, and the listeners are told so the
    // page redraws them.
    m_session->Cancel();
    if (m_events)
        m_events->Notify(app::PageContent);
    QDialog::reject();
}
