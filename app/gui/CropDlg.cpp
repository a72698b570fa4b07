/*
 * Builds the crop dialog around a CImageEditPane. A toolbar holds three exclusive tool buttons,
 * zoom in and out, two percent spin boxes, Conferma and Annulla. The constructor loads the
 * picture; if loading fails, it keeps the error in m_loadError and gives the pane no picture. Tool
 * ids map to pane tools, zoom steps scale by powers of 1.1, and the spin boxes pass value/100 to
 * the pane. Conferma is enabled only while the pane's region is non-empty, rechecked on each
 * regionChanged signal, and accept checks the region again.
 */
#include "app/gui/CropDlg.h"

#include "app/gui/DialogControl.h"
#include "imaging/ImageFile.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The tool and zoom buttons' pictures, drawn here.
QIcon ToolIcon(int id)
{
    // The icon is drawn on a transparent 24×24 pixmap. An id with no case gets an empty picture.
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 160), 2));
    switch (id) {
    case CCropDlg::IDC_TOOL_RECT: p.drawRect(4, 6, 16, 12); break;
    case CCropDlg::IDC_TOOL_FREEHAND: {
        QPainterPath path(QPointF(4, 16));
        path.cubicTo(6, 2, 14, 22, 20, 6);
        p.drawPath(path);
        break;
    }
    case CCropDlg::IDC_TOOL_POLYGON: p.drawPolygon(QPolygonF({{4, 18}, {10, 4}, {20, 9}, {16, 20}})); break;
    case CCropDlg::IDC_ZOOM_IN:
        p.drawEllipse(4, 4, 12, 12);
        p.drawLine(7, 10, 13, 10);
        p.drawLine(10, 7, 10, 13);
        p.drawLine(15, 15, 21, 21);
        break;
    case CCropDlg::IDC_ZOOM_OUT:
        p.drawEllipse(4, 4, 12, 12);
        p.drawLine(7, 10, 13, 10);
        p.drawLine(15, 15, 21, 21);
        break;
    default: break;
    }
    return QIcon(pixmap);
}

QToolButton* Button(QWidget* parent, int id, bool checkable)
{
    auto* b = new QToolButton(parent);
    // The object name comes from dlg::ControlName(id), the same id that Control passes to
    // dlg::FindControl.
    b->setObjectName(dlg::ControlName(id));
    b->setIcon(ToolIcon(id));
    b->setIconSize(QSize(24, 24));
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    return b;
}

QSpinBox* Percent(QWidget* parent, int id)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(dlg::ControlName(id));
    // The value is a percentage; the connections below divide it by 100.
    spin->setRange(0, 100);
    return spin;
}

} // namespace

CCropDlg::CCropDlg(const std::string& picturePath, QWidget* parent)
    : QDialog(parent)
    , m_pane(new editor::CImageEditPane(this))
    , m_round(Percent(this, IDC_ROUND))
    , m_feather(Percent(this, IDC_FEATHER))
{
    setObjectName(QStringLiteral("dialog1544"));
    setWindowTitle(res::Text(res::IDS_DLG_CROP));
    setWindowIcon(QIcon(QStringLiteral(":/icon/128")));

    auto* tools = new QButtonGroup(this);
    tools->setExclusive(true);
    auto* bar = new QHBoxLayout;
    for (int id : {IDC_TOOL_RECT, IDC_TOOL_FREEHAND, IDC_TOOL_POLYGON}) {
        QToolButton* b = Button(this, id, true);
        // The group's ids are the control ids, so idClicked hands ChooseTool the id it switches
        // on.
        tools->addButton(b, id);
        bar->addWidget(b);
    }
    connect(tools, &QButtonGroup::idClicked, this, &CCropDlg::ChooseTool);
    bar->addSpacing(12);
    QToolButton* zoomIn = Button(this, IDC_ZOOM_IN, false);
    QToolButton* zoomOut = Button(this, IDC_ZOOM_OUT, false);
    connect(zoomIn, &QToolButton::clicked, this, [this] { StepZoom(1); });
    connect(zoomOut, &QToolButton::clicked, this, [this] { StepZoom(-1); });
    bar->addWidget(zoomIn);
    bar->addWidget(zoomOut);
    bar->addSpacing(12);
    auto* roundLabel = new QLabel(res::Text(res::IDS_CROP_ROUND), this);
    roundLabel->setBuddy(m_round);
    auto* featherLabel = new QLabel(res::Text(res::IDS_CROP_FEATHER), this);
    featherLabel->setBuddy(m_feather);
    bar->addWidget(roundLabel);
    bar->addWidget(m_round);
    bar->addWidget(featherLabel);
    bar->addWidget(m_feather);
    bar->addStretch(1);
    // A value of 35 sets a curve tension of 0.35.
    connect(m_round, &QSpinBox::valueChanged, this, [this](int v) { m_pane->SetCurveTension(float(v) * 0.01f); });
    connect(m_feather, &QSpinBox::valueChanged, this, [this](int v) { m_pane->SetFeather(float(v) * 0.01f); });

    auto* confirm = new QPushButton(res::Text(res::IDS_BUTTON_CONFIRM), this);
    confirm->setObjectName(dlg::ControlName(IDC_CONFIRM));
    confirm->setDefault(true);
    m_confirm = confirm;
    auto* cancel = new QPushButton(res::Text(res::IDS_BUTTON_CANCEL), this);
    cancel->setObjectName(dlg::ControlName(IDC_CANCEL));
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(confirm);
    bar->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_pane, 1);
    resize(820, 640);

    imaging::CImage picture;
    const imaging::ImageLoadResult read =
            imaging::LoadImage(picture, picturePath, {.channels = 1, .convert = true, .followLinks = false});
    if (read)
        m_pane->SetPicture(std::move(picture));
    else
        m_loadError = read.error;
    connect(m_pane, &editor::CImageEditPane::regionChanged, this, &CCropDlg::UpdateConfirm);
    // Checking a button from code emits no click, so the starting tool is also set directly.
    tools->button(IDC_TOOL_RECT)->setChecked(true);
    ChooseTool(IDC_TOOL_RECT);
    // Sets Conferma's state before any regionChanged signal has arrived.
    UpdateConfirm();
}

CCropDlg::~CCropDlg() = default;

QWidget* CCropDlg::Control(int id) const { return dlg::FindControl(this, id); }

void CCropDlg::ChooseTool(int id)
{
    switch (id) {
    case IDC_TOOL_RECT: m_pane->SetTool(editor::kCropRect); break;
    case IDC_TOOL_FREEHAND: m_pane->SetTool(editor::kCropFreeHand); break;
    case IDC_TOOL_POLYGON: m_pane->SetTool(editor::kCropPolygon); break;
    default: break;
    }
}

void CCropDlg::StepZoom(int delta)
{
    m_zoomSteps += delta;
    // There is no limit on the steps. Two zoom-ins give 1.1² = 1.21; one zoom-out from 0 gives
    // 1.1⁻¹ ≈ 0.909.
    m_pane->SetZoom(std::pow(1.1, m_zoomSteps));
}

void CCropDlg::UpdateConfirm() { m_confirm->setEnabled(!m_pane->Region().empty()); }

void CCropDlg::accept()
{
    // This guards every path to accept, not only the Conferma button.
    if (m_pane->Region().empty())
        return;
    // Sets the current Sfuma value on the pane again just before the dialog closes.
    m_pane->SetFeather(float(m_feather->value()) * 0.01f);
    QDialog::accept();
}
