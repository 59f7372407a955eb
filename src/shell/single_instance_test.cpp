#include "shell/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include "core/json.h"
#include "platform/test_support.h"
#include "testing/cost_ratio.h"
#include "testing/temp_dir.h"

namespace orvexia::shell {
namespace {

using orvexia::testing::mode_of;

TEST(SingleInstance, SecondClaimHandsItsLaunchToTheFirst) {
    orvexia::testing::TempDir tmp;
    const auto dir = tmp / "instance";
    std::promise<SecondLaunch> received;
    auto first = claim_single_instance(dir, {{"agent"}, "/"},
                                       [&](SecondLaunch l) { received.set_value(std::move(l)); });
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first->server);

    // A real second process, as a second launch of the program would be.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto second =
            claim_single_instance(dir, {{"agent", "--boot-safe", "tab\there"}, "/work dir"}, {});
        _exit(second && !second->server ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto future = received.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    SecondLaunch launch = future.get();
    EXPECT_EQ(launch.args, (std::vector<std::string>{"agent", "--boot-safe", "tab\there"}));
    EXPECT_EQ(launch.cwd, "/work dir");
}

// A second launch as its own process, ended if it runs for longer than `limit`:
// true when it handed its launch over.
bool second_launch_hands_over(const std::filesystem::path& dir, std::chrono::seconds limit) {
    pid_t child = fork();
    if (child == 0) {
        auto second = claim_single_instance(dir, {{"agent", "--second"}, "/"}, {});
        _exit(second && !second->server ? 0 : 1);
    }
    const auto give_up = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A socket's path is bounded (108 bytes here), a home folder is not: a long data
// folder without a runtime folder, or a long runtime folder, still makes a
// running instance that a second launch reaches.
TEST(SingleInstance, ALaunchIsHandedOverWhateverTheLengthOfTheFoldersPath) {
    orvexia::testing::TempDir tmp;
    const std::string long_name(120, 'n');
    using Vars = std::map<std::string, std::string>;
    const struct {
        std::string name;
        Vars env;
        std::filesystem::path data;
    } cases[] = {
        {"a long local application-data folder, no runtime folder",
         {},
         tmp / ("lad-" + long_name) / "com.velmora.agent"},
        {"a long runtime folder",
         {{"XDG_RUNTIME_DIR", (tmp / ("run-" + long_name)).string()}},
         tmp / "lad" / "com.velmora.agent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (auto runtime = c.env.find("XDG_RUNTIME_DIR"); runtime != c.env.end()) {
            std::filesystem::create_directory(runtime->second);
            std::filesystem::permissions(runtime->second, std::filesystem::perms::owner_all);
        }
        const auto dir = default_single_instance_dir(MapEnv(c.env), c.data);
        ASSERT_GT((dir / "instance.sock").native().size(), sizeof(sockaddr_un{}.sun_path));

        std::promise<SecondLaunch> received;
        auto first = claim_single_instance(
            dir, {{"agent"}, "/"}, [&](SecondLaunch l) { received.set_value(std::move(l)); });
        EXPECT_TRUE(first) << first.error();
        if (!first)
            continue;
        ASSERT_TRUE(first->server);
        EXPECT_TRUE(second_launch_hands_over(dir, std::chrono::seconds(30)));
        auto future = received.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(future.get().args, (std::vector<std::string>{"agent", "--second"}));
    }
}

// A running instance in a folder of its own, keeping every launch handed over
// to it.
struct RecordingInstance {
    RecordingInstance()
        : claim(claim_single_instance(dir, {{"agent"}, "/"}, [this](SecondLaunch l) {
              std::lock_guard lock(mutex);
              launches.push_back(std::move(l));
          })) {}
    std::vector<SecondLaunch> received() {
        std::lock_guard lock(mutex);
        return launches;
    }

    orvexia::testing::TempDir tmp;
    const std::filesystem::path dir = tmp / "instance";
    std::mutex mutex;
    std::vector<SecondLaunch> launches;
    // Last, so that its listener ends before what it writes to.
    std::expected<SingleInstanceClaim, std::string> claim;
};

// Connections to the running instance that say nothing, as any process of the
// user can open them.
std::vector<int> connect_idle(const std::filesystem::path& dir, std::size_t count) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, (dir / "instance.sock").c_str());
    std::vector<int> idle;
    for (std::size_t i = 0; i < count; ++i) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            idle.push_back(fd);
        else
            close(fd);
    }
    return idle;
}

// Idle connections neither delay a real launch nor stay open.
TEST(SingleInstance, IdleConnectionsDoNotHoldBackARealHandOver) {
    RecordingInstance first;
    ASSERT_TRUE(first.claim && first.claim->server);
    const auto& dir = first.dir;

    // Shown by a ratio: a launch behind 40 idle connections costs about what one
    // behind none does. Read one after another, each idle connection would hold
    // the launch back for its second.
    std::size_t handed_over = 0, runs = 0;
    const double ratio = orvexia::testing::cost_ratio(
        [&](std::size_t count) {
            const auto idle = connect_idle(dir, count);
            EXPECT_EQ(idle.size(), count);
            handed_over += second_launch_hands_over(dir, std::chrono::seconds(30));
            ++runs;
            for (int fd : idle)
                close(fd);
        },
        0, 40);
    EXPECT_EQ(handed_over, runs);
    EXPECT_LT(ratio, 20.0);
    for (int i = 0; i < 1000 && first.received().size() < runs; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto launches = first.received();
    ASSERT_EQ(launches.size(), runs);
    for (const SecondLaunch& launch : launches)
        EXPECT_EQ(launch.args, (std::vector<std::string>{"agent", "--second"}));

    // Each idle connection is closed by the running instance after its second;
    // the wait for it only catches one that stays open.
    const auto idle = connect_idle(dir, 40);
    ASSERT_GE(idle.size(), 5u);
    for (int fd : idle) {
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 30'000), 1);
        char c;
        EXPECT_EQ(recv(fd, &c, 1, 0), 0);
        close(fd);
    }
}

// Writes one line to the running instance as any process of the user could, and
// reads what comes back before the instance closes the connection.
std::string answer_to_line(const std::filesystem::path& dir, const std::string& line) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, (dir / "instance.sock").c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return "no connection";
    }
    const std::string text = line + "\n";
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    std::string reply;
    char buf[16];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 5000) == 1) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        reply.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    return reply;
}

// The line is read as the other JSON from outside: nesting past the bound, or a
// NUL byte that would end the parser's input early, is no hand-over.
TEST(SingleInstance, ALineIsReadWithinTheNestingBoundAndWholly) {
    RecordingInstance first;
    ASSERT_TRUE(first.claim && first.claim->server);
    const auto& dir = first.dir;

    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    const std::string launch = R"({"args":["agent","--x"],"cwd":"/w")";
    EXPECT_EQ(answer_to_line(dir, launch + "}"), "ok\n");
    EXPECT_EQ(answer_to_line(dir, launch + R"(,"more":)" + nested(k_max_json_depth - 1) + "}"),
              "ok\n");
    EXPECT_EQ(answer_to_line(dir, launch + R"(,"more":)" + nested(k_max_json_depth) + "}"), "");
    EXPECT_EQ(answer_to_line(dir, launch + "}" + std::string(1, '\0') + "junk"), "");
    const auto launches = first.received();
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[0].args, (std::vector<std::string>{"agent", "--x"}));
}

TEST(SingleInstance, TheLockDiesWithItsHolderSoTheNextStartRuns) {
    orvexia::testing::TempDir tmp;
    const auto dir = tmp / "instance";
    {
        auto first = claim_single_instance(dir, {}, {});
        ASSERT_TRUE(first && first->server);
    }
    // A socket file left behind by a crashed instance does not block either.
    pid_t child = fork();
    if (child == 0) {
        auto crashed = claim_single_instance(dir, {}, {});
        _exit(crashed && crashed->server ? 0 : 1);  // dies holding the lock, socket left
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "instance.sock"));

    auto next = claim_single_instance(dir, {}, {});
    ASSERT_TRUE(next) << next.error();
    EXPECT_TRUE(next->server);
}

// An elevated copy started by the running instance, which ends right after: the
// copy must take over once the lock is free, not hand its launch to the
// instance on its way out (and end with it). The claims run on threads: a forked
// child would share the holder's lock.
TEST(SingleInstance, AWaitingClaimTakesOverWhenTheHolderEndsWithinTheWait) {
    orvexia::testing::TempDir tmp;
    const auto dir = tmp / "instance";
    std::atomic<int> handed_over{0};
    auto first = claim_single_instance(dir, {}, [&](SecondLaunch) { ++handed_over; });
    ASSERT_TRUE(first && first->server);

    std::unique_ptr<SingleInstanceServer> taken;
    std::string error;
    std::thread copy([&] {
        auto claim = claim_single_instance(dir, {{"agent", "--elevated-relay"}, "/"}, {},
                                           std::chrono::seconds(5));
        if (claim)
            taken = std::move(claim->server);
        else
            error = claim.error();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    first->server.reset();  // the relaying instance ends
    copy.join();
    EXPECT_EQ(error, "");
    EXPECT_TRUE(taken);
    EXPECT_EQ(handed_over.load(), 0);
}

TEST(SingleInstance, AfterTheWaitTheLaunchIsHandedOverToAHolderThatStays) {
    orvexia::testing::TempDir tmp;
    const auto dir = tmp / "instance";
    std::atomic<int> handed_over{0};
    auto first = claim_single_instance(dir, {}, [&](SecondLaunch) { ++handed_over; });
    ASSERT_TRUE(first && first->server);

    const auto started = std::chrono::steady_clock::now();
    auto claimed = claim_single_instance(dir, {{"agent"}, "/"}, {}, std::chrono::milliseconds(500));
    ASSERT_TRUE(claimed) << claimed.error();
    EXPECT_FALSE(claimed->server);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    for (int i = 0; i < 500 && handed_over.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(handed_over.load(), 1);
}

// A default ACL that passes everything on to everyone ("user::rwx group::rwx
// other::rwx" in the kernel's form), as a restored or copied profile may carry.
void give_an_open_default_acl(const std::filesystem::path& folder) {
    constexpr unsigned char open_to_all[] = {
        0x02, 0x00, 0x00, 0x00,                          //
        0x01, 0x00, 0x07, 0x00, 0xff, 0xff, 0xff, 0xff,  //
        0x04, 0x00, 0x07, 0x00, 0xff, 0xff, 0xff, 0xff,  //
        0x20, 0x00, 0x07, 0x00, 0xff, 0xff, 0xff, 0xff,  //
    };
    ASSERT_EQ(
        setxattr(folder.c_str(), "system.posix_acl_default", open_to_all, sizeof open_to_all, 0), 0)
        << folder << ": " << std::strerror(errno);
}

// The mode a file gets in `folder` when it is made as a library makes one,
// asking for 0644 and leaving the rest to the creation mask (022 here) or to
// the folder's default ACL.
mode_t mode_of_a_file_made_in(const std::filesystem::path& folder) {
    const mode_t previous = umask(022);
    const auto file = folder / "made-by-a-library";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    umask(previous);
    EXPECT_GE(fd, 0) << file;
    close(fd);
    const mode_t mode = mode_of(file);
    std::filesystem::remove(file);
    return mode;
}

// A profile restored from a backup, or a `chmod -R` over the home folder, leaves
// the instance's folder open to others: the start makes it the user's alone
// again, as a new one is, and goes on, whether the folder lies in the data folder
// or in the runtime folder.
TEST(SingleInstance, AFolderOfThisUserLeftOpenIsMadePrivateAndTheStartGoesOn) {
    const mode_t loosened[] = {0750, 0755, 0777, 0707, 01777};
    using Vars = std::map<std::string, std::string>;
    for (const bool runtime_folder : {false, true}) {
        for (const bool open_default_acl : {false, true}) {
            for (const mode_t mode : loosened) {
                SCOPED_TRACE(::testing::Message()
                             << (runtime_folder ? "runtime folder" : "data folder") << ", mode "
                             << std::oct << mode << (open_default_acl ? ", open default ACL" : ""));
                orvexia::testing::TempDir tmp;
                Vars vars;
                if (runtime_folder) {
                    std::filesystem::create_directory(tmp / "run");
                    std::filesystem::permissions(tmp / "run", std::filesystem::perms::owner_all);
                    vars["XDG_RUNTIME_DIR"] = (tmp / "run").string();
                }
                const auto dir =
                    default_single_instance_dir(MapEnv(vars), tmp / "lad" / "com.velmora.agent");
                std::filesystem::create_directories(dir);
                ASSERT_EQ(chmod(dir.c_str(), mode), 0);
                if (open_default_acl)
                    give_an_open_default_acl(dir);
                // What the last instance left there, which is this user's own.
                orvexia::testing::write_file(dir / "instance.lock", "");

                std::promise<SecondLaunch> received;
                auto first = claim_single_instance(dir, {{"agent"}, "/"}, [&](SecondLaunch l) {
                    received.set_value(std::move(l));
                });
                ASSERT_TRUE(first) << first.error();
                ASSERT_TRUE(first->server);
                EXPECT_EQ(mode_of(dir), 0700u);
                EXPECT_EQ(mode_of_a_file_made_in(dir), 0600u);

                EXPECT_TRUE(second_launch_hands_over(dir, std::chrono::seconds(30)));
                auto future = received.get_future();
                ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
                EXPECT_EQ(future.get().args, (std::vector<std::string>{"agent", "--second"}));
            }
        }
    }
}

// A socket that listens for `dir`'s instance from another user's process: it
// answers every launch handed to it, as the running instance would, and counts
// them.
struct ForeignListener {
    explicit ForeignListener(const std::filesystem::path& dir) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, (dir / "instance.sock").c_str());
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        listening = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
                    listen(fd, 8) == 0;
        answering = std::thread([this] {
            while (true) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 50) == 1) {
                    const int client = accept(fd, nullptr, nullptr);
                    if (client < 0)
                        continue;
                    char buf[4096];
                    pollfd c{client, POLLIN, 0};
                    if (poll(&c, 1, 1000) == 1 && recv(client, buf, sizeof buf, 0) > 0) {
                        ++launches;
                        (void)!send(client, "ok\n", 3, MSG_NOSIGNAL);
                    }
                    close(client);
                }
                if (stop)
                    break;
            }
        });
    }
    ~ForeignListener() {
        stop = true;
        answering.join();
        close(fd);
    }
    int fd = -1;
    bool listening = false;
    std::atomic<bool> stop{false};
    std::atomic<int> launches{0};
    std::thread answering;
};

// While the folder was open, another user could leave a lock file they hold and
// a socket they listen on: a start that took them for a running instance's would
// hand its launch (the arguments and the working folder) to that user and end.
// Nothing of another user's in the folder is used, and nothing of it stays, even
// when the folder has been made private again by hand since.
TEST(SingleInstance, AnEntryOfAnotherUserInTheFolderIsNeverUsed) {
    for (const mode_t mode : {0700, 0777}) {
        SCOPED_TRACE(::testing::Message() << "mode " << std::oct << mode);
        orvexia::testing::TempDir tmp;
        const auto dir = tmp / "lad" / "com.velmora.agent" / "instance";
        std::filesystem::create_directories(dir);
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
        orvexia::testing::write_file(dir / "instance.lock", "");
        chmod((dir / "instance.lock").c_str(), 0666);
        const int held = open((dir / "instance.lock").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        ForeignListener theirs(dir);
        ASSERT_TRUE(theirs.listening);
        chmod((dir / "instance.sock").c_str(), 0777);
        orvexia::testing::write_file(dir / "notes.txt", "theirs");
        if (!orvexia::testing::give_to_another_user(dir / "instance.lock") ||
            !orvexia::testing::give_to_another_user(dir / "instance.sock") ||
            !orvexia::testing::give_to_another_user(dir / "notes.txt")) {
            close(held);
            GTEST_SKIP() << "this user cannot give a file away";
        }
        orvexia::testing::write_file(dir / "ours.txt", "ours");
        ASSERT_EQ(chmod(dir.c_str(), mode), 0);

        auto claim = claim_single_instance(dir, {{"agent", "--secret-arg"}, "/home/u"}, {});
        ASSERT_TRUE(claim) << claim.error();
        EXPECT_TRUE(claim->server);
        EXPECT_EQ(theirs.launches.load(), 0);
        for (const char* name : {"instance.lock", "instance.sock"}) {
            struct stat st {};
            ASSERT_EQ(lstat((dir / name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_uid, geteuid()) << name;
        }
        EXPECT_FALSE(std::filesystem::exists(dir / "notes.txt"));
        EXPECT_EQ(orvexia::testing::read_file(dir / "ours.txt"), "ours");
        // And the instance it became is the one a second launch reaches.
        EXPECT_TRUE(second_launch_hands_over(dir, std::chrono::seconds(30)));
        EXPECT_EQ(theirs.launches.load(), 0);
        close(held);
    }
}

// What is not a folder of this user's own is refused, and left as it was: the
// agent makes no other user's folder its own, and puts nothing in a file or a
// pipe in its place.
TEST(SingleInstance, WhatIsNotAFolderOfThisUsersOwnIsRefusedAndLeftAsItWas) {
    orvexia::testing::TempDir tmp;
    const auto another_users_folder = [](mode_t mode) {
        return [mode](const std::filesystem::path& dir) {
            std::filesystem::create_directory(dir);
            chmod(dir.c_str(), mode);
            return orvexia::testing::give_to_another_user(dir);
        };
    };
    const struct {
        std::string name;
        std::function<bool(const std::filesystem::path&)> make;
        std::string error;
    } cases[] = {
        {"another user's folder, open to all", another_users_folder(0777),
         "is not a private folder of this user"},
        {"another user's private folder", another_users_folder(0700),
         "is not a private folder of this user"},
        {"a file",
         [](const std::filesystem::path& dir) {
             orvexia::testing::write_file(dir, "a file");
             return true;
         },
         "File exists (os error 17)"},
        {"a named pipe",
         [](const std::filesystem::path& dir) { return orvexia::testing::make_named_pipe(dir); },
         "File exists (os error 17)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = tmp / ("instance-" + std::to_string(&c - cases));
        if (!c.make(dir)) {
            std::cout << "skipped (" << c.name << "): this user cannot give a file away\n";
            continue;
        }
        struct stat before {};
        ASSERT_EQ(lstat(dir.c_str(), &before), 0);
        auto claim = claim_single_instance(dir, {}, {});
        ASSERT_FALSE(claim);
        EXPECT_EQ(claim.error().rfind("single instance: ", 0), 0u) << claim.error();
        EXPECT_NE(claim.error().find(dir.string()), std::string::npos) << claim.error();
        EXPECT_NE(claim.error().find(c.error), std::string::npos) << claim.error();
        struct stat after {};
        ASSERT_EQ(lstat(dir.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        if (S_ISDIR(after.st_mode)) {
            EXPECT_TRUE(std::filesystem::is_empty(dir));
        }
    }
}

// A link in place of the folder is replaced by a folder of the agent's own (as
// any of its folders is): what it pointed to, open or not, is not made private,
// nor used.
TEST(SingleInstance, ALinkInPlaceOfTheFolderIsReplacedAndWhatItPointsToLeftAlone) {
    orvexia::testing::TempDir tmp;
    const auto elsewhere = tmp / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    chmod(elsewhere.c_str(), 0755);
    const auto dir = tmp / "instance";
    std::filesystem::create_directory_symlink(elsewhere, dir);
    auto claim = claim_single_instance(dir, {}, {});
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_TRUE(claim->server);
    EXPECT_FALSE(std::filesystem::is_symlink(dir));
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(elsewhere), 0755u);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// Without a runtime folder the instance's folder lies in the user's own data
// folder, where no other user can make it first: a folder of that name in the
// shared /tmp, made by someone else, would stop every start as not private.
TEST(SingleInstance, DefaultFolderFollowsTheRuntimeFolderElseTheDataFolder) {
    const std::filesystem::path data = "/home/u/.local/share/com.velmora.agent";
    using Vars = std::map<std::string, std::string>;
    EXPECT_EQ(default_single_instance_dir(MapEnv(Vars{{"XDG_RUNTIME_DIR", "/run/user/7"}}), data),
              "/run/user/7/com.velmora.agent");
    EXPECT_EQ(default_single_instance_dir(MapEnv(Vars{{"XDG_RUNTIME_DIR", ""}}), data),
              data / "instance");
    EXPECT_EQ(default_single_instance_dir(MapEnv(Vars{}), data), data / "instance");
    // Only a process that has no data folder at all falls back to /tmp.
    EXPECT_EQ(default_single_instance_dir(MapEnv(Vars{}), std::nullopt),
              "/tmp/com.velmora.agent-" + std::to_string(geteuid()));

    // The data folder is the agent's own, owner-only: its instance folder is
    // made there and claimed.
    orvexia::testing::TempDir tmp;
    const auto own = tmp / "lad" / "com.velmora.agent";
    auto claim = claim_single_instance(default_single_instance_dir(MapEnv(Vars{}), own),
                                       {{"agent"}, "/"}, {});
    ASSERT_TRUE(claim) << claim.error();
    EXPECT_TRUE(claim->server);
}

}  // namespace
}  // namespace orvexia::shell
