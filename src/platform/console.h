#pragma once

namespace orvexia {

// Opens a console window for the process (Windows AllocConsole). On Linux
// standard error is already the terminal, so the stand-in has nothing to do.
class Console {
  public:
    virtual ~Console() = default;
    virtual void attach() = 0;
};

// The process's console (the Linux stand-in does nothing).
Console& process_console();

class RecordingConsole final : public Console {
  public:
    void attach() override { ++attached; }
    int attached = 0;
};

}  // namespace orvexia
