/*
 * Builds the project print dialog and its number field. CPrintNumberBox lets any digits be typed,
 * and brings the value within its limits only when the field is left, when an arrow is used or
 * when Clamp is called; m_last keeps the last good value. CMPrintDialog starts its numbers from
 * the settings. Both OK and the preview button go through ReadFields, which checks the two number
 * boxes, clamps the page fields and fills m_choice, and then StoreSettings writes the resolution
 * and antialiasing back. OK then asks through the prompt how many pages to print before closing,
 * while the preview closes at once with the proof flag set.
 */
#include "app/gui/PrintDlg.h"

#include "app/core/Settings.h"
#include "app/gui/DialogControl.h"
#include "app/gui/VelanzaApp.h"
#include "model/UserPrompt.h"
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using dlg::Named;

// Digits only, as the dialog's number fields take them.
bool AllDigits(const QString& text)
{
    // True for an empty text as well, so callers that need a number check for emptiness first.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Parses a page or number field: surrounding spaces are dropped, then any character other than a
// plain digit gives nothing, as does a value too large for an int, where toInt fails. Example: "
// 42 " gives 42, while "4a" and "" give nothing.
std::optional<int> Number(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || !AllDigits(t))
        return std::nullopt;
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// The caption of every warning and question the dialog raises.
QString Caption() { return res::Text(res::IDS_APP_TITLE); }

} // namespace

// ---------------------------------------------------------------- number box

CPrintNumberBox::CPrintNumberBox(int minimum, int maximum, int value, QWidget* parent)
    : QAbstractSpinBox(parent)
    , m_min(minimum)
    , m_max(std::max(minimum, maximum))
    , m_last(std::clamp(value, m_min, m_max))
{
    // The limits are put in order before the start value is clamped, which relies on m_min and
    // m_max being declared, and so initialized, before m_last. With limits 72..600 and a stored
    // 1200 the field starts at 600, and a maximum below the minimum collapses to the minimum.
    setAlignment(Qt::AlignRight);
    setAccelerated(true);
    lineEdit()->setText(QString::number(m_last));
}

std::optional<int> CPrintNumberBox::Typed() const { return Number(lineEdit()->text()); }

void CPrintNumberBox::Clamp()
{
    // A field that holds no number shows the last good value again. A number is clamped and
    // becomes the new last value: 5 with limits 72..600 becomes 72.
    const std::optional<int> typed = Typed();
    if (typed)
        m_last = std::clamp(*typed, m_min, m_max);
    lineEdit()->setText(QString::number(m_last));
}

QValidator::State CPrintNumberBox::validate(QString& input, int&) const
{
    // Digits only, at most nine: nine digits stay below the int maximum, so Typed cannot fail on
    // overflow for text that passed here. An empty text is accepted so the field can be cleared
    // while typing.
    return input.size() <= 9 && AllDigits(input) ? QValidator::Acceptable : QValidator::Invalid;
}

void CPrintNumberBox::stepBy(int steps)
{
    const std::optional<int> typed = Typed();
    // The step starts from the typed number even when it lies outside the limits, and the sum is
    // formed as long long so it cannot overflow. For example, a typed 1000 with maximum 600 and
    // one step up gives 600.
    const long long base = typed ? *typed : m_last;
    m_last = int(std::clamp<long long>(base + steps, m_min, m_max));
    lineEdit()->setText(QString::number(m_last));
    // The whole text is selected, so the next key press replaces the stepped value.
    selectAll();
}

QAbstractSpinBox::StepEnabled CPrintNumberBox::stepEnabled() const
{
    // The arrows are judged by what is typed, or else by the last good value: a typed 700 with
    // maximum 600 enables only the down arrow.
    const int v = Typed().value_or(m_last);
    StepEnabled e = StepNone;
    if (v < m_max)
        e |= StepUpEnabled;
    if (v > m_min)
        e |= StepDownEnabled;
    return e;
}

QSize CPrintNumberBox::sizeHint() const
{
    QSize s = QAbstractSpinBox::sizeHint();
    // Wide enough for the maximum with two more digits, plus 36 pixels around the text.
    s.setWidth(fontMetrics().horizontalAdvance(QString::number(m_max) + QStringLiteral("00")) + 36);
    return s;
}

void CPrintNumberBox::focusOutEvent(QFocusEvent* event)
{
    // Clamping runs before the base handler, so the field already shows a value within its limits
    // once focus has left.
    Clamp();
    QAbstractSpinBox::focusOutEvent(event);
}

// ---------------------------------------------------------------- dialog

CMPrintDialog::CMPrintDialog(model::CUserPrompt& prompt, int pageCount, int currentPage, QWidget* parent)
    : QDialog(parent)
    , m_prompt(prompt)
    , m_pageCount(std::max(1, pageCount))
    , m_currentPage(std::clamp(currentPage, 1, std::max(1, pageCount)))
{
    // The page count is held at 1 or more and the current page within 1..pageCount, so an empty
    // album still offers page 1.
    setWindowTitle(res::Text(res::IDS_DLG_PRINT_PROJECT));
    setObjectName(QStringLiteral("dialog179"));
    if (CVelanzaApp* theApp = CVelanzaApp::Get()) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, theApp->BackgroundColor());
        setPalette(pal);
        setAutoFillBackground(true);
    }
    const app::Settings settings;

    auto* range = new QGroupBox(res::Text(res::IDS_PRINT_RANGE), this);
    m_all = Named(new QRadioButton(res::Text(res::IDS_PRINT_RANGE_ALL), range), IDC_ALL);
    m_current = Named(new QRadioButton(res::Text(res::IDS_PRINT_RANGE_CURRENT), range), IDC_CURRENT);
    m_range = Named(new QRadioButton(res::Text(res::IDS_PRINT_RANGE_FROM), range), IDC_RANGE);
    m_from = Named(new QLineEdit(QStringLiteral("1"), range), IDC_FROM);
    m_to = Named(new QLineEdit(QString::number(m_pageCount), range), IDC_TO);
    for (QLineEdit* e : {m_from, m_to}) {
        // Page fields take at most five digits. Their value is put within the album when editing
        // ends, and again in ReadFields.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), e));
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 14);
        connect(e, &QLineEdit::editingFinished, this, [this, e] { ClampPageField(e); });
    }
    // All pages is the starting choice. It is checked before the toggled signals are connected, so
    // FollowRange is called once by hand at the end instead.
    m_all->setChecked(true);
    for (QRadioButton* r : {m_all, m_current, m_range})
        connect(r, &QRadioButton::toggled, this, &CMPrintDialog::FollowRange);
    auto* rangeRow = new QHBoxLayout;
    rangeRow->addWidget(m_range);
    rangeRow->addWidget(m_from);
    rangeRow->addSpacing(6);
    rangeRow->addWidget(new QLabel(res::Text(res::IDS_PRINT_RANGE_TO), range));
    rangeRow->addWidget(m_to);
    rangeRow->addStretch(1);
    auto* rangeLayout = new QVBoxLayout(range);
    rangeLayout->addWidget(m_all);
    rangeLayout->addWidget(m_current);
    rangeLayout->addLayout(rangeRow);

    const int minDpi = settings.PrintMinResolution(), maxDpi = settings.PrintMaxResolution();
    m_resolution = Named(new CPrintNumberBox(minDpi, maxDpi, settings.PrintCurrResolution(), this), IDC_RESOLUTION);
    m_antialiasing = Named(new CPrintNumberBox(1, 8, settings.PrintMultisampling(), this), IDC_ANTIALIASING);
    auto* resolutionLabel = new QLabel(res::Text(res::IDS_PRINT_RESOLUTION), this);
    resolutionLabel->setBuddy(m_resolution);
    auto* aaLabel = new QLabel(res::Text(res::IDS_PRINT_ANTIALIASING), this);
    aaLabel->setBuddy(m_antialiasing);
    auto* numbers = new QGridLayout;
    numbers->addWidget(resolutionLabel, 0, 0);
    numbers->addWidget(m_resolution, 0, 1);
    numbers->addWidget(new QLabel(res::Text(res::IDS_PRINT_DPI), this), 0, 2);
    numbers->addWidget(aaLabel, 1, 0);
    numbers->addWidget(m_antialiasing, 1, 1);
    numbers->setColumnStretch(3, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* preview = buttons->addButton(res::Text(res::IDS_PRINT_PREVIEW), QDialogButtonBox::ActionRole);
    // The preview button is not an auto-default, so Enter in the dialog reaches OK, the default
    // button.
    Named(preview, IDC_PREVIEW)->setAutoDefault(false);
    QPushButton* ok = buttons->addButton(res::Text(res::IDS_BUTTON_OK), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("control1"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(res::Text(res::IDS_BUTTON_CANCEL), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("control2"));
    cancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMPrintDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CMPrintDialog::reject);
    connect(preview, &QPushButton::clicked, this, &CMPrintDialog::OnPreview);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(range);
    layout->addSpacing(4);
    layout->addLayout(numbers);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Disables the from/to fields to match the starting choice of all pages.
    FollowRange();
}

QWidget* CMPrintDialog::Control(int id) const { return dlg::FindControl(this, id); }

void CMPrintDialog::FollowRange()
{
    // The from/to fields can be edited only while the range choice is checked.
    const bool range = m_range->isChecked();
    m_from->setEnabled(range);
    m_to->setEnabled(range);
}

void CMPrintDialog::ClampPageField(QLineEdit* edit)
{
    // An empty field takes the first page; a number is kept within the album.
    const std::optional<int> typed = Number(edit->text());
    // For example, 0 becomes 1, and 99 in a 12-page album becomes 12.
    edit->setText(QString::number(typed ? std::clamp(*typed, 1, m_pageCount) : 1));
}

bool CMPrintDialog::ReadFields()
{
    // The number boxes are checked before anything is written, because their text can still be out
    // of range when focus never left the field. The first bad box stops the reading and leaves
    // m_choice as it was.
    for (CPrintNumberBox* box : {m_resolution, m_antialiasing}) {
        const std::optional<int> typed = box->Typed();
        QString message;
        if (!typed)
            message = res::Text(res::IDS_PARSE_INT);
        else if (*typed < box->Minimum() || *typed > box->Maximum())
            message = res::Text(res::IDS_PARSE_INT_RANGE).arg(box->Minimum()).arg(box->Maximum());
        if (!message.isEmpty()) {
            m_prompt.ShowMessage(message.toStdString(), Caption().toStdString(), model::PromptIcon::Warning);
            box->setFocus();
            box->selectAll();
            return false;
        }
    }
    // The page fields are clamped again because editingFinished may not have fired for the last
    // edit.
    ClampPageField(m_from);
    ClampPageField(m_to);
    Choice c;
    if (m_current->isChecked()) {
        c.firstPage = c.lastPage = m_currentPage;
    } else if (m_range->isChecked()) {
        c.firstPage = m_from->text().toInt();
        c.lastPage = m_to->text().toInt();
    } else {
        c.firstPage = 1;
        c.lastPage = m_pageCount;
    }
    // Both Typed values are known to be present and within limits from the loop above. A fresh
    // Choice keeps proof false; only OnPreview sets it.
    c.dpi = *m_resolution->Typed();
    c.multisampling = *m_antialiasing->Typed();
    m_choice = c;
    return true;
}

bool CMPrintDialog::StoreSettings()
{
    app::Settings settings;
    // Both setters always run, the multisampling one even when the resolution one failed; the
    // result is true only when both succeed.
    const bool dpi = settings.SetPrintCurrResolution(m_choice.dpi);
    return settings.SetPrintMultisampling(m_choice.multisampling) && dpi;
}

void CMPrintDialog::accept()
{
    if (!ReadFields())
        return;
    // The settings are stored before the question, so they stay stored even if the user then
    // cancels.
    StoreSettings();
    // The count as the range reads: a range typed backwards counts none,
    // and still prints its pages in order.
    const int pages = m_current->isChecked() ? 1
                      : m_range->isChecked() ? m_choice.lastPage - m_choice.firstPage + 1
                                             : m_pageCount;
    QString text = res::Text(res::IDS_ASK_PRINT_PAGES);
    // The page count fills the %d of the question text; a range from 3 to 7 asks about 5 pages.
    text.replace(QStringLiteral("%d"), QString::number(pages));
    switch (m_prompt.AskYesNoCancel(text.toStdString(), Caption().toStdString(), model::PromptIcon::Question)) {
    case model::PromptAnswer::Yes: QDialog::accept(); break;
    case model::PromptAnswer::No: break; // back to the dialog
    default: reject(); break;
    }
}

void CMPrintDialog::OnPreview()
{
    if (!ReadFields())
        return;
    StoreSettings();
    // Preview asks no question: the proof flag is set after ReadFields has built a fresh Choice,
    // and the dialog ends as Accepted.
    m_choice.proof = true;
    QDialog::accept();
}
