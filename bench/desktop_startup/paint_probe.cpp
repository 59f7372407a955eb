// Starts a program on the X display and reports, as one JSON line, the time from
// its start to the first moment a screen pixel shows the page's background
// colour (or, when none comes within two minutes, why not); then, once the whole
// process tree has gone idle (the page loaded and settled), the proportional set
// size (PSS: shared pages split among the processes that map them) of the tree
// and of its parts, read from smaps_rollup; with --idle-ms, the CPU time the tree
// then uses over that window (opened, with --idle-from-ms, no earlier than that
// long after the start). Ends the program after.
//
// usage: paint-probe [--idle-ms N [--idle-from-ms M]] X Y RRGGBB -- program args...
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

static double now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

static long pss_kb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
    }
    return 0;
}

// The children of every thread of `pid` (a child belongs to the thread that
// started it).
static std::vector<pid_t> children(pid_t pid) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (pid_t c; in >> c;) out.push_back(c);
    }
    return out;
}

// `pid` and all its descendants.
static std::vector<pid_t> tree(pid_t pid) {
    std::vector<pid_t> all{pid};
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (pid_t c : children(all[i])) all.push_back(c);
    }
    return all;
}

static std::string comm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// User and system CPU time of one process, in clock ticks.
static long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields after the name start at the state (field 3); utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

static long tree_cpu_ticks(pid_t pid) {
    long sum = 0;
    for (pid_t p : tree(pid)) sum += cpu_ticks(p);
    return sum;
}

int main(int argc, char** argv) {
    long idle_window_ms = 0;
    long idle_from_ms = 0;
    while (argc > 2 && (std::string(argv[1]) == "--idle-ms" || std::string(argv[1]) == "--idle-from-ms")) {
        (std::string(argv[1]) == "--idle-ms" ? idle_window_ms : idle_from_ms) = std::atol(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 6 || std::string(argv[4]) != "--") {
        std::fprintf(stderr, "usage: paint-probe [--idle-ms N [--idle-from-ms M]] X Y RRGGBB -- program args...\n");
        return 2;
    }
    const double paint_limit_ms = 120000;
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
    unsigned long seen = 0xffffffff;
    bool exited = false;
    // Generous: on a loaded machine a WebKit start takes tens of seconds, and a
    // round that gives up early would leave no figure.
    while (now_ms() - start < paint_limit_ms) {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image != nullptr) {
            const unsigned long p = XGetPixel(image, 0, 0);
            XDestroyImage(image);
            seen = p & 0xffffff;
            const int dr = static_cast<int>((p >> 16) & 0xff) - static_cast<int>((want >> 16) & 0xff);
            const int dg = static_cast<int>((p >> 8) & 0xff) - static_cast<int>((want >> 8) & 0xff);
            const int db = static_cast<int>(p & 0xff) - static_cast<int>(want & 0xff);
            if (std::abs(dr) <= 3 && std::abs(dg) <= 3 && std::abs(db) <= 3) {
                painted = now_ms() - start;
                break;
            }
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            exited = true;
            break;
        }
        usleep(2000);
    }
    if (painted < 0) {
        // No figure for this round; the caller counts it and goes on.
        std::printf("{\"firstPaintMs\":null,\"failure\":\"%s after %.0f ms; pixel at %d,%d was %06lx\"}\n",
                    exited ? "program exited before its first paint" : "no first paint", now_ms() - start, x,
                    y, seen);
        if (!exited) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        XCloseDisplay(display);
        return 0;
    }
    // Idle: the tree used at most one clock tick over the last half second (at
    // most 20 s after the paint).
    const long tick_ms = 1000 / sysconf(_SC_CLK_TCK);
    const double idle_deadline = now_ms() + 20000;
    long last = tree_cpu_ticks(pid);
    int quiet_steps = 0;
    while (now_ms() < idle_deadline && quiet_steps < 5) {
        usleep(100 * 1000);
        const long ticks = tree_cpu_ticks(pid);
        quiet_steps = ticks - last <= 0 ? quiet_steps + 1 : 0;
        if (ticks - last > 0) last = ticks;
    }
    const double idle_after = now_ms() - start;
    long web = 0, network = 0, ui = pss_kb(pid), other = 0;
    const std::vector<pid_t> processes = tree(pid);
    for (std::size_t i = 1; i < processes.size(); ++i) {
        const pid_t c = processes[i];
        const std::string name = comm(c);
        const long kb = pss_kb(c);
        if (name.rfind("WebKitWebProces", 0) == 0) {
            web += kb;
        } else if (name.rfind("WebKitNetworkPr", 0) == 0) {
            network += kb;
        } else {
            other += kb;
        }
    }
    std::string idle_cpu = "null";
    if (idle_window_ms > 0) {
        // The window opens no earlier than M ms after the start, past the
        // one-off work of a start-up.
        const double wait_ms = idle_from_ms - (now_ms() - start);
        if (wait_ms > 0) usleep(static_cast<useconds_t>(wait_ms * 1000));
        const long before = tree_cpu_ticks(pid);
        usleep(static_cast<useconds_t>(idle_window_ms) * 1000);
        idle_cpu = std::to_string((tree_cpu_ticks(pid) - before) * tick_ms);
    }
    std::printf(
        "{\"firstPaintMs\":%.1f,\"idleAfterMs\":%.1f,\"processes\":%zu,\"treePssMb\":%.1f,"
        "\"uiPssMb\":%.1f,\"webPssMb\":%.1f,\"networkPssMb\":%.1f,\"otherPssMb\":%.1f,"
        "\"idleCpuMs\":%s}\n",
        painted, idle_after, processes.size(), (ui + web + network + other) / 1024.0, ui / 1024.0,
        web / 1024.0, network / 1024.0, other / 1024.0, idle_cpu.c_str());
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    return 0;
}
