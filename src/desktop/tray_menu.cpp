#include "desktop/tray_menu.h"

#include "desktop/window_front.h"

namespace orvexia {
namespace {

// A plain grey square until the application icon is decoded for the tray.
shell::TrayPicture placeholder_picture() {
    shell::TrayPicture p;
    p.width = p.height = 32;
    p.rgba.reserve(32 * 32 * 4);
    for (int i = 0; i < 32 * 32; ++i) p.rgba.insert(p.rgba.end(), {180, 180, 180, 255});
    return p;
}

}  // namespace

TrayResult build_tray_menu(shell::AppHandle& app) {
    if (app.facilities().tray == nullptr) return std::unexpected(std::string("tray icon: no tray facility"));
    shell::TrayOptions options;
    options.id = "main";
    options.tooltip = "Orvexia — Protected";
    options.picture = placeholder_picture();
    options.menu = {{"open_app", "Open Orvexia"}, {"about", "About"}, {"quit", "Quit Orvexia"}};
    options.on_menu = [&app](const std::string& id) {
        if (id == "open_app") {
            show_main_window(app.window("main"), &app.events());
        } else if (id == "about") {
            if (MainWindow* window = app.window("main")) bring_main_window_to_front(*window);
        } else if (id == "quit") {
            app.exit(0);
        }
    };
    options.on_click = [&app](shell::TrayClick click) {
        if (click == shell::TrayClick::left) show_main_window(app.window("main"), &app.events());
    };
    auto icon = app.facilities().tray->create(std::move(options));
    if (!icon) return std::unexpected("tray icon: " + icon.error());
    return std::unique_ptr<TrayIcon>(std::move(*icon));
}

}  // namespace orvexia
