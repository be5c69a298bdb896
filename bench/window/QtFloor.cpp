// The floor of start-up time: a Qt program that shows one empty widget of the main window's
// size, measured the same way as strizh-demo by bench/startup-vs-floor.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Программатор СТРИЖ (версия 1.7)"));
    window.resize(457, 420);
    window.show();
    return QApplication::exec();
}
