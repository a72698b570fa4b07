// Entry point of the Orlimba program: orlimba [PROJECT], where PROJECT is a
// project folder or its velanza.vzp, opened at start-up as Apri opens it.
#include "app/gui/VelanzaApp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// While the application object is made, Qt's messages are held back: when
// no display can be reached Qt would print several lines and abort. The user
// gets one line instead, and status 1.
std::vector<std::pair<QtMsgType, std::string>> g_heldMessages;
QtMessageHandler g_previousHandler = nullptr;

void HoldMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs("orlimba: this program needs a display (set DISPLAY, or start it under xvfb-run)\n", stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_heldMessages.emplace_back(type, message.toStdString());
    (void)context;
}

void ReleaseMessages()
{
    qInstallMessageHandler(g_previousHandler);
    for (const auto& [type, text] : g_heldMessages)
        qt_message_output(type, QMessageLogContext(), QString::fromStdString(text));
    g_heldMessages.clear();
}

} // namespace

int main(int argc, char** argv)
{
    g_previousHandler = qInstallMessageHandler(HoldMessages);
    CVelanzaApp app(argc, argv);
    ReleaseMessages();
    if (!app.InitInstance())
        return 1;
    app.ProcessShellCommand();
    return app.exec();
}
