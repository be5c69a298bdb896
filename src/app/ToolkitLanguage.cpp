/*
 * Switches the application to Russian: the default locale, Qt's own translation if it can be
 * loaded, and a small translator for texts that one lacks. Qt asks translators from the last
 * installed to the first, and a null string passes the question on, so the small one answers only
 * for its own texts.
 */
#include "app/ToolkitLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <map>
#include <string_view>

namespace strizh::app {
namespace {

// Name of the dynamic property on the application that records that the setup has been done.
constexpr const char* kMarker = "strizhRussian";

// The texts that Qt's Russian translation leaves in English.
class MissingTexts final : public QTranslator {
  public:
    using QTranslator::QTranslator;

    // No translation file is loaded here, so the base class would report the translator empty, and
    // installTranslator returns false for an empty one.
    [[nodiscard]] bool isEmpty() const override { return false; }
    [[nodiscard]] QString translate(const char* context, const char* sourceText, const char* disambiguation,
                                    int n) const override {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        // A box's OK button: "OK" in most themes, "&OK" in the GNOME and Xfce ones.
        if (qstrcmp(context, "QPlatformTheme") == 0 && qstrcmp(sourceText, "OK") == 0) {
            // These letters are Cyrillic, unlike the Latin ones compared above.
            return QStringLiteral("ОК");
        }
        if (qstrcmp(context, "QGnomeTheme") == 0 && qstrcmp(sourceText, "&OK") == 0) {
            return QStringLiteral("&ОК");
        }
        // The file list's type column.
        if (qstrcmp(context, "QAbstractFileIconProvider") == 0) {
            static const std::map<std::string_view, QString> types{
                {"Drive", QStringLiteral("Диск")},          {"Folder", QStringLiteral("Папка")},
                {"File", QStringLiteral("Файл")},           {"%1 File", QStringLiteral("Файл %1")},
                {"Unknown", QStringLiteral("Неизвестный")},
            };
            const auto type = types.find(sourceText);
            // An unlisted text gives a null string, so the next translator is asked.
            return type != types.end() ? type->second : QString();
        }
        return {};
    }
};

} // namespace

void SpeakRussian(QCoreApplication& application) {
    // A second call must not install the translators again.
    if (application.property(kMarker).toBool()) {
        return;
    }
    application.setProperty(kMarker, true);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The application owns both translators, so one whose file fails to load stays uninstalled
    // until the application deletes it.
    auto* toolkit = new QTranslator(&application);
    if (toolkit->load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(toolkit);
    }
    // Installed last, so asked first.
    QCoreApplication::installTranslator(new MissingTexts(&application));
}

} // namespace strizh::app
