#pragma once
// The "Verifica progetto" bar: the findings of the project check, errors
// first, one row each (page, object, problem, figure). "Verifica" runs the
// check again; a double click on a row goes to its page and selects its
// object.
#include "model/Preflight.h"

#include <QDockWidget>

#include <functional>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class CheckDock : public QDockWidget {
    Q_OBJECT
public:
    explicit CheckDock(QWidget* parent = nullptr);

    // Shows report (replacing what was shown).
    void SetReport(const model::PreflightReport& report);
    // Shows nothing (no project: no findings, no summary).
    void Clear();
    const model::PreflightReport& Report() const { return m_report; }
    QTreeWidget* List() const { return m_list; }

    // Runs the check of the open project for "Verifica".
    std::function<model::PreflightReport()> runCheck;

signals:
    // A row was double-clicked.
    void findingActivated(const model::PreflightFinding& finding);

private:
    void OnActivated(QTreeWidgetItem* item);

    model::PreflightReport m_report;
    QTreeWidget* m_list = nullptr;
    QLabel* m_summary = nullptr;
};
