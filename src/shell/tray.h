#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/runtime_state.h"

namespace orvexia::shell {

// An RGBA picture, four bytes per pixel, rows from the top.
struct TrayPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

struct TrayMenuItem {
    std::string id;    // reported back on activation
    std::string text;  // shown
};

enum class TrayClick { left, right, middle, double_left };

struct TrayOptions {
    std::string id;
    std::string tooltip;
    TrayPicture picture;
    std::vector<TrayMenuItem> menu;
    std::function<void(const std::string& item_id)> on_menu;  // on the event-loop thread
    std::function<void(TrayClick)> on_click;                  // on the event-loop thread
};

// A tray icon in the notification area; destroying it removes the icon.
class TrayIconHandle : public TrayIcon {
  public:
    virtual std::expected<void, std::string> set_picture(const TrayPicture& picture) = 0;
    virtual std::expected<void, std::string> set_tooltip(const std::string& text) = 0;
};

class TrayFacility {
  public:
    virtual ~TrayFacility() = default;
    // May be called from any thread.
    virtual std::expected<std::unique_ptr<TrayIconHandle>, std::string> create(TrayOptions options) = 0;
};

}  // namespace orvexia::shell
