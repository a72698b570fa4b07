// The project check's bar (see CheckDock.h).
#include "app/gui/CheckDock.h"

#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The string id is found by offset from IDS_CHECK_LOW_RESOLUTION, so the ids must follow the
// enum's order one to one: an issue whose value is 3 reads the id three past the low-resolution
// text.
int IssueText(model::PreflightIssue issue) { return res::IDS_CHECK_LOW_RESOLUTION + int(issue); }

// The object in the program's words: "photo 12.jpg" -> "foto 12.jpg".
QString ObjectText(const std::string& object)
{
    // Matching is by prefix only, and the rest of the text is kept: "frame 2" becomes "cornice 2".
    // Words that match no entry stay as given.
    static const std::pair<const char*, const char*> kWords[] = {
            {"background ", "sfondo "}, {"photo", "foto"},   {"frame", "cornice"},  {"graphic", "immagine"},
            {"effect", "effetto"},      {"group", "gruppo"}, {"text", "testo"},     {"slot", "segnaposto"},
            {"page", "pagina"},         {"album", "album"},  {"object", "oggetto"}, {"folder", "cartella"}};
    QString text = QString::fromStdString(object);
    for (const auto& [english, italian] : kWords) {
        if (text.startsWith(QLatin1String(english))) {
            text = QString::fromUtf8(italian) + text.mid(int(std::strlen(english)));
            // Every entry except "background " stops the scan at its first match.
            if (std::strcmp(english, "background ") != 0)
                break;
        }
    }
    return text;
}

QString FigureText(const model::PreflightFinding& f)
{
    switch (f.issue) {
    case model::PreflightIssue::LowResolution: return QStringLiteral("%1 ppi").arg(int(f.value));
    case model::PreflightIssue::AcrossTrim: return QStringLiteral("%1 mm").arg(f.value, 0, 'f', 1);
    case model::PreflightIssue::NoCover: return QString::number(int(f.value));
    case model::PreflightIssue::EmptySlot: return QString::number(int(f.value));
    case model::PreflightIssue::OutsidePage:
    case model::PreflightIssue::EmptyPage: return {};
    case model::PreflightIssue::MissingPicture:
    case model::PreflightIssue::UnreadablePicture: {
        // "reference: /path/2.jpg" -> "originale: 2.jpg" (the whole path in
        // the row's tip).
        static const std::pair<const char*, const char*> kWhich[] = {{"preview", "anteprima"},
                                                                     {"reference", "originale"},
                                                                     {"lowres", "bassa risoluzione"},
                                                                     {"highres", "alta risoluzione"}};
        const QString figure = QString::fromStdString(f.figure);
        // The part before ": " names which copy of the picture is meant; with no separator the
        // whole figure is treated as that word.
        const int colon = figure.indexOf(QLatin1String(": "));
        QString which = colon < 0 ? figure : figure.left(colon);
        // A word not in kWhich stays in English.
        for (const auto& [english, italian] : kWhich)
            if (which == QLatin1String(english))
                which = QString::fromUtf8(italian);
        if (colon < 0)
            return which;
        const QString rest = figure.mid(colon + 2);
        // Only a missing picture is shortened to its file name. An unreadable one keeps the whole
        // text after the separator.
        return which + QStringLiteral(": ")
               + (f.issue == model::PreflightIssue::MissingPicture ? QFileInfo(rest).fileName() : rest);
    }
    // Any other issue shows the figure string unchanged.
    default: return QString::fromStdString(f.figure);
    }
}

} // namespace

CheckDock::CheckDock(QWidget* parent)
    : QDockWidget(res::Text(res::IDS_CHECK_TITLE), parent)
{
    setObjectName(QStringLiteral("checkBar"));
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout;
    auto* run = new QPushButton(res::Text(res::IDS_CHECK_RUN));
    run->setObjectName(QStringLiteral("checkRun"));
    m_summary = new QLabel;
    m_summary->setObjectName(QStringLiteral("checkSummary"));
    top->addWidget(run);
    top->addWidget(m_summary, 1);
    layout->addLayout(top);
    m_list = new QTreeWidget;
    m_list->setObjectName(QStringLiteral("checkList"));
    m_list->setRootIsDecorated(false);
    m_list->setAlternatingRowColors(true);
    // Five columns. The first has no header text and holds the severity word and its icon.
    m_list->setHeaderLabels({QString(), res::Text(res::IDS_CHECK_COLUMN_PAGE), res::Text(res::IDS_CHECK_COLUMN_OBJECT),
                             res::Text(res::IDS_CHECK_COLUMN_PROBLEM), res::Text(res::IDS_CHECK_COLUMN_FIGURE)});
    m_list->header()->setStretchLastSection(true);
    layout->addWidget(m_list);
    // Beside the page bar it would get what is left of the bottom row, too
    // narrow to read a row.
    body->setMinimumWidth(440);
    setWidget(body);
    // When runCheck is not set, the button does nothing.
    connect(run, &QPushButton::clicked, this, [this] {
        if (runCheck)
            SetReport(runCheck());
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnActivated(item); });
}

void CheckDock::SetReport(const model::PreflightReport& report)
{
    // Sorting works on this copy, so the caller's report keeps its order.
    m_report = report;
    // Errors first, then in page order.
    std::stable_sort(m_report.findings.begin(), m_report.findings.end(), [](const auto& a, const auto& b) {
        return a.severity == model::PreflightSeverity::Error && b.severity != model::PreflightSeverity::Error;
    });
    m_list->clear();
    const QIcon errorIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    const QIcon warningIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    for (size_t i = 0; i < m_report.findings.size(); ++i) {
        const model::PreflightFinding& f = m_report.findings[i];
        const bool error = f.severity == model::PreflightSeverity::Error;
        // A negative page means the whole album. Other pages are shown one-based, so page 0
        // appears as "1".
        auto* item = new QTreeWidgetItem({res::Text(error ? res::IDS_CHECK_ERROR : res::IDS_CHECK_WARNING),
                                          f.page < 0 ? res::Text(res::IDS_CHECK_ALBUM) : QString::number(f.page + 1),
                                          ObjectText(f.object), res::Text(IssueText(f.issue)), FigureText(f)});
        item->setIcon(0, error ? errorIcon : warningIcon);
        // The tooltip holds the raw figure, such as the full path that FigureText shortens.
        item->setToolTip(4, QString::fromStdString(f.figure));
        // Each row stores its index into the sorted m_report, which is how a double click finds
        // its finding.
        item->setData(0, Qt::UserRole, int(i));
        m_list->addTopLevelItem(item);
    }
    // Only the first four columns are fitted to their contents; the last one stretches to fill the
    // width.
    for (int c = 0; c < 4; ++c)
        m_list->resizeColumnToContents(c);
    // When there are no findings the summary shows the clean text; otherwise it shows the error
    // and warning counts.
    m_summary->setText(
            m_report.findings.empty()
                    ? res::Text(res::IDS_CHECK_CLEAN)
                    : res::Text(res::IDS_CHECK_SUMMARY)
                              .arg(res::CountText(m_report.Errors(), res::IDS_CHECK_ONE_ERROR, res::IDS_CHECK_ERRORS),
                                   res::CountText(m_report.Warnings(), res::IDS_CHECK_ONE_WARNING,
                                                  res::IDS_CHECK_WARNINGS)));
}

void CheckDock::Clear()
{
    m_report = {};
    m_list->clear();
    m_summary->clear();
}

void CheckDock::OnActivated(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const int i = item->data(0, Qt::UserRole).toInt();
    // Rows whose stored index falls outside the current findings are ignored.
    if (i >= 0 && size_t(i) < m_report.findings.size())
        emit findingActivated(m_report.findings[size_t(i)]);
}
