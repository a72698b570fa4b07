#pragma once
// CQtPrompt: the program's questions and messages as Qt dialogs. Message
// boxes take the text first and the caption second, as everywhere in the
// program; file and folder pickers are Qt's own dialogs.
#include "model/UserPrompt.h"

class QWidget;

class CQtPrompt : public model::CUserPrompt {
public:
    // parent: the window the boxes are modal to (may be null).
    explicit CQtPrompt(QWidget* parent = nullptr)
        : m_parent(parent)
    {}
    void SetParent(QWidget* parent) { m_parent = parent; }

    model::PromptAnswer AskYesNoCancel(const std::string& text, const std::string& caption,
                                       model::PromptIcon icon) override;
    model::PromptAnswer AskYesNo(const std::string& text, const std::string& caption, model::PromptIcon icon) override;
    model::PromptAnswer AskOkCancel(const std::string& text, const std::string& caption,
                                    model::PromptIcon icon) override;
    void ShowMessage(const std::string& text, const std::string& caption, model::PromptIcon icon) override;
    std::optional<std::string> PickFile(const std::string& caption, const std::string& startFolder,
                                        const std::string& filter, bool save) override;
    std::optional<std::string> PickFolder(const std::string& caption, const std::string& startFolder) override;
    std::vector<std::string> PickFiles(const std::string& caption, const std::string& startFolder,
                                       const std::string& filter) override;

private:
    QWidget* m_parent;
};
