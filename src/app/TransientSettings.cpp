/*
 * Both per-user formats are redirected; QSettings objects that already exist keep their old paths.
 */
#include "app/TransientSettings.h"

#include <QSettings>

namespace strizh::app {

TransientSettings::TransientSettings() {
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, folder_.path());
    }
}

} // namespace strizh::app
