/*
 * Puts an icon with a menu in the desktop's notification area and reports clicks and menu choices
 * through the caller's callbacks. GtkTray::create checks the picture, then on the main loop asks
 * the session bus for a StatusNotifier host, falls back to an XEmbed tray on X11, and otherwise
 * returns an error. Both item classes share build_menu and keep their TrayOptions on the heap,
 * because signal handlers hold that pointer. An item's start() has to succeed before its setters
 * are used. Setters run on the main loop and return its result, while destructors hand over copies
 * of their pointers for release there.
 */
#include "shell/gtk_tray.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "core/panic.h"
#include "shell/main_loop.h"

namespace orvexia::shell {

namespace {

// Consumes the error: the message belongs to the GError, so it is copied into the string before
// the free. A null error gives "unknown error".
std::string take_error(GError* error) {
    std::string text =
        error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr)
        g_error_free(error);
    return text;
}

// RGBA takes four bytes per pixel, so a 32 by 32 picture must hold exactly 4096 bytes. The cast on
// the first factor makes the whole product a size_t. new_pixbuf depends on this check, since GDK
// reads the rows by the stated dimensions.
bool picture_valid(const TrayPicture& picture) {
    return picture.width > 0 && picture.height > 0 &&
           picture.rgba.size() == static_cast<std::size_t>(picture.width) * picture.height * 4;
}

// A pixbuf holding its own copy of the pixels.
GdkPixbuf* new_pixbuf(const TrayPicture& picture) {
    GBytes* bytes = g_bytes_new(picture.rgba.data(), picture.rgba.size());
    // Rows are packed without padding, so the stride is the width times four: 128 bytes for a
    // picture 32 pixels wide.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, picture.width,
                                                  picture.height, picture.width * 4);
    // The pixbuf keeps its own reference to the bytes, so only the local one is dropped.
    g_bytes_unref(bytes);
    return pixbuf;
}

// An X display whose screen's tray selection has an owner: a panel with an
// XEmbed notification area is running.
bool xembed_tray_present() {
    GdkDisplay* display = gdk_display_get_default();
    // On a Wayland display there is no Xlib connection to take from GDK, so the type is checked
    // before the X11 macro is used.
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display))
        return false;
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    // The tray selection is named per screen: for screen 0 it is _NET_SYSTEM_TRAY_S0.
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(XDefaultScreen(x));
    return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
}

// Only a bus that exists is asked: GIO would otherwise try to start one.
bool session_bus_configured() {
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    // A non-empty address is enough here; whether the bus answers shows only when
    // status_notifier_host_present connects.
    if (address != nullptr && *address != '\0')
        return true;
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0')
        return false;
    // With XDG_RUNTIME_DIR set to /run/user/1000 this looks for the socket /run/user/1000/bus. The
    // error_code overload turns a missing path into false instead of an exception.
    std::error_code ec;
    return std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec);
}

// Reads one property from the StatusNotifier watcher. No bus, no watcher, a timeout or a value of
// another type all count as no host, which lets create go on to the XEmbed check.
bool status_notifier_host_present() {
    if (!session_bus_configured())
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    // The call blocks the thread it runs on, which is the event loop when create asks, so the
    // reply is waited for at most 1000 ms. The no-auto-start flag keeps the question from
    // launching a watcher.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 1000, nullptr, &error);
    g_object_unref(bus);
    if (reply == nullptr) {
        g_clear_error(&error);
        return false;
    }
    GVariant* value = nullptr;
    // The reply is a tuple around a variant. Unpacking it yields a new reference to the inner
    // value, so both value and reply are released below.
    g_variant_get(reply, "(v)", &value);
    // The type is tested first because g_variant_get_boolean may be used only on a boolean.
    const bool registered =
        g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return registered;
}

// The options live on the heap for as long as the GTK objects whose signals
// reach them; they are freed on the event-loop thread after those objects.
void on_menu_item(GtkMenuItem* item, gpointer data) {
    auto* options = static_cast<TrayOptions*>(data);
    // The position was stored by build_menu. Entry 0 is stored as a null pointer, which reads back
    // as 0, so a null here is a normal index and not a sign of missing data.
    const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), "orvexia-index"));
    if (options->on_menu && index < options->menu.size()) {
        const std::string id = options->menu[index].id;
        run_guarded([&] { options->on_menu(id); });
    }
}

// Destroying the widget takes its items along; the unref then gives back the reference build_menu
// took. The menu is null when start() failed before it was built.
void destroy_menu(GtkWidget* menu) {
    if (menu == nullptr)
        return;
    gtk_widget_destroy(menu);
    g_object_unref(menu);
}

// For items that have not been put in a menu yet: each still carries the reference taken when it
// was created, so it is destroyed and released one by one.
void destroy_items(std::vector<GtkWidget*>& items) {
    for (GtkWidget* item : items) {
        gtk_widget_destroy(item);
        g_object_unref(item);
    }
    items.clear();
}

// The items in their order, then the menu that holds them.
std::expected<GtkWidget*, TrayBuildError> build_menu(TrayOptions* options) {
    std::vector<GtkWidget*> items;
    for (std::size_t i = 0; i < options->menu.size(); ++i) {
        GtkWidget* item = gtk_menu_item_new_with_label(options->menu[i].text.c_str());
        if (item == nullptr) {
            destroy_items(items);
            return std::unexpected(TrayBuildError{TrayBuildError::Step::menu_item,
                                                  options->menu[i].id,
                                                  "GTK could not create the menu item"});
        }
        // A new widget has a floating reference. Sinking it makes this code the owner until the
        // menu takes over, so the failure paths can release the items made so far.
        g_object_ref_sink(item);
        // Each item carries its position in options->menu: the third entry stores 2, and
        // on_menu_item looks up menu[2].id. The list must therefore keep its order while the menu
        // exists.
        g_object_set_data(G_OBJECT(item), "orvexia-index", GSIZE_TO_POINTER(i));
        g_signal_connect(item, "activate", G_CALLBACK(on_menu_item), options);
        items.push_back(item);
    }
    GtkWidget* menu = gtk_menu_new();
    if (menu == nullptr) {
        destroy_items(items);
        return std::unexpected(
            TrayBuildError{TrayBuildError::Step::menu, {}, "GTK could not create the menu"});
    }
    // This reference goes to the caller with the returned pointer and is given back in
    // destroy_menu.
    g_object_ref_sink(menu);
    for (GtkWidget* item : items) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        g_object_unref(item);  // the menu holds it now
    }
    // GTK creates items hidden, so they are made visible here; the menu itself does not pop up
    // yet.
    gtk_widget_show_all(menu);
    return menu;
}

TrayBuildError icon_error(std::string text) {
    return TrayBuildError{TrayBuildError::Step::icon, {}, std::move(text)};
}

// Ids count up from orvexia-tray-1 within the process. The counter is atomic because create calls
// this on its caller's thread, before the hop to the main loop.
std::string default_id() {
    static std::atomic<int> count{0};
    return "orvexia-tray-" + std::to_string(++count);
}

// GTK marks GtkStatusIcon and its helpers as deprecated, so those warnings are silenced around
// this class alone.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// The XEmbed form: GtkStatusIcon is the one GTK 3 widget for it.
class StatusIconItem final : public TrayIconHandle {
  public:
    explicit StatusIconItem(TrayOptions options) : options_(new TrayOptions(std::move(options))) {}

    // Runs on the main loop. If the menu fails, icon_ and menu_ are still null and the destructor
    // copes with that. The picture is not checked again here, as create has done so.
    std::expected<void, TrayBuildError> start() {
        auto menu = build_menu(options_);
        if (!menu)
            return std::unexpected(menu.error());
        menu_ = *menu;
        GdkPixbuf* pixbuf = new_pixbuf(options_->picture);
        icon_ = gtk_status_icon_new_from_pixbuf(pixbuf);
        g_object_unref(pixbuf);
        gtk_status_icon_set_name(icon_, options_->id.c_str());
        gtk_status_icon_set_title(icon_, options_->tooltip.c_str());
        gtk_status_icon_set_tooltip_text(icon_, options_->tooltip.c_str());
        g_signal_connect(icon_, "button-press-event", G_CALLBACK(&StatusIconItem::on_button),
                         options_);
        // Press and release share one handler, so a plain left click reaches on_click twice, each
        // time as TrayClick::left.
        g_signal_connect(icon_, "button-release-event", G_CALLBACK(&StatusIconItem::on_button),
                         options_);
        g_signal_connect(icon_, "popup-menu", G_CALLBACK(&StatusIconItem::on_popup_menu), menu_);
        gtk_status_icon_set_visible(icon_, TRUE);
        return {};
    }

    ~StatusIconItem() override {
        // The pointers are captured by value and not through this, so the closure stays valid even
        // if it runs after the object is gone.
        invoke_on_main_loop([icon = icon_, menu = menu_, options = options_] {
            if (icon != nullptr) {
                // Handlers go first, so none can fire during the teardown. Two calls are needed
                // because the button handlers were connected with options as data and the popup
                // handler with menu. The options are deleted last, since the menu items' handlers
                // point to them too.
                g_signal_handlers_disconnect_by_data(icon, options);
                g_signal_handlers_disconnect_by_data(icon, menu);
                gtk_status_icon_set_visible(icon, FALSE);
                g_object_unref(icon);
            }
            destroy_menu(menu);
            delete options;
        });
    }

    // A picture of the wrong size is refused on the calling thread and the icon keeps its present
    // one. The picture is copied into the closure that crosses to the main loop.
    std::expected<void, std::string> set_picture(const TrayPicture& picture) override {
        if (!picture_valid(picture))
            return std::unexpected(std::string("tray picture has the wrong size"));
        return call_on_main_loop<std::expected<void, std::string>>(
            [this, picture]() -> std::expected<void, std::string> {
                GdkPixbuf* pixbuf = new_pixbuf(picture);
                gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
                g_object_unref(pixbuf);
                return {};
            });
    }

    std::expected<void, std::string> set_tooltip(const std::string& text) override {
        return call_on_main_loop<std::expected<void, std::string>>(
            [this, text]() -> std::expected<void, std::string> {
                options_->tooltip = text;
                // The title names the icon's window, which screen readers speak;
                // the tooltip is what the pointer shows.
                gtk_status_icon_set_title(icon_, text.c_str());
                gtk_status_icon_set_tooltip_text(icon_, text.c_str());
                return {};
            });
    }

  private:
    static gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
        auto* options = static_cast<TrayOptions*>(data);
        std::optional<TrayClick> click;
        // GDK sends a double-click event in addition to the ordinary presses and releases, so a
        // left double click reports left, left, left, double_left, left. Other event types, and
        // double clicks of other buttons, leave click empty and report nothing.
        if (event->type == GDK_2BUTTON_PRESS) {
            if (event->button == 1)
                click = TrayClick::double_left;
        } else if (event->type == GDK_BUTTON_PRESS || event->type == GDK_BUTTON_RELEASE) {
            if (event->button == 1)
                click = TrayClick::left;
            else if (event->button == 2)
                click = TrayClick::middle;
            else if (event->button == 3)
                click = TrayClick::right;
        }
        if (click && options->on_click)
            run_guarded([&] { options->on_click(*click); });
        return FALSE;  // GTK's own handling (the menu on a right click) goes on
    }

    static void on_popup_menu(GtkStatusIcon* icon, guint button, guint time, gpointer menu) {
        // gtk_status_icon_position_menu needs the icon as its user data to place the menu beside
        // it. Button and time come from the signal unchanged, as GTK uses them for the menu's
        // input grab.
        gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, gtk_status_icon_position_menu, icon,
                       button, time);
    }

    // A raw pointer, because the destructor passes it to the main loop, where it is deleted after
    // the widgets.
    TrayOptions* options_;
    GtkStatusIcon* icon_ = nullptr;
    GtkWidget* menu_ = nullptr;
};

G_GNUC_END_IGNORE_DEPRECATIONS

// The StatusNotifier form. AppIndicator takes its picture from a file, so each
// picture is written to a folder of its own.
class IndicatorItem final : public TrayIconHandle {
  public:
    // The item owns the folder from here on: the destructor removes it with its contents, also
    // when start() fails.
    IndicatorItem(TrayOptions options, std::string dir)
        : options_(new TrayOptions(std::move(options))), dir_(std::move(dir)) {}

    // The picture has to be on disk before the indicator is made, because the indicator is given a
    // path and not pixels. Each early return leaves the later members null for the destructor to
    // skip.
    std::expected<void, TrayBuildError> start() {
        auto menu = build_menu(options_);
        if (!menu)
            return std::unexpected(menu.error());
        menu_ = *menu;
        auto path = write_picture(options_->picture);
        if (!path)
            return std::unexpected(icon_error(path.error()));
        indicator_ = app_indicator_new(options_->id.c_str(), path->c_str(),
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        if (indicator_ == nullptr)
            return std::unexpected(icon_error("the indicator could not be created"));
        shown_path_ = *path;
        // The constructor call above takes no description, so the same path is set again together
        // with the tooltip text.
        app_indicator_set_icon_full(indicator_, path->c_str(), options_->tooltip.c_str());
        app_indicator_set_title(indicator_, options_->tooltip.c_str());
        app_indicator_set_menu(indicator_, GTK_MENU(menu_));
        // An indicator starts out passive, which keeps it hidden, so it is activated last, once
        // its icon, title and menu are in place.
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
        return {};
    }

    ~IndicatorItem() override {
        // Everything needed is copied, the folder name included, so nothing is read from the
        // object later. The folder goes last, after the indicator that refers to a file in it; an
        // error while removing it is ignored.
        invoke_on_main_loop([indicator = indicator_, menu = menu_, options = options_, dir = dir_] {
            if (indicator != nullptr) {
                app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
                g_object_unref(indicator);
            }
            destroy_menu(menu);
            delete options;
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
    }

    std::expected<void, std::string> set_picture(const TrayPicture& picture) override {
        return call_on_main_loop<std::expected<void, std::string>>(
            [this, picture]() -> std::expected<void, std::string> {
                // The size check sits inside write_picture, so here it happens on the main loop.
                // On failure the indicator and shown_path_ keep the earlier picture.
                auto path = write_picture(picture);
                if (!path)
                    return std::unexpected(path.error());
                app_indicator_set_icon_full(indicator_, path->c_str(), options_->tooltip.c_str());
                shown_path_ = *path;
                return {};
            });
    }

    // A StatusNotifier item has no tooltip of its own here: its title, and the
    // picture's description that screen readers speak, carry the text.
    std::expected<void, std::string> set_tooltip(const std::string& text) override {
        return call_on_main_loop<std::expected<void, std::string>>(
            [this, text]() -> std::expected<void, std::string> {
                options_->tooltip = text;
                app_indicator_set_title(indicator_, text.c_str());
                // The description can only be set along with an icon, so the path already shown is
                // passed again with the new text.
                app_indicator_set_icon_full(indicator_, shown_path_.c_str(), text.c_str());
                return {};
            });
    }

  private:
    // A new name per picture defeats the host's cache.
    std::expected<std::string, std::string> write_picture(const TrayPicture& picture) {
        if (!picture_valid(picture))
            return std::unexpected(std::string("tray picture has the wrong size"));
        GdkPixbuf* pixbuf = new_pixbuf(picture);
        // The number rises before use, so the first file is tray-1.png. It also rises when the
        // save fails, so a name is not tried twice.
        const std::string path = dir_ + "/tray-" + std::to_string(++picture_count_) + ".png";
        GError* error = nullptr;
        const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
        g_object_unref(pixbuf);
        if (!saved)
            return std::unexpected("tray picture not written: " + take_error(error));
        // Once tray-3.png is saved, tray-2.png is removed. The first picture has no predecessor,
        // and a failed removal is ignored.
        if (picture_count_ > 1) {
            std::error_code ec;
            std::filesystem::remove(dir_ + "/tray-" + std::to_string(picture_count_ - 1) + ".png",
                                    ec);
        }
        return path;
    }

    TrayOptions* options_;
    std::string dir_;
    AppIndicator* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;
    int picture_count_ = 0;
    std::string shown_path_;  // the picture the indicator shows, for a new description
};

}  // namespace

std::expected<std::unique_ptr<TrayIconHandle>, TrayBuildError> GtkTray::create(
    TrayOptions options) {
    // This check comes before any thread hop, and StatusIconItem::start relies on it.
    if (!picture_valid(options.picture))
        return std::unexpected(icon_error("tray picture has the wrong size"));
    if (options.id.empty())
        options.id = default_id();
    // A plain pointer crosses the thread hop; ownership is taken right after.
    using Result = std::expected<TrayIconHandle*, TrayBuildError>;
    // The lambda is mutable because the captured options are moved on into whichever item is made.
    Result made = call_on_main_loop<Result>([options = std::move(options)]() mutable -> Result {
        // StatusNotifier is asked first, so a desktop that offers both forms gets the indicator.
        if (status_notifier_host_present()) {
            GError* error = nullptr;
            // GLib replaces the X's to make a unique folder under the temporary directory. The
            // returned name is copied into the item and then freed.
            char* dir = g_dir_make_tmp("orvexia-tray-XXXXXX", &error);
            if (dir == nullptr)
                return std::unexpected(icon_error("tray folder not created: " + take_error(error)));
            auto item = std::make_unique<IndicatorItem>(std::move(options), dir);
            g_free(dir);
            // Returning here destroys the item, and its destructor releases whatever start() had
            // already made, including the folder.
            if (auto started = item->start(); !started)
                return std::unexpected(started.error());
            return item.release();
        }
        if (xembed_tray_present()) {
            auto item = std::make_unique<StatusIconItem>(std::move(options));
            if (auto started = item->start(); !started)
                return std::unexpected(started.error());
            return item.release();
        }
        return std::unexpected(
            icon_error("no notification area (neither a StatusNotifier host nor an XEmbed system "
                       "tray is running)"));
    });
    if (!made)
        return std::unexpected(made.error());
    return std::unique_ptr<TrayIconHandle>(*made);
}

}  // namespace orvexia::shell
