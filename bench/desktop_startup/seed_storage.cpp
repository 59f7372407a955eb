// Writes local-storage entries of the agent's page origin (orvexia://localhost)
// into a web data folder, through WebKitGTK itself, so that the agent's web view
// finds them there at its next start; and reads them back. This is how the
// benchmark leaves an enrolled page behind without driving the activation
// screen: the entries the activation screen would have stored.
//
// usage: seed-storage <web data folder> [key=value | key]...
// Sets every key=value, then prints the value of every named key as one JSON
// object (null for a key that holds none).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <vector>

static std::vector<std::pair<std::string, std::string>> g_sets;
static std::vector<std::string> g_keys;
static int g_status = 1;

static void serve(WebKitURISchemeRequest* request, gpointer) {
    static const char page[] = "<!doctype html><title>seed</title>";
    GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
    g_object_unref(stream);
}

static std::string js_string(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

static void on_result(GObject* view, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value == nullptr) {
        std::fprintf(stderr, "seed-storage: %s\n", error->message);
        g_error_free(error);
    } else {
        char* text = jsc_value_to_string(value);
        std::printf("%s\n", text);
        g_free(text);
        g_object_unref(value);
        g_status = 0;
    }
    // The storage is written behind the page's back: give it time to reach disk
    // before the process, and with it the web context, ends.
    g_timeout_add(
        g_sets.empty() ? 0 : 3000,
        [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

static void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED)
        return;
    std::string script;
    for (const auto& [key, value] : g_sets)
        script += "localStorage.setItem(" + js_string(key) + ", " + js_string(value) + ");";
    script += "JSON.stringify({";
    for (const auto& key : g_keys)
        script += js_string(key) + ": localStorage.getItem(" + js_string(key) + "),";
    script += "})";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        on_result, nullptr);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed-storage <web data folder> [key=value | key]...\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        if (eq != std::string::npos)
            g_sets.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
        g_keys.push_back(eq == std::string::npos ? arg : arg.substr(0, eq));
    }
    gtk_init(nullptr, nullptr);
    // The agent's web context: website data under <folder>/data and <folder>/cache.
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", (dir + "/data").c_str(),
                                        "base-cache-directory", (dir + "/cache").c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(context, "orvexia", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "orvexia");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "orvexia");
    GtkWidget* view = webkit_web_view_new_with_context(context);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "orvexia://localhost/");
    gtk_main();
    gtk_widget_destroy(window);
    g_object_unref(context);
    return g_status;
}
