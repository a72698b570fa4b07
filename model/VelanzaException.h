#pragma once
// CVelanzaException: what creating or opening a project throws. It carries
// what failed (the program's flows and the command line's exit status
// branch on it), the text the user is shown, and the reason: a sentence that
// names the file or folder and says what is wrong with it, which the command
// line prints and the program shows under the text.
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <cstdint>
#include <exception>
#include <string>

namespace model {

class CVelanzaException : public std::exception {
public:
    // What failed. The values are the codes the program has always used.
    enum Failure : int32_t {
        kCreateFailed = 1, // a new project could not be made
        kOpenFailed = 2,   // a project could not be opened
    };
    // The text of code 1 (the string table has no entry for it).
    static constexpr const char* kCreateFailedText = "Impossibile creare la directory per il nuovo progetto.";

    CVelanzaException(Failure code, std::string message, std::string reason)
        : m_code(code)
        , m_message(std::move(message))
        , m_detail(std::move(reason))
    {}

    static CVelanzaException CreateFailed(std::string reason)
    {
        return CVelanzaException(kCreateFailed, kCreateFailedText, std::move(reason));
    }
    static CVelanzaException OpenFailed(std::string reason)
    {
        return CVelanzaException(kOpenFailed, res::TextStd(res::IDS_OPEN_PROJECT_FAILED), std::move(reason));
    }

    Failure Code() const { return m_code; }
    // The text shown to the user.
    const std::string& Message() const { return m_message; }
    // The reason (never empty where the document throws).
    const std::string& Detail() const { return m_detail; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    Failure m_code;
    std::string m_message;
    std::string m_detail;
};

} // namespace model
