// SPDX-License-Identifier: MIT
// Times a program from exec until its window is mapped, by asking the X server every
// millisecond for a viewable top-level window whose _NET_WM_PID is the program's. Root's
// MapNotify events are read in the same loop, so a window that maps and goes away between two
// polls is still seen.
//
//   harmodex_mapwait [--term | --term-after S] [--timeout S] -- COMMAND [ARGS...]
//       prints: map_ms=<exec to mapped> hwm_kb=<VmHWM when mapped> maxrss_kb=<peak RSS until
//       exit> status=<exit code or signal>; with --term the program gets SIGTERM once mapped,
//       with --term-after S that many seconds later.
//   harmodex_mapwait [--timeout S] --pid PID
//       waits for the window of a running process and prints its id, for xdotool.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <xcb/xcb.h>

namespace {
using Clock = std::chrono::steady_clock;

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

class TWindowFinder {
public:
    explicit TWindowFinder(xcb_connection_t* connection) : Connection(connection) {
        Root = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data->root;
        const char name[] = "_NET_WM_PID";
        Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            Connection, xcb_intern_atom(Connection, 0, sizeof name - 1, name), nullptr));
        PidAtom = atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(Connection, Root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(Connection);
    }

    int Fd() const { return xcb_get_file_descriptor(Connection); }

    // The window of the process, once mapped.
    std::optional<xcb_window_t> Poll(pid_t pid) {
        while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(Connection)}) {
            if ((event->response_type & 0x7F) != XCB_MAP_NOTIFY)
                continue;
            const auto window = reinterpret_cast<xcb_map_notify_event_t*>(event.get())->window;
            if (PidOf(window) == pid)
                return window;
        }
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Root), nullptr));
        if (!tree)
            return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        std::vector<xcb_window_t> ours;
        for (int i = 0; i < count; ++i) {
            if (PidOf(children[i]) != pid)
                continue;
            ours.push_back(children[i]);
            cookies.push_back(xcb_get_window_attributes(Connection, children[i]));
        }
        std::optional<xcb_window_t> found;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(Connection, cookies[i], nullptr));
            if (!found && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                found = ours[i];
        }
        return found;
    }

private:
    // A window's pid is kept once known; until its client sets the property it is asked again.
    pid_t PidOf(xcb_window_t window) {
        if (const auto known = Pids.find(window); known != Pids.end())
            return known->second;
        Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            Connection, xcb_get_property(Connection, 0, window, PidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr));
        if (!property || property->format != 32 ||
            xcb_get_property_value_length(property.get()) < 4)
            return 0;
        std::uint32_t value = 0;
        std::memcpy(&value, xcb_get_property_value(property.get()), sizeof value);
        const auto pid = static_cast<pid_t>(value);
        Pids.emplace(window, pid);
        return pid;
    }

    xcb_connection_t* Connection;
    xcb_window_t Root;
    xcb_atom_t PidAtom;
    std::unordered_map<xcb_window_t, pid_t> Pids;
};

// The process's peak resident set so far, in kB, or -1 once it is gone.
long PeakRss(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

int Usage() {
    std::fprintf(stderr,
                 "usage: harmodex_mapwait [--term | --term-after S] [--timeout S] -- COMMAND...\n"
                 "       harmodex_mapwait [--timeout S] --pid PID\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    bool term = false;
    double termAfter = 0;
    double timeout = 30;
    pid_t watched = 0;
    int command = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--term")
            term = true;
        else if (arg == "--term-after" && i + 1 < argc) {
            term = true;
            termAfter = std::atof(argv[++i]);
        } else if (arg == "--timeout" && i + 1 < argc)
            timeout = std::atof(argv[++i]);
        else if (arg == "--pid" && i + 1 < argc)
            watched = static_cast<pid_t>(std::atol(argv[++i]));
        else if (arg == "--" && i + 1 < argc) {
            command = i + 1;
            break;
        } else
            return Usage();
    }
    if ((command < 0) == (watched == 0))
        return Usage();

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "harmodex_mapwait: cannot open the X display\n");
        return 1;
    }
    TWindowFinder finder(connection);

    const Clock::time_point start = Clock::now();
    pid_t pid = watched;
    if (command >= 0) {
        pid = fork();
        if (pid == 0) {
            execvp(argv[command], argv + command);
            std::fprintf(stderr, "harmodex_mapwait: %s: %s\n", argv[command], std::strerror(errno));
            _exit(127);
        }
        if (pid < 0) {
            std::perror("harmodex_mapwait: fork");
            return 1;
        }
    }

    std::optional<xcb_window_t> window;
    long hwm = -1;
    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    // An ended child is left unreaped until the last events are read and its usage is taken.
    auto ended = [&] {
        if (command < 0)
            return kill(pid, 0) != 0;
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
               info.si_pid != 0;
    };
    while (Clock::now() < deadline) {
        const bool gone = ended();
        window = finder.Poll(pid);
        if (window) {
            hwm = PeakRss(pid);
            break;
        }
        if (gone)
            break;
        pollfd fd{finder.Fd(), POLLIN, 0};
        poll(&fd, 1, 1);
    }
    const Clock::time_point mapped = Clock::now();

    if (command < 0) {
        xcb_disconnect(connection);
        if (!window) {
            std::fprintf(stderr, "harmodex_mapwait: no window of process %d\n", pid);
            return 1;
        }
        std::printf("%u\n", *window);
        return 0;
    }

    if (window && term && termAfter > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(termAfter));
    if (!window || term)
        kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    xcb_disconnect(connection);

    const std::string how = WIFEXITED(status)     ? "exit:" + std::to_string(WEXITSTATUS(status))
                            : WIFSIGNALED(status) ? "signal:" + std::to_string(WTERMSIG(status))
                                                  : "unknown";
    if (!window) {
        std::fprintf(stderr, "harmodex_mapwait: no window appeared (%s)\n", how.c_str());
        return 1;
    }
    std::printf("map_ms=%.2f hwm_kb=%ld maxrss_kb=%ld status=%s\n", Milliseconds(mapped - start),
                hwm, usage.ru_maxrss, how.c_str());
    return 0;
}
