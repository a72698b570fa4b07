#pragma once
// CDatiVelanzaDlg: the project data dialog. It shows the lab's order form,
// the page named by "dataURL" (our html/data.html beside the program unless
// set otherwise), which fills in the project's variables through the
// scripting object (CIDispatchIEExt) with its five methods.
//
// Only the page at that address gets the object: any page of the same
// origin (for a file, the same file), in the top frame. The web channel
// lives in a script world of its own that the page's scripts cannot reach;
// a small script put into the top frame before its own scripts run gives it
// window.external with the five methods, and it is put there only when the
// page's address passes that check (checked again by the dialog for every
// call). Pages the form navigates to, and frames inside it, get nothing;
// and since Chromium lets local files script each other, no local file is
// loaded into a frame at all (it could reach the form's methods through its
// parent).
//
// VELZ_GetParam answers at once, as the page expects, from a copy of the
// variables given to the page with that script and kept in step as the page
// writes them.
//
// Escape and closing the window end the dialog as cancelled whatever the
// page shows or does with the key; the page never sees that Escape. When a
// run ends, nothing the page still sends counts and the page is put away.
// A page that cannot be opened shows the program's own message (string
// table) in place of the browser's. VELZ_Resize keeps the dialog within the
// screen's free area and ignores sizes that are no sizes.
#include <QDialog>
#include <QUrl>

class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace app {
class CIDispatchIEExt;
}

class CDatiVelanzaDlg : public QDialog {
    Q_OBJECT
public:
    // The address of "dataURL": a URL with its scheme, or a file path.
    explicit CDatiVelanzaDlg(QWidget* parent = nullptr);
    ~CDatiVelanzaDlg() override;

    void SetAddress(const QUrl& address) { m_address = address; }
    const QUrl& Address() const { return m_address; }
    // The scripting object for the next run (bound to the data node by the
    // caller); the dialog does not own it.
    void SetScriptObject(app::CIDispatchIEExt* object);

    // Shows the page and runs the dialog: Accepted when the page confirmed.
    int exec() override;
    // The same without waiting (tests): loads the page and shows the dialog.
    void Start();

    QWebEngineView* View() const { return m_view; }
    QWebEnginePage* Page() const;

    // Whether a page at url may use the scripting object of the page at
    // address: same scheme, host and port; for files, the same file.
    static bool SameOrigin(const QUrl& url, const QUrl& address);
    // "dataURL" as a URL.
    static QUrl AddressFromSetting(const QString& value);
    // The smallest size VELZ_Resize gives the dialog.
    static QSize SmallestSize() { return {200, 150}; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void InstallScripts();
    bool CallAllowed() const;
    // Loads the page, or shows the message when it is a file that cannot be read.
    void Navigate();
    // The program's message for a page at url that cannot be opened.
    void ShowUnavailable(const QUrl& url);
    // VELZ_Resize: width x height within the screen's free area.
    void ResizeWithinScreen(int width, int height);

    QUrl m_address;
    app::CIDispatchIEExt* m_object = nullptr;
    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_view = nullptr;
    QWebChannel* m_channel = nullptr;
    QObject* m_gate = nullptr; // what the channel shows: checks each call, then passes it on
};
