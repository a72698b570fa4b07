#pragma once
// CChildView: the pane in the middle of the main window that hosts the page
// view. It fills itself with the interface background colour.
#include <QWidget>

class CChildView : public QWidget {
    Q_OBJECT
public:
    explicit CChildView(QWidget* parent = nullptr);
};
