// Starts a program on the X display and reports, as one JSON line, the time from
// its start to the first moment a screen pixel shows the page's background
// colour (or, when none comes within two minutes, why not); then, once the whole
// process tree has gone idle (the page loaded and settled), the proportional set
// size (PSS: shared pages split among the processes that map them) of the tree
// and of its parts, read from smaps_rollup; with --idle-ms, the CPU time the tree
// then uses over that window (opened, with --idle-from-ms, no earlier than that
// long after the start), in all and by kind of process (UI, web, network, other). Each --then
// command (run through the shell, with ORVEXIA_PROBE_PID set to the program's pid: a click on the
// window, say) is followed, once the tree has settled again, by one more window of the same length;
// with --mark X,Y (a point of the program's window), that point's colour must differ before and
// after each command, or the command is reported as having changed nothing. Ends the program after.
//
// The tree's CPU time counts every process that is or was part of it: the live
// ones' own time and the time of the children they have reaped (cutime and
// cstime), so that a child which ends inside a window is counted too.
//
// usage: paint-probe [--idle-ms N [--idle-from-ms M] [--then CMD]... [--mark X,Y]]
//                    X Y RRGGBB -- program args...
#include <X11/Xatom.h>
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
        if (line.rfind("Pss:", 0) == 0)
            return std::atol(line.c_str() + 4);
    }
    return 0;
}

// The children of every thread of `pid` (a child belongs to the thread that
// started it).
static std::vector<pid_t> children(pid_t pid) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "children");
        for (pid_t c; in >> c;)
            out.push_back(c);
    }
    return out;
}

// `pid` and all its descendants.
static std::vector<pid_t> tree(pid_t pid) {
    std::vector<pid_t> all{pid};
    for (std::size_t i = 0; i < all.size(); ++i) {
        for (pid_t c : children(all[i]))
            all.push_back(c);
    }
    return all;
}

static std::string comm(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// User and system CPU time of one process and of the children it has reaped,
// in clock ticks.
static long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    long sum = 0;
    // Fields after the name start at the state (field 3); utime, stime, cutime
    // and cstime are 14 to 17.
    for (int i = 3; i <= 17 && fields >> field; ++i) {
        if (i >= 14)
            sum += std::atol(field.c_str());
    }
    return sum;
}

static long tree_cpu_ticks(pid_t pid) {
    long sum = 0;
    for (pid_t p : tree(pid))
        sum += cpu_ticks(p);
    return sum;
}

// The kinds of process a web-view program's tree holds, by the name the web
// engine gives its helpers; the program itself is the UI process.
enum Kind { ui_kind, web_kind, network_kind, other_kind, kind_count };

static Kind kind_of(pid_t root, pid_t pid) {
    if (pid == root)
        return ui_kind;
    const std::string name = comm(pid);
    if (name.rfind("WebKitWebProces", 0) == 0)
        return web_kind;
    if (name.rfind("WebKitNetworkPr", 0) == 0)
        return network_kind;
    return other_kind;
}

struct KindTicks {
    long ticks[kind_count] = {};
};

// The tree's CPU ticks by kind; a process that ends is counted, from then on,
// in the kind of the one that reaped it.
static KindTicks tree_cpu_by_kind(pid_t pid) {
    KindTicks sums;
    for (pid_t p : tree(pid))
        sums.ticks[kind_of(pid, p)] += cpu_ticks(p);
    return sums;
}

// Waits until the tree has used no clock tick over half a second, for at most
// `limit_ms`.
static void wait_quiet(pid_t pid, double limit_ms) {
    const double deadline = now_ms() + limit_ms;
    long last = tree_cpu_ticks(pid);
    int quiet_steps = 0;
    while (now_ms() < deadline && quiet_steps < 5) {
        usleep(100 * 1000);
        const long ticks = tree_cpu_ticks(pid);
        quiet_steps = ticks - last <= 0 ? quiet_steps + 1 : 0;
        if (ticks - last > 0)
            last = ticks;
    }
}

// The top-level window of `pid` (its _NET_WM_PID), or none.
static Window window_of(Display* display, Window root, pid_t pid) {
    const Atom wm_pid = XInternAtom(display, "_NET_WM_PID", True);
    if (wm_pid == None)
        return None;
    Window parent = None, found = None, *kids = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &kids, &count))
        return None;
    for (unsigned int i = 0; i < count && found == None; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, kids[i], &attributes) ||
            attributes.map_state != IsViewable)
            continue;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, kids[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr) {
            if (format == 32 && items == 1 &&
                static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
                found = kids[i];
            XFree(data);
        }
    }
    if (kids != nullptr)
        XFree(kids);
    return found;
}

// The colour at a point of `window`, or none when it cannot be read.
static long pixel_in(Display* display, Window root, Window window, int x, int y) {
    int rx = 0, ry = 0;
    Window child = None;
    if (window == None || !XTranslateCoordinates(display, window, root, x, y, &rx, &ry, &child))
        return -1;
    XImage* image = XGetImage(display, root, rx, ry, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return -1;
    const long p = static_cast<long>(XGetPixel(image, 0, 0) & 0xffffff);
    XDestroyImage(image);
    return p;
}

int main(int argc, char** argv) {
    long idle_window_ms = 0;
    long idle_from_ms = 0;
    std::vector<std::string> steps;
    int mark_x = -1, mark_y = -1;
    for (std::string opt; argc > 2 && (opt = argv[1]).rfind("--", 0) == 0 && opt != "--";
         argv += 2, argc -= 2) {
        if (opt == "--idle-ms") {
            idle_window_ms = std::atol(argv[2]);
        } else if (opt == "--idle-from-ms") {
            idle_from_ms = std::atol(argv[2]);
        } else if (opt == "--then") {
            steps.emplace_back(argv[2]);
        } else if (opt == "--mark" && std::sscanf(argv[2], "%d,%d", &mark_x, &mark_y) == 2) {
        } else {
            argc = 0;
            break;
        }
    }
    if (argc < 6 || std::string(argv[4]) != "--") {
        std::fprintf(stderr,
                     "usage: paint-probe [--idle-ms N [--idle-from-ms M] [--then CMD]... [--mark "
                     "X,Y]] X Y RRGGBB -- "
                     "program args...\n");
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
            const int dr =
                static_cast<int>((p >> 16) & 0xff) - static_cast<int>((want >> 16) & 0xff);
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
        std::printf(
            "{\"firstPaintMs\":null,\"failure\":\"%s after %.0f ms; pixel at %d,%d was %06lx\"}\n",
            exited ? "program exited before its first paint" : "no first paint", now_ms() - start,
            x, y, seen);
        if (!exited) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        XCloseDisplay(display);
        return 0;
    }
    // Idle: the tree used no clock tick over the last half second (at most 20 s
    // after the paint).
    const long tick_ms = 1000 / sysconf(_SC_CLK_TCK);
    wait_quiet(pid, 20000);
    const double idle_after = now_ms() - start;
    long web = 0, network = 0, ui = pss_kb(pid), other = 0;
    const std::vector<pid_t> processes = tree(pid);
    for (std::size_t i = 1; i < processes.size(); ++i) {
        const pid_t c = processes[i];
        const long kb = pss_kb(c);
        switch (kind_of(pid, c)) {
            case web_kind:
                web += kb;
                break;
            case network_kind:
                network += kb;
                break;
            default:
                other += kb;
        }
    }
    std::string idle_cpu = "[";
    std::string idle_by_kind = "[";
    std::string step_failure = "null";
    if (idle_window_ms > 0) {
        const auto window = [&] {
            const KindTicks before = tree_cpu_by_kind(pid);
            usleep(static_cast<useconds_t>(idle_window_ms) * 1000);
            const KindTicks after = tree_cpu_by_kind(pid);
            long used[kind_count];
            long total = 0;
            for (int k = 0; k < kind_count; ++k) {
                used[k] = (after.ticks[k] - before.ticks[k]) * tick_ms;
                total += used[k];
            }
            idle_cpu += (idle_cpu.size() > 1 ? "," : "") + std::to_string(total);
            char kinds[160];
            std::snprintf(kinds, sizeof kinds,
                          "{\"ui\":%ld,\"web\":%ld,\"network\":%ld,\"other\":%ld}", used[ui_kind],
                          used[web_kind], used[network_kind], used[other_kind]);
            idle_by_kind += (idle_by_kind.size() > 1 ? "," : "") + std::string(kinds);
        };
        // The first window opens no earlier than M ms after the start, past the
        // one-off work of a start-up.
        const double wait_ms = idle_from_ms - (now_ms() - start);
        if (wait_ms > 0)
            usleep(static_cast<useconds_t>(wait_ms * 1000));
        window();
        setenv("ORVEXIA_PROBE_PID", std::to_string(pid).c_str(), 1);
        for (const std::string& step : steps) {
            const Window shown = window_of(display, root, pid);
            const long before = mark_x >= 0 ? pixel_in(display, root, shown, mark_x, mark_y) : -1;
            const int rc = std::system(step.c_str());
            // What the step started (a page, its entry and its marks) plays
            // out before the next window opens.
            usleep(10 * 1000 * 1000);
            wait_quiet(pid, 20000);
            const long after = mark_x >= 0 ? pixel_in(display, root, shown, mark_x, mark_y) : -1;
            if (rc != 0 || (mark_x >= 0 && (before < 0 || after == before))) {
                char text[160];
                std::snprintf(
                    text, sizeof text,
                    "\"step exited with %d; the window's point %d,%d was %06lx and then %06lx\"",
                    rc, mark_x, mark_y, static_cast<unsigned long>(before),
                    static_cast<unsigned long>(after));
                step_failure = text;
                break;
            }
            window();
        }
    }
    idle_cpu += "]";
    idle_by_kind += "]";
    std::printf(
        "{\"firstPaintMs\":%.1f,\"idleAfterMs\":%.1f,\"processes\":%zu,\"treePssMb\":%.1f,"
        "\"uiPssMb\":%.1f,\"webPssMb\":%.1f,\"networkPssMb\":%.1f,\"otherPssMb\":%.1f,"
        "\"idleCpuMs\":%s,\"idleCpuByKindMs\":%s,\"stepFailure\":%s}\n",
        painted, idle_after, processes.size(), (ui + web + network + other) / 1024.0, ui / 1024.0,
        web / 1024.0, network / 1024.0, other / 1024.0, idle_cpu.c_str(), idle_by_kind.c_str(),
        step_failure.c_str());
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    return 0;
}
