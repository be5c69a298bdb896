#pragma once

class QCoreApplication;

namespace strizh::app {

// Makes the toolkit's own texts Russian whatever the system locale: the file dialogs, the
// message-box buttons, sizes and dates. Loads Qt's Russian translation and supplies the few
// texts it lacks. Safe to call again; the translators live as long as the application.
void SpeakRussian(QCoreApplication& application);

} // namespace strizh::app
