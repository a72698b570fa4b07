#pragma once
// CVelanzaException: what creating or opening a project throws. It carries
// a code, the text the user is shown, and a technical detail (why exactly)
// for the command line and for diagnostics.
#include "resources/StringIds.h"
#include "resources/Strings.h"

#include <cstdint>
#include <exception>
#include <string>

namespace model {

class CVelanzaException : public std::exception {
public:
    static constexpr int32_t kCreateFailed = 1;
    static constexpr int32_t kOpenFailed = 2;
    // The text of code 1 (the string table has no entry for it).
    static constexpr const char* kCreateFailedText = "Impossibile creare la directory per il nuovo progetto.";

    CVelanzaException(int32_t code, std::string message, std::string detail = {})
        : m_code(code)
        , m_message(std::move(message))
        , m_detail(std::move(detail))
    {}

    static CVelanzaException CreateFailed(std::string detail = {})
    {
        return CVelanzaException(kCreateFailed, kCreateFailedText, std::move(detail));
    }
    static CVelanzaException OpenFailed(std::string detail = {})
    {
        return CVelanzaException(kOpenFailed, res::TextStd(res::IDS_OPEN_PROJECT_FAILED), std::move(detail));
    }

    int32_t Code() const { return m_code; }
    // The text shown to the user.
    const std::string& Message() const { return m_message; }
    const std::string& Detail() const { return m_detail; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    int32_t m_code;
    std::string m_message;
    std::string m_detail;
};

} // namespace model
