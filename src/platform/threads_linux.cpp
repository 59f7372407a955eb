#include "platform/threads.h"

#include <pthread.h>

namespace orvexia {
namespace {

struct ThreadJob {
    const std::string& name;
    const std::function<void()>& body;
};

}  // namespace

void name_this_thread(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string this_thread_name() {
    char buf[16] = {};
    if (pthread_getname_np(pthread_self(), buf, sizeof buf) != 0)
        return {};
    return buf;
}

std::size_t this_thread_stack_size() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    std::size_t size = 0;
    if (pthread_attr_getstacksize(&attr, &size) != 0)
        size = 0;
    pthread_attr_destroy(&attr);
    return size;
}

bool run_on_new_thread(std::size_t stack_bytes, const std::string& name,
                       const std::function<void()>& body) {
    ThreadJob job{name, body};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stack_bytes);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            auto* job = static_cast<ThreadJob*>(arg);
            name_this_thread(job->name);
            job->body();
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attr);
    if (started != 0)
        return false;
    pthread_join(thread, nullptr);
    return true;
}

}  // namespace orvexia
