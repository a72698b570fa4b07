#pragma once
// A dialog's controls carry their resource number in the object name
// "control<id>": the dialogs find their fields by it, and so do the tests
// that drive them.
#include <QString>
#include <QWidget>

namespace dlg {

inline QString ControlName(int id) { return QStringLiteral("control%1").arg(id); }

// Names w after its resource number and hands it back, for use inline
// where the control is made.
template<class W>
W* Named(W* w, int id)
{
    w->setObjectName(ControlName(id));
    return w;
}

// The control of that number among parent's children, or null.
inline QWidget* FindControl(const QWidget* parent, int id) { return parent->findChild<QWidget*>(ControlName(id)); }

} // namespace dlg
