/*
 * Runs GTK, GIO and libnotify calls through call_on_main_loop and hands each outcome back as a
 * std::expected. Arguments are copied into the lambdas, so the work does not lean on the caller's
 * string views. A GError becomes message text in take_error, and a cancelled save dialog counts as
 * success without a path.
 */
#include "shell/gtk_facilities.h"

#include <gtk/gtk.h>
#include <libnotify/notify.h>

#include "shell/main_loop.h"

namespace orvexia::shell {

namespace {

// Takes ownership: the message is copied before the error is freed, so a caller must not use the
// pointer afterwards. Null gives "unknown error".
std::string take_error(GError* error) {
    std::string text =
        error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr)
        g_error_free(error);
    return text;
}

}  // namespace

std::expected<void, std::string> GioUrlOpener::open(std::string_view url) {
    // Checked before anything is passed to the loop, so a refused URL never reaches the desktop's
    // handler.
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
                // Extensions come without their dot: "json" becomes the pattern "*.json".
                gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
            }
            // The chooser takes over the filter's floating reference, so it is not released here.
            gtk_file_chooser_add_filter(chooser, filter);
        }
        // This empty path stays the answer on cancel, and when the accepted choice has no local
        // filename.
        Result result = std::optional<std::filesystem::path>{};
        if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
            char* path = gtk_file_chooser_get_filename(chooser);
            if (path != nullptr) {
                result = std::optional<std::filesystem::path>(path);
                g_free(path);
            }
        }
        // A native dialog has no parent to release it; chooser is the same object and dies with
        // it.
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
            // Initialised on the first notification. A failure leaves the flag false, so the next
            // call tries again and the destructor skips notify_uninit.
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

}  // namespace orvexia::shell
