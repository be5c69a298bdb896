// The floor of start-up time: a Qt program that shows one empty widget of the main window's
// size, measured the same way as strizh-demo by bench/startup-vs-floor. With --text the one
// widget is a label with one line of text, so the floor also pays the font set-up that every
// window showing text pays.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    const bool withText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QApplication application(argc, argv);
    const std::unique_ptr<QWidget> window =
        withText ? std::make_unique<QLabel>(QStringLiteral("Программатор СТРИЖ")) : std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Программатор СТРИЖ (версия 1.7)"));
    window->resize(457, 420);
    window->show();
    return QApplication::exec();
}
