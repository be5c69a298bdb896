#include "app/ToolkitStart.h"

#include "app/DisplayCheck.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace strizh::app {
namespace {

struct HeldMessage {
    QtMsgType type;
    std::string file;
    int line;
    std::string function;
    std::string category;
    QString text;
};

// A message handler is a plain function: what it needs lives here while the toolkit starts, on the
// one thread that starts it.
struct StartWatch {
    std::string noDisplayLine;
    std::vector<HeldMessage> held;
    QtMessageHandler previous = nullptr;
};
StartWatch* gWatch = nullptr;

void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // The toolkit found no platform to start on: with a display server needed and named, that
        // display is not there. The lines held so far are the toolkit's English account of it.
        std::fputs(gWatch->noDisplayLine.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    const auto copy = [](const char* text) { return text == nullptr ? std::string() : std::string(text); };
    gWatch->held.push_back(
        {type, copy(context.file), context.line, copy(context.function), copy(context.category), text});
}

} // namespace

std::unique_ptr<QApplication> StartToolkit(int& argc, char** argv, std::string_view program,
                                           const CommandLineRequest& request) {
    if (!NeedsDisplayServer(request.toolkitPlatform)) {
        return std::make_unique<QApplication>(argc, argv);
    }
    StartWatch watch;
    watch.noDisplayLine = NoDisplayLine(program, NamedDisplays(request.toolkitDisplay));
    gWatch = &watch;
    watch.previous = qInstallMessageHandler(HoldMessage);
    auto application = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(watch.previous);
    gWatch = nullptr;
    for (const HeldMessage& message : watch.held) {
        const QMessageLogContext context(message.file.empty() ? nullptr : message.file.c_str(), message.line,
                                         message.function.empty() ? nullptr : message.function.c_str(),
                                         message.category.empty() ? nullptr : message.category.c_str());
        qt_message_output(message.type, context, message.text);
    }
    return application;
}

} // namespace strizh::app
