#pragma once

#include <string>

#include "shell/desktop_facilities.h"

namespace orvexia::shell {

// The default browser, through GIO.
class GioUrlOpener final : public UrlOpener {
  public:
    std::expected<void, std::string> open(std::string_view url) override;
};

// The desktop's own save dialog, modal; runs on the event-loop thread.
class GtkSaveDialog final : public SaveDialog {
  public:
    std::expected<std::optional<std::filesystem::path>, std::string> ask(
        const SaveDialogOptions& options) override;
};

// Desktop notifications through libnotify (needs a session bus and a daemon).
class LibnotifyNotifier final : public Notifier {
  public:
    explicit LibnotifyNotifier(std::string app_name) : app_name_(std::move(app_name)) {}
    ~LibnotifyNotifier() override;
    std::expected<void, std::string> notify(std::string_view title, std::string_view body) override;

  private:
    std::string app_name_;
    bool initialised_ = false;
};

}  // namespace orvexia::shell
