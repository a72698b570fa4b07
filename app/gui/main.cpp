// Entry point of the Orlimba GUI program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle("Orlimba");
    window.showMaximized();
    return app.exec();
}
