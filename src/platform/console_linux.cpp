#include "platform/console.h"

namespace orvexia {
namespace {

// Standard error is already the terminal here.
class LinuxConsole final : public Console {
  public:
    void attach() override {}
};

}  // namespace

Console& process_console() {
    static LinuxConsole console;
    return console;
}

}  // namespace orvexia
