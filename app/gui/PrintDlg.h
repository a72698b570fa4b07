#pragma once
// CMPrintDialog: "Stampa progetto", the choices of a project print. The page
// range (all, the current page, or from..to), the resolution within the
// limits of the settings and the antialiasing factor (1 to 8). OK stores the
// resolution and the antialiasing, then asks whether to print that many
// pages (Yes prints, No returns to the dialog, Cancel closes it);
// "Anteprima" stores them too and prints at once with the proof mark.
#include <QAbstractSpinBox>
#include <QDialog>

#include <optional>

class QLineEdit;
class QRadioButton;

namespace model {
class CUserPrompt;
}

// A number field with arrows whose text may hold any number while it is
// typed: leaving it puts the value back within its limits (an empty field
// takes the last good value); the arrows never leave the limits.
class CPrintNumberBox : public QAbstractSpinBox {
    Q_OBJECT
public:
    CPrintNumberBox(int minimum, int maximum, int value, QWidget* parent = nullptr);
    // The number typed, or nothing when the field is empty.
    std::optional<int> Typed() const;
    int Minimum() const { return m_min; }
    int Maximum() const { return m_max; }
    // Puts the field within its limits, as leaving it does.
    void Clamp();

    QValidator::State validate(QString& input, int& pos) const override;
    void stepBy(int steps) override;
    QSize sizeHint() const override;

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int m_min;
    int m_max;
    int m_last; // the last value within the limits
};

class CMPrintDialog : public QDialog {
    Q_OBJECT
public:
    // Control identifiers, used as object names ("control1100", ...);
    // OK is control1, Annulla control2.
    enum Control {
        IDC_ALL = 1100,
        IDC_CURRENT = 1101,
        IDC_RANGE = 1102,
        IDC_FROM = 1103,
        IDC_TO = 1104,
        IDC_RESOLUTION = 1105,
        IDC_ANTIALIASING = 1106,
        IDC_PREVIEW = 1107,
    };

    // What to print once the dialog ended with Accepted.
    struct Choice {
        int firstPage = 1; // 1-based, as typed (the job puts the ends in order)
        int lastPage = 1;
        int dpi = 300;
        int multisampling = 1;
        bool proof = false; // "Anteprima"
    };

    // pageCount >= 1; currentPage 1-based. Questions and messages go through
    // the prompt; the values start from the settings.
    CMPrintDialog(model::CUserPrompt& prompt, int pageCount, int currentPage, QWidget* parent = nullptr);

    const Choice& Result() const { return m_choice; }
    QWidget* Control(int id) const;

public slots:
    void accept() override;

private:
    // Reads the fields into m_choice; false (the user told, the field
    // focused) when a number is wrong.
    bool ReadFields();
    bool StoreSettings();
    void ClampPageField(QLineEdit* edit);
    void FollowRange();
    void OnPreview();

    model::CUserPrompt& m_prompt;
    int m_pageCount;
    int m_currentPage;
    Choice m_choice;
    QRadioButton* m_all = nullptr;
    QRadioButton* m_current = nullptr;
    QRadioButton* m_range = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    CPrintNumberBox* m_resolution = nullptr;
    CPrintNumberBox* m_antialiasing = nullptr;
};
