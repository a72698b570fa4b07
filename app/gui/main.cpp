// Entry point of the Orlimba program.
#include "app/gui/VelanzaApp.h"

int main(int argc, char** argv)
{
    CVelanzaApp app(argc, argv);
    if (!app.InitInstance())
        return 1;
    return app.exec();
}
