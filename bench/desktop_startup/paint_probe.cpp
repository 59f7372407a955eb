// Starts a program on the X display and reports, as one JSON line, the time from
// its start to the first moment a screen pixel shows the page's background
// colour, then the resident memory of the program and of each child process
// (the web and network processes) one second later. Ends the program after.
//
// usage: paint-probe X Y RRGGBB -- program args...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

static double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static long rss_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
}

static std::vector<pid_t> children(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    std::vector<pid_t> out;
    for (pid_t c; in >> c;) out.push_back(c);
    return out;
}

static std::string comm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

int main(int argc, char** argv) {
    if (argc < 6 || std::string(argv[4]) != "--") {
        std::fprintf(stderr, "usage: paint-probe X Y RRGGBB -- program args...\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const unsigned long want = std::strtoul(argv[3], nullptr, 16);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "paint-probe: no display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);

    const double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[5], argv + 5);
        _exit(127);
    }
    double painted = -1;
    while (now_ms() - start < 30000) {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image != nullptr) {
            const unsigned long p = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            const int dr = static_cast<int>((p >> 16) & 0xff) - static_cast<int>((want >> 16) & 0xff);
            const int dg = static_cast<int>((p >> 8) & 0xff) - static_cast<int>((want >> 8) & 0xff);
            const int db = static_cast<int>(p & 0xff) - static_cast<int>(want & 0xff);
            if (std::abs(dr) <= 3 && std::abs(dg) <= 3 && std::abs(db) <= 3) {
                painted = now_ms() - start;
                break;
            }
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        usleep(2000);
    }
    usleep(1000 * 1000);
    long web = 0, network = 0, other = 0;
    for (pid_t c : children(pid)) {
        const std::string name = comm(c);
        long kb = rss_kb(c);
        if (name.rfind("WebKitWebProces", 0) == 0) {
            web += kb;
        } else if (name.rfind("WebKitNetworkPr", 0) == 0) {
            network += kb;
        } else {
            other += kb;
        }
    }
    std::printf("{\"firstPaintMs\":%.1f,\"uiRssMb\":%.1f,\"webRssMb\":%.1f,\"networkRssMb\":%.1f}\n", painted,
                rss_kb(pid) / 1024.0, web / 1024.0, network / 1024.0);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    return painted < 0 ? 1 : 0;
}
