#pragma once
// CUserPrompt: how the program's operations ask the user something.
//
// Model code and the project flows never open a message box themselves: they
// ask through this interface. The GUI answers with Qt dialogs (text first,
// caption second, as the program's message boxes are made); the command line
// and the tests answer by a fixed policy (CPolicyPrompt).
//
// Texts are UTF-8.
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace model {

enum class PromptAnswer { Ok, Cancel, Yes, No };
enum class PromptIcon { None, Information, Question, Warning, Error };

class CUserPrompt {
public:
    virtual ~CUserPrompt() = default;

    // Yes / No / Cancel buttons; the answer is Yes, No or Cancel.
    virtual PromptAnswer AskYesNoCancel(const std::string& text, const std::string& caption,
                                        PromptIcon icon = PromptIcon::Question) = 0;
    // Yes / No buttons; the answer is Yes or No.
    virtual PromptAnswer AskYesNo(const std::string& text, const std::string& caption,
                                  PromptIcon icon = PromptIcon::Question) = 0;
    // OK / Cancel buttons; the answer is Ok or Cancel.
    virtual PromptAnswer AskOkCancel(const std::string& text, const std::string& caption,
                                     PromptIcon icon = PromptIcon::Question) = 0;
    // A message with an OK button.
    virtual void ShowMessage(const std::string& text, const std::string& caption,
                             PromptIcon icon = PromptIcon::Error) = 0;
    // A file to open (save == false) or to write (save == true); filter in the
    // Qt form "Progetti (*.vzp);;Tutti i file (*)". Nothing when cancelled.
    virtual std::optional<std::string> PickFile(const std::string& caption, const std::string& startFolder,
                                                const std::string& filter, bool save) = 0;
    // A folder; nothing when cancelled.
    virtual std::optional<std::string> PickFolder(const std::string& caption, const std::string& startFolder) = 0;
    // Several existing files; an empty list when cancelled. Without a picker
    // of its own, one file through PickFile.
    virtual std::vector<std::string> PickFiles(const std::string& caption, const std::string& startFolder,
                                               const std::string& filter)
    {
        std::optional<std::string> one = PickFile(caption, startFolder, filter, false);
        return one ? std::vector<std::string>{*one} : std::vector<std::string>{};
    }
};

// Answers by policy, for the command line and the tests: every question gets
// the next queued answer, or the default answer when the queue is empty;
// pickers return the next queued path, or nothing. Everything asked or shown
// is recorded in order.
class CPolicyPrompt : public CUserPrompt {
public:
    struct Record {
        std::string text;
        std::string caption;
        PromptIcon icon = PromptIcon::None;
    };

    // defaultAnswer is used for every kind of question; Yes counts as Ok for
    // OK/Cancel, No counts as Cancel, and Ok/Cancel count as Yes/No for the
    // yes-no questions.
    explicit CPolicyPrompt(PromptAnswer defaultAnswer = PromptAnswer::Cancel)
        : m_default(defaultAnswer)
    {}

    void QueueAnswer(PromptAnswer answer) { m_answers.push_back(answer); }
    void QueuePath(const std::string& path) { m_paths.push_back(path); }
    const std::vector<Record>& Asked() const { return m_asked; }
    const std::vector<Record>& Shown() const { return m_shown; }

    PromptAnswer AskYesNoCancel(const std::string& text, const std::string& caption, PromptIcon icon) override
    {
        return fitYesNo(next(text, caption, icon), true);
    }
    PromptAnswer AskYesNo(const std::string& text, const std::string& caption, PromptIcon icon) override
    {
        return fitYesNo(next(text, caption, icon), false);
    }
    PromptAnswer AskOkCancel(const std::string& text, const std::string& caption, PromptIcon icon) override
    {
        PromptAnswer a = next(text, caption, icon);
        return (a == PromptAnswer::Ok || a == PromptAnswer::Yes) ? PromptAnswer::Ok : PromptAnswer::Cancel;
    }
    void ShowMessage(const std::string& text, const std::string& caption, PromptIcon icon) override
    {
        m_shown.push_back({text, caption, icon});
    }
    std::optional<std::string> PickFile(const std::string& caption, const std::string&, const std::string&,
                                        bool) override
    {
        return nextPath(caption);
    }
    std::optional<std::string> PickFolder(const std::string& caption, const std::string&) override
    {
        return nextPath(caption);
    }

private:
    PromptAnswer next(const std::string& text, const std::string& caption, PromptIcon icon)
    {
        m_asked.push_back({text, caption, icon});
        if (m_answers.empty())
            return m_default;
        PromptAnswer a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    static PromptAnswer fitYesNo(PromptAnswer a, bool withCancel)
    {
        if (a == PromptAnswer::Ok)
            return PromptAnswer::Yes;
        if (a == PromptAnswer::Cancel && !withCancel)
            return PromptAnswer::No;
        return a;
    }
    std::optional<std::string> nextPath(const std::string& caption)
    {
        m_asked.push_back({caption, caption, PromptIcon::None});
        if (m_paths.empty())
            return std::nullopt;
        std::string p = m_paths.front();
        m_paths.pop_front();
        return p;
    }

    PromptAnswer m_default;
    std::deque<PromptAnswer> m_answers;
    std::deque<std::string> m_paths;
    std::vector<Record> m_asked;
    std::vector<Record> m_shown;
};

} // namespace model
