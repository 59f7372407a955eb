#include "shell/gtk_facilities.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libnotify/notify.h>

#include <atomic>

#include "shell/main_loop.h"

namespace orvexia::shell {

namespace {

std::string take_error(GError* error) {
    std::string text =
        error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr)
        g_error_free(error);
    return text;
}

}  // namespace

std::expected<void, std::string> GioUrlOpener::open(std::string_view url) {
    if (!url_openable(url))
        return std::unexpected("refused to open " + std::string(url));
    const std::string text(url);
    return call_on_main_loop<std::expected<void, std::string>>(
        [text]() -> std::expected<void, std::string> {
            GError* error = nullptr;
            if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) {
                return std::unexpected("failed to open " + text + ": " + take_error(error));
            }
            return {};
        });
}

std::expected<std::optional<std::filesystem::path>, std::string> GtkSaveDialog::ask(
    const SaveDialogOptions& options) {
    using Result = std::expected<std::optional<std::filesystem::path>, std::string>;
    return call_on_main_loop<Result>([options]() -> Result {
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            options.title.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        if (!options.default_name.empty()) {
            gtk_file_chooser_set_current_name(chooser, options.default_name.c_str());
        }
        for (const SaveDialogFilter& f : options.filters) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, f.name.c_str());
            for (const std::string& ext : f.extensions) {
                gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
            }
            gtk_file_chooser_add_filter(chooser, filter);
        }
        Result result = std::optional<std::filesystem::path>{};
        if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
            char* path = gtk_file_chooser_get_filename(chooser);
            if (path != nullptr) {
                result = std::optional<std::filesystem::path>(path);
                g_free(path);
            }
        }
        g_object_unref(dialog);
        return result;
    });
}

LibnotifyNotifier::~LibnotifyNotifier() {
    if (initialised_)
        notify_uninit();
}

std::expected<void, std::string> LibnotifyNotifier::notify(std::string_view title,
                                                           std::string_view body) {
    const std::string t(title), b(body);
    return call_on_main_loop<std::expected<void, std::string>>(
        [this, t, b]() -> std::expected<void, std::string> {
            if (!initialised_) {
                if (!notify_init(app_name_.c_str()))
                    return std::unexpected("notifications unavailable");
                initialised_ = true;
            }
            NotifyNotification* n = notify_notification_new(t.c_str(), b.c_str(), nullptr);
            GError* error = nullptr;
            const bool shown = notify_notification_show(n, &error);
            g_object_unref(n);
            if (!shown)
                return std::unexpected("notification failed: " + take_error(error));
            return {};
        });
}

namespace {

// Owns the indicator, its menu and the picture files; lives on the event-loop
// thread.
class AppIndicatorIcon final : public TrayIconHandle {
  public:
    AppIndicatorIcon(TrayOptions options, std::string dir)
        : options_(std::move(options)), dir_(std::move(dir)) {}

    std::expected<void, std::string> start() {
        auto path = write_picture(options_.picture);
        if (!path)
            return std::unexpected(path.error());
        indicator_ = app_indicator_new(options_.id.c_str(), path->c_str(),
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        if (indicator_ == nullptr)
            return std::unexpected("tray icon could not be created");
        app_indicator_set_title(indicator_, options_.tooltip.c_str());
        menu_ = gtk_menu_new();
        g_object_ref_sink(menu_);
        for (std::size_t i = 0; i < options_.menu.size(); ++i) {
            GtkWidget* item = gtk_menu_item_new_with_label(options_.menu[i].text.c_str());
            g_object_set_data(G_OBJECT(item), "orvexia-index", GSIZE_TO_POINTER(i));
            g_signal_connect(
                item, "activate", G_CALLBACK(+[](GtkMenuItem* it, gpointer self) {
                    auto* icon = static_cast<AppIndicatorIcon*>(self);
                    auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(it), "orvexia-index"));
                    if (icon->options_.on_menu)
                        icon->options_.on_menu(icon->options_.menu[index].id);
                }),
                this);
            gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
        }
        gtk_widget_show_all(menu_);
        app_indicator_set_menu(indicator_, GTK_MENU(menu_));
        app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
        return {};
    }

    ~AppIndicatorIcon() override {
        AppIndicator* indicator = indicator_;
        GtkWidget* menu = menu_;
        std::string dir = dir_;
        auto release = [indicator, menu, dir] {
            if (indicator != nullptr) {
                app_indicator_set_status(indicator, APP_INDICATOR_STATUS_PASSIVE);
                g_object_unref(indicator);
            }
            if (menu != nullptr) {
                gtk_widget_destroy(menu);
                g_object_unref(menu);
            }
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        };
        invoke_on_main_loop(release);
    }

    std::expected<void, std::string> set_picture(const TrayPicture& picture) override {
        return call_on_main_loop<std::expected<void, std::string>>(
            [this, picture]() -> std::expected<void, std::string> {
                auto path = write_picture(picture);
                if (!path)
                    return std::unexpected(path.error());
                app_indicator_set_icon_full(indicator_, path->c_str(), options_.tooltip.c_str());
                return {};
            });
    }

    std::expected<void, std::string> set_tooltip(const std::string& text) override {
        return call_on_main_loop<std::expected<void, std::string>>(
            [this, text]() -> std::expected<void, std::string> {
                options_.tooltip = text;
                app_indicator_set_title(indicator_, text.c_str());
                return {};
            });
    }

  private:
    // AppIndicator takes pictures by file; a new name per picture defeats its cache.
    std::expected<std::string, std::string> write_picture(const TrayPicture& picture) {
        if (picture.width <= 0 || picture.height <= 0 ||
            picture.rgba.size() != static_cast<std::size_t>(picture.width * picture.height * 4)) {
            return std::unexpected("tray picture has the wrong size");
        }
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(picture.rgba.data(), GDK_COLORSPACE_RGB, TRUE,
                                                     8, picture.width, picture.height,
                                                     picture.width * 4, nullptr, nullptr);
        const std::string path = dir_ + "/tray-" + std::to_string(++picture_count_) + ".png";
        GError* error = nullptr;
        const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
        g_object_unref(pixbuf);
        if (!saved)
            return std::unexpected("tray picture not written: " + take_error(error));
        if (picture_count_ > 1) {
            std::error_code ec;
            std::filesystem::remove(dir_ + "/tray-" + std::to_string(picture_count_ - 1) + ".png",
                                    ec);
        }
        return path;
    }

    TrayOptions options_;
    std::string dir_;
    AppIndicator* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;
    int picture_count_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<TrayIconHandle>, std::string> AppIndicatorTray::create(
    TrayOptions options) {
    // A plain pointer crosses the thread hop; ownership is taken right after.
    using Result = std::expected<TrayIconHandle*, std::string>;
    Result made = call_on_main_loop<Result>([options = std::move(options)]() mutable -> Result {
        GError* error = nullptr;
        char* dir = g_dir_make_tmp("orvexia-tray-XXXXXX", &error);
        if (dir == nullptr)
            return std::unexpected("tray folder not created: " + take_error(error));
        auto icon = std::make_unique<AppIndicatorIcon>(std::move(options), dir);
        g_free(dir);
        if (auto started = icon->start(); !started)
            return std::unexpected(started.error());
        return icon.release();
    });
    if (!made)
        return std::unexpected(made.error());
    return std::unique_ptr<TrayIconHandle>(*made);
}

}  // namespace orvexia::shell
