/*
 * Extends the platform print dialog with an extra tab of sheet settings: the four margins, the
 * gutter, the resolution and the multi-album page count. The constructor sets which standard
 * options are offered and the page range limits, reads the starting values from app::Settings and
 * lays out the tab. accept clamps every number box, writes the values back to Settings and only
 * then lets the base dialog finish. Control finds a widget of the tab by the identifier that Named
 * gave it.
 */
#include "app/gui/MyPrintDialog.h"

#include "app/core/Settings.h"
#include "app/gui/DialogControl.h"
#include "app/gui/PrintDlg.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>

using dlg::Named;

CMyPrintDialog::CMyPrintDialog(QPrinter* printer, int pageCount, QWidget* parent)
    : QPrintDialog(printer, parent)
{
    setObjectName(QStringLiteral("dialog1538"));
    setOption(QAbstractPrintDialog::PrintToFile, false);
    setOption(QAbstractPrintDialog::PrintPageRange, true);
    setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    setOption(QAbstractPrintDialog::PrintSelection, false);
    // A pageCount of 0 or less still gives a valid range of 1 to 1, so the range limits are never
    // inverted.
    setMinMax(1, std::max(1, pageCount));
    // The range starts as the whole album, for example pages 1 to 12 for a twelve-page album.
    setFromTo(1, std::max(1, pageCount));

    const app::Settings settings;
    m_tab = new QWidget;
    m_tab->setWindowTitle(res::Text(res::IDS_DLG_PRINTER));
    // Each margin box allows 0 to 100, and the stored value is clamped into that range before it
    // is shown, so a stored 150 shows as 100.
    const auto mm = [this](int id, int value) {
        return Named(new CPrintNumberBox(0, 100, std::clamp(value, 0, 100), m_tab), id);
    };
    m_left = mm(IDC_LEFT, settings.LeftMargin());
    m_right = mm(IDC_RIGHT, settings.RightMargin());
    m_top = mm(IDC_TOP, settings.TopMargin());
    m_bottom = mm(IDC_BOTTOM, settings.BottomMargin());
    m_gutter = mm(IDC_GUTTER, settings.Gutter());
    // The resolution box allows 10 to 1000.
    m_resolution = Named(new CPrintNumberBox(10, 1000, settings.PrintResolution(), m_tab), IDC_RESOLUTION);
    m_multi = Named(new QCheckBox(res::Text(res::IDS_PRINT_MULTI_ALBUM), m_tab), IDC_MULTI_ALBUM);
    m_multi->setChecked(settings.MultiAlbum() != 0);
    m_multiPages = Named(new CPrintNumberBox(0, 9999, settings.MultiAlbumPages(), m_tab), IDC_MULTI_ALBUM_PAGES);
    // The checkbox was set before the signal is connected, so the enabled state is set here once;
    // the connection below keeps it in step after that.
    m_multiPages->setEnabled(m_multi->isChecked());
    connect(m_multi, &QCheckBox::toggled, m_multiPages, &QWidget::setEnabled);

    auto* form = new QFormLayout(m_tab);
    const auto row = [&](int text, QWidget* field, const QString& unit) {
        auto* line = new QHBoxLayout;
        line->addWidget(field);
        line->addWidget(new QLabel(unit, m_tab));
        line->addStretch(1);
        form->addRow(res::Text(text), line);
    };
    row(res::IDS_PRINT_MARGIN_LEFT, m_left, QStringLiteral("mm"));
    row(res::IDS_PRINT_MARGIN_RIGHT, m_right, QStringLiteral("mm"));
    row(res::IDS_PRINT_MARGIN_TOP, m_top, QStringLiteral("mm"));
    row(res::IDS_PRINT_MARGIN_BOTTOM, m_bottom, QStringLiteral("mm"));
    row(res::IDS_PRINT_GUTTER, m_gutter, QStringLiteral("mm"));
    row(res::IDS_PRINT_RESOLUTION, m_resolution, res::Text(res::IDS_PRINT_DPI));
    auto* multi = new QHBoxLayout;
    multi->addWidget(m_multi);
    multi->addWidget(m_multiPages);
    multi->addStretch(1);
    form->addRow(multi);
    // The sheet tab is the only extra tab handed to the dialog.
    setOptionTabs({m_tab});
}

QWidget* CMyPrintDialog::Control(int id) const { return dlg::FindControl(m_tab, id); }

void CMyPrintDialog::accept()
{
    // Each box is clamped before it is read, so the values saved below stay within the ranges the
    // boxes were built with.
    for (CPrintNumberBox* box : {m_left, m_right, m_top, m_bottom, m_gutter, m_resolution, m_multiPages})
        box->Clamp();
    app::Settings settings;
    // When a box has no value, margins and pages fall back to 0 and the resolution falls back to
    // 300.
    settings.SetLeftMargin(m_left->Typed().value_or(0));
    settings.SetRightMargin(m_right->Typed().value_or(0));
    settings.SetTopMargin(m_top->Typed().value_or(0));
    settings.SetBottomMargin(m_bottom->Typed().value_or(0));
    settings.SetGutter(m_gutter->Typed().value_or(0));
    settings.SetPrintResolution(m_resolution->Typed().value_or(300));
    settings.SetMultiAlbum(m_multi->isChecked() ? 1 : 0);
    settings.SetMultiAlbumPages(m_multiPages->Typed().value_or(0));
    // The settings are written before the base accept closes the dialog, so a caller that reads
    // Settings afterwards sees the new values.
    QPrintDialog::accept();
}
