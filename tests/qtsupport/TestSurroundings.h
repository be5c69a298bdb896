#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// What a window test program sets up before its QApplication: a home folder of its own, empty, so
// that a test can tell whether the window stores anything; and, on the offscreen platform, one
// screen of the given size.
namespace strizh::qtsupport {

class TestSurroundings {
  public:
    TestSurroundings(int screenWidth, int screenHeight) {
        qputenv("HOME", QFile::encodeName(home_.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(QDir(home_.path()).filePath(QStringLiteral(".config"))));
        qputenv("XDG_DATA_HOME",
                QFile::encodeName(QDir(home_.path()).filePath(QStringLiteral(".local/share"))));
        if (qgetenv("QT_QPA_PLATFORM") != "offscreen") {
            return;
        }
        const QString screens = QDir(platform_.path()).filePath(QStringLiteral("offscreen.json"));
        QFile file(screens);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(
                QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,)"
                               R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                    .arg(screenWidth)
                    .arg(screenHeight)
                    .toUtf8());
        }
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    }

  private:
    QTemporaryDir home_;
    QTemporaryDir platform_;
};

} // namespace strizh::qtsupport
