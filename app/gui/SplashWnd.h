#pragma once
// CSplashWnd: the picture shown at start-up for about eight seconds while the
// program goes on starting. Keys and clicks do not dismiss it.
#include <QPixmap>
#include <QTimer>
#include <QWidget>

class CSplashWnd : public QWidget {
    Q_OBJECT
public:
    // Shows the splash once per run; nothing when its picture is missing.
    // Returns the window (it deletes itself), or null.
    static CSplashWnd* ShowSplashScreen();
    static CSplashWnd* Current();
    // Lets the next ShowSplashScreen show it again (tests).
    static void ResetForTest();

    static constexpr int kTickMs = 1000;
    static constexpr int kTicks = 8;

    int Ticks() const { return m_ticks; }
    // One tick of the timer; the eighth closes the window.
    void OnTimer();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    explicit CSplashWnd(const QPixmap& picture);
    ~CSplashWnd() override;

    QPixmap m_picture;
    QTimer m_timer;
    int m_ticks = 0;
};
