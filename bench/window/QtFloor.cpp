// The floor of start-up time: a Qt program that shows one widget, measured the same way as
// strizh-demo by bench/startup-vs-floor.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Программатор СТРИЖ"));
    label.setWindowTitle(QStringLiteral("Программатор СТРИЖ (версия 1.7)"));
    label.show();
    return QApplication::exec();
}
