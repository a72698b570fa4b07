// The About box: program icon, name and version, one OK button.
#include "app/gui/AboutDlg.h"

#include "app/gui/VelanzaApp.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(res::Text(res::IDS_ABOUT_CAPTION));
    setModal(true);
    // The background takes the application's colour only when CVelanzaApp::Get() returns an
    // application object; otherwise the platform palette stays. The palette's Window colour is
    // painted only with auto-fill on.
    if (CVelanzaApp* theApp = CVelanzaApp::Get()) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, theApp->BackgroundColor());
        setPalette(pal);
        setAutoFillBackground(true);
    }

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(QIcon(QStringLiteral(":/icon/128")).pixmap(48, 48));
    auto* text = new QLabel(res::Text(res::IDS_ABOUT_VERSION), this);
    text->setObjectName(QStringLiteral("aboutText"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(12);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // The box is fixed at its layout's size hint, grown to at least 300 x 110, so a short version
    // text still gives a box of that size and the user cannot resize it.
    setFixedSize(sizeHint().expandedTo(QSize(300, 110)));
}
