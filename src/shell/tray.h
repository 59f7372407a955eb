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
using TrayPicture = RgbaImage;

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

// A tray icon in the notification area; destroying it removes the icon. Its
// picture and its tooltip change with the status.
using TrayIconHandle = TrayIcon;

// Where a tray build stopped. The build makes the menu's items in their order,
// then the menu, then the icon.
struct TrayBuildError {
    enum class Step { menu_item, menu, icon };
    Step step = Step::icon;
    std::string item_id;  // the item whose creation failed (Step::menu_item)
    std::string text;     // the framework's own description
};

class TrayFacility {
  public:
    virtual ~TrayFacility() = default;
    // May be called from any thread.
    virtual std::expected<std::unique_ptr<TrayIconHandle>, TrayBuildError> create(
        TrayOptions options) = 0;
};

}  // namespace orvexia::shell
