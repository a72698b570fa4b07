#pragma once
// CColorStatic: a colour swatch of the object dialogs. It fills itself with
// its background colour; a click asks for a new colour (the system colour
// chooser) and tells it through colorChosen.
#include <QColor>
#include <QFrame>

class CColorStatic : public QFrame {
    Q_OBJECT
public:
    explicit CColorStatic(QWidget* parent = nullptr);
    QColor BackgroundColor() const { return m_background; }
    void SetBackgroundColor(const QColor& colour, bool repaint = true);
    QSize sizeHint() const override { return {64, 22}; }

signals:
    void colorChosen(const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_background{192, 192, 192};
};
