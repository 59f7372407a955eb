#pragma once

#include "shell/tray.h"

namespace orvexia::shell {

// The notification area of a Linux desktop, in the form the desktop offers:
// - a StatusNotifier host on the session bus (KDE, GNOME with its extension):
//   an AppIndicator item with the picture and the menu; such hosts open the
//   menu on any click and report no click on the icon itself;
// - otherwise an XEmbed system tray on the X display: a status icon with the
//   picture, the tooltip, the menu on a right click, and left clicks reported
//   on press and on release.
// With neither, create() fails, so the caller's retry can try again once the
// desktop's panel has started.
class GtkTray final : public TrayFacility {
  public:
    std::expected<std::unique_ptr<TrayIconHandle>, TrayBuildError> create(
        TrayOptions options) override;
};

}  // namespace orvexia::shell
