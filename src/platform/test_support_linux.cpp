#include "platform/test_support.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

namespace orvexia::testing {

bool make_named_pipe(const std::filesystem::path& path) {
    return ::mkfifo(path.c_str(), 0600) == 0;
}

std::uint64_t file_identity(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_ino);
}

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0) return;
    previous_ = old.rlim_cur;
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = bytes;
    active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (active_) {
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        old.rlim_cur = previous_;
        setrlimit(RLIMIT_FSIZE, &old);
    }
    if (previous_handler_ != nullptr) std::signal(SIGXFSZ, previous_handler_);
}

}  // namespace orvexia::testing
