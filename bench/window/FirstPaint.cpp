// Times a program from its start to its first painted window under X, from the outside: it
// samples the screen where a window will appear, starts the program, waits for its first top
// window to be mapped and then for the middle pixel of that window to change from what the
// screen showed there before. Prints the milliseconds and ends the program.
//
// Usage: strizh_first_paint PROGRAM [ARGUMENTS...]   (inside an X session, such as xvfb-run)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

unsigned long PixelAt(Display* display, Window window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return ~0UL;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }

    Window window = 0;
    unsigned long before = 0;
    int middleX = 0;
    int middleY = 0;
    const auto deadline = started + std::chrono::seconds(20);
    while (window == 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        if (XPending(display) == 0 && poll(&connection, 1, 100) <= 0) {
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify) {
            continue;
        }
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, event.xmap.window, &attributes) == 0 || attributes.width < 50 ||
            attributes.height < 50) {
            continue;
        }
        window = event.xmap.window;
        middleX = attributes.width / 2;
        middleY = attributes.height / 2;
        // What the screen shows there without the window: the root at the same place.
        Window unused;
        int rootX = 0;
        int rootY = 0;
        XTranslateCoordinates(display, window, root, middleX, middleY, &rootX, &rootY, &unused);
        before = PixelAt(display, root, rootX, rootY);
    }
    double milliseconds = -1;
    while (window != 0 && std::chrono::steady_clock::now() < deadline) {
        const unsigned long now = PixelAt(display, window, middleX, middleY);
        if (now != before && now != ~0UL) {
            milliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (milliseconds < 0) {
        std::fprintf(stderr, "no painted window\n");
        return 1;
    }
    std::printf("%.1f\n", milliseconds);
    return 0;
}
