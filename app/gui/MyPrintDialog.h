#pragma once
// CMyPrintDialog: the printer dialog of "Stampa Immediata...". The system's
// print dialog (printer, paper, copies, page range; no printing to a file)
// with a tab "Stampa" for the album sheets: the margins "Sinistro",
// "Destro", "Alto", "Basso" and the gutter "Rilegatura" (0 to 100 mm), the
// "Risoluzione" of the pages (10 to 1000 dpi) and "Album multipli ogni" with
// its page count. They come from and go to "Print Settings" on OK.
#include <QPrintDialog>

class QCheckBox;
class CPrintNumberBox;

class CMyPrintDialog : public QPrintDialog {
    Q_OBJECT
public:
    enum Control {
        IDC_LEFT = 1140,
        IDC_RIGHT = 1141,
        IDC_TOP = 1142,
        IDC_BOTTOM = 1143,
        IDC_GUTTER = 1144,
        IDC_RESOLUTION = 1145,
        IDC_MULTI_ALBUM = 1146,
        IDC_MULTI_ALBUM_PAGES = 1147,
    };

    // pageCount: the album's pages (the range's limits).
    CMyPrintDialog(QPrinter* printer, int pageCount, QWidget* parent = nullptr);

    // The sheet tab (shown as one of the dialog's tabs).
    QWidget* SheetTab() const { return m_tab; }
    QWidget* Control(int id) const;

public slots:
    void accept() override;

private:
    QWidget* m_tab = nullptr;
    CPrintNumberBox* m_left = nullptr;
    CPrintNumberBox* m_right = nullptr;
    CPrintNumberBox* m_top = nullptr;
    CPrintNumberBox* m_bottom = nullptr;
    CPrintNumberBox* m_gutter = nullptr;
    CPrintNumberBox* m_resolution = nullptr;
    QCheckBox* m_multi = nullptr;
    CPrintNumberBox* m_multiPages = nullptr;
};
