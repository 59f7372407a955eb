// The peer of the start-up benchmark: the least a WebKitGTK window needs to show
// the same page. One window and web view with the same kind of web context as
// the agent's (website data kept on disk, in the folder given), the page's build
// output served from disk under a custom scheme; no bridge, no policy, no tray,
// no single instance.
//
// With --answer, the idle figures' floor: the page may also post to a native
// handler named "bare", which answers every message at once with the same
// canned JSON text, the way the agent's bridge answers the page's reads (a
// string the page parses), without the portal behind it. That window also
// takes the agent's two settings that bear on idle CPU: its page drawn on the
// CPU, and WebKit's memory-footprint walk every 300 s instead of every 30 s.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

static std::string g_root;
static WebKitWebView* g_view = nullptr;
static std::string g_answer;

static gboolean answer(WebKitUserContentManager*, JSCValue* message,
                       WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), g_answer.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
}

static void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/")
        path = "/index.html";
    gchar* bytes = nullptr;
    gsize size = 0;
    if (!g_file_get_contents((g_root + path).c_str(), &bytes, &size, nullptr)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const char* type = g_str_has_suffix(path.c_str(), ".js")    ? "text/javascript"
                       : g_str_has_suffix(path.c_str(), ".css") ? "text/css"
                       : g_str_has_suffix(path.c_str(), ".svg") ? "image/svg+xml"
                                                                : "text/html";
    GInputStream* stream =
        g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), type);
    g_object_unref(stream);
}

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--answer")) {
        g_printerr(
            "usage: bare-window <page build output> <web data folder> [--answer <JSON file>]\n");
        return 2;
    }
    g_root = argv[1];
    const std::string data_dir = argv[2];
    if (argc == 5) {
        gchar* text = nullptr;
        if (!g_file_get_contents(argv[4], &text, nullptr, nullptr)) {
            g_printerr("bare-window: cannot read %s\n", argv[4]);
            return 2;
        }
        g_answer = text;
        g_free(text);
    }
    gtk_init(nullptr, nullptr);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", (data_dir + "/data").c_str(), "base-cache-directory",
        (data_dir + "/cache").c_str(), nullptr);
    WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
    if (!g_answer.empty())
        webkit_memory_pressure_settings_set_poll_interval(memory, 300.0);
    WebKitWebContext* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                        "memory-pressure-settings", memory, nullptr));
    webkit_memory_pressure_settings_free(memory);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (!g_answer.empty()) {
        g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(answer),
                         nullptr);
        webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare",
                                                                               nullptr);
    }
    g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "user-content-manager", content, nullptr));
    g_object_unref(content);
    if (!g_answer.empty()) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(g_view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
    g_signal_connect(
        g_view, "close",
        G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }), window);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(g_view, "bare://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
