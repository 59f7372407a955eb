/*
 * Hosts the application's single page in a WebKitGTK view inside one GTK window. The builder
 * collects handlers and switches, then claims the single instance, opens the display and yields
 * the app; run() starts the loop, whose first idle callback creates the window and loads the page
 * from the application's own URI scheme. Page messages arrive through a script handler, are
 * checked and parsed, and go either to the window controls or to the registered command handler,
 * with the answer carried back by a shared reply object. Events travel the other way as script
 * calls. Work from other threads is queued to the loop thread, where the GTK and WebKit objects
 * live.
 */
#include "shell/gtk_host.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <iostream>

#include "config/asset_table.h"
#include "core/panic.h"
#include "shell/gtk_facilities.h"
#include "shell/gtk_tray.h"
#include "shell/main_loop.h"
#include "shell/page_bridge.h"
#include "shell/single_instance.h"

namespace orvexia::shell {

namespace {

constexpr const char* k_main_label = "main";
// How often the web process checks its memory footprint against WebKit's
// limits (see create_main_window).
constexpr double k_web_memory_poll_seconds = 300.0;

// One page call waiting for its answer. WebKit objects are touched only on the
// event-loop thread, so the last owner hands the object back there.
class PendingReply {
  public:
    // Takes its own references on both objects, because the answer may come long after the signal
    // handler that received them has returned.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)),
          context_(JSC_CONTEXT(g_object_ref(context))) {}
    // Runs when the last copy of the shared pointer is gone. If a command dropped its reply
    // callback without calling it, the page's promise would stay pending for good, so it is
    // rejected here instead.
    ~PendingReply() {
        if (!answered_) {
            webkit_script_message_reply_return_error_message(reply_,
                                                             "command ended without an answer");
        }
        webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }
    // The first answer wins and later ones are ignored, so a command that answers and then fails
    // cannot reply twice. answered_ has no lock; it relies on calls being made on the loop thread.
    void answer(const CommandResult& result) {
        if (answered_)
            return;
        answered_ = true;
        if (result) {
            // The result crosses as one JavaScript string made from its text, not as a structured
            // value, so the receiving script has to interpret it.
            JSCValue* value = jsc_value_new_string(context_, result->text().c_str());
            webkit_script_message_reply_return_value(reply_, value);
            g_object_unref(value);
        } else {
            webkit_script_message_reply_return_error_message(reply_, result.error().c_str());
        }
    }

  private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    bool answered_ = false;
};

// The custom deleter moves the deletion to the loop thread. The last copy may be released by a
// worker, and a plain delete there would touch the WebKit objects from the wrong thread.
std::shared_ptr<PendingReply> make_pending_reply(WebKitScriptMessageReply* reply, JSCContext* ctx) {
    return std::shared_ptr<PendingReply>(new PendingReply(reply, ctx), [](PendingReply* p) {
        invoke_on_main_loop([p] { delete p; });
    });
}

#ifdef ORVEXIA_AUTOMATION
// Test builds only: a driven session has no one at the desktop's dialog, so the
// save dialog answers with the path given on the command line, at once, without
// showing. An empty path answers as a cancel.
class AnsweredSaveDialog final : public SaveDialog {
  public:
    explicit AnsweredSaveDialog(std::filesystem::path answer) : answer_(std::move(answer)) {}
    std::expected<std::optional<std::filesystem::path>, std::string> ask(
        const SaveDialogOptions&) override {
        if (answer_.empty())
            return std::optional<std::filesystem::path>{};
        return std::optional<std::filesystem::path>(answer_);
    }

  private:
    std::filesystem::path answer_;
};

// The value after `name`, when the arguments hold it.
std::optional<std::string> arg_value(const std::vector<std::string>& args, std::string_view name) {
    // The first match decides. With the name as the last argument there is no value to take, so
    // the result is empty, just as when the name is absent.
    const auto it = std::find(args.begin(), args.end(), name);
    if (it == args.end() || std::next(it) == args.end())
        return std::nullopt;
    return *std::next(it);
}
#endif

class GtkApp;

// Window operations for the application's code. It keeps no GtkWindow of its own but asks the app
// for the current one each time, so it can be held before the window exists and after it is
// destroyed.
class GtkMainWindowPort final : public MainWindow {
  public:
    explicit GtkMainWindowPort(GtkApp& app) : app_(app) {}
    std::expected<void, std::string> show() override;
    std::expected<void, std::string> hide() override;
    std::expected<void, std::string> minimize() override;
    std::expected<void, std::string> unminimize() override;
    std::expected<void, std::string> set_always_on_top(bool on) override;
    std::expected<void, std::string> set_focus() override;

  private:
    std::expected<void, std::string> on_window(std::function<void(GtkWindow*)> op);
    GtkApp& app_;
};

class WebViewEventSink final : public EventSink {
  public:
    explicit WebViewEventSink(GtkApp& app) : app_(app) {}
    std::expected<void, std::string> emit(std::string_view event, const Json& payload) override;

  private:
    GtkApp& app_;
};

// What the builder gathered before the app exists. GtkApp's constructor reads the facility
// switches to decide which pointers in facilities_ to fill, so changing them later has no effect
// there. commands is borrowed and stays null until a handler is registered.
struct Registered {
    SecondInstanceHandler on_second_instance;
    RuntimeUiStateHandle state;
    bool url_opener = false, os_info = false, dialogs = false, file_system = false,
         notifications = false, updater = false, autostart = false;
    SetupHandler setup;
    WindowEventHandler window_events;
    CommandHandler* commands = nullptr;
};

// Serves both as the App that is run and as the AppHandle passed to the handlers. The window port,
// the event sink and the facility pointers refer to this object or its members, so it must stay at
// one address; build() keeps it on the heap for that.
class GtkApp final : public App, public AppHandle {
  public:
    // notifier_ reads the product name from context_, so context_ must stay declared before it:
    // members are initialised in declaration order, whatever the order written here. The context
    // argument has already been moved from by then.
    GtkApp(GtkHostOptions options, Registered registered, AppContext context)
        : options_(std::move(options)),
          registered_(std::move(registered)),
          context_(std::move(context)),
          window_port_(*this),
          events_(*this),
          notifier_(context_.config.product_name) {
        automation_ = false;
#ifdef ORVEXIA_AUTOMATION
        automation_ = std::find(options_.args.begin(), options_.args.end(), k_arg_automation) !=
                      options_.args.end();
#endif
        // The tray is offered without being asked for. The facilities below are set only when
        // registered; otherwise their pointers keep their initial value.
        facilities_.tray = &tray_;
        if (registered_.url_opener)
            facilities_.url_opener = &url_opener_;
        if (registered_.os_info)
            facilities_.os_info = &os_info_;
        if (registered_.dialogs)
            facilities_.save_dialog = &save_dialog_;
#ifdef ORVEXIA_AUTOMATION
        // Comes after the normal assignment so that it replaces it. Without the path argument, an
        // automated session keeps the desktop's dialog; with an empty path, the dialog answers as
        // cancelled.
        if (automation_ && registered_.dialogs) {
            if (auto answer = arg_value(options_.args, k_arg_automation_save_path)) {
                answered_save_dialog_.emplace(*answer);
                facilities_.save_dialog = &*answered_save_dialog_;
            }
        }
#endif
        if (registered_.file_system)
            facilities_.file_writer = &file_writer_;
        if (registered_.notifications)
            facilities_.notifier = &notifier_;
    }

    void take_single_instance(std::unique_ptr<SingleInstanceServer> server) {
        single_instance_ = std::move(server);
    }

    // Called by the single-instance server with another launch's arguments and working directory.
    // The launch is moved into the queued closure, so it outlives this call and the handler runs
    // on the loop thread.
    void second_launch(SecondLaunch launch) {
        invoke_on_main_loop([this, launch = std::move(launch)] {
            if (registered_.on_second_instance) {
                run_guarded(
                    [&] { registered_.on_second_instance(*this, launch.args, launch.cwd); });
            }
        });
    }

    // App
    int run(RunEventHandler on_run_event) override {
        // Stored before the loop starts, because on_ready fires the first event from inside it.
        on_run_event_ = std::move(on_run_event);
        // g_unix_signal_add delivers the signal as an ordinary loop callback, not in signal
        // context, so calling exit() is allowed. The source stays installed: a second signal lands
        // here again, and exit() ignores it, instead of killing the process halfway through its
        // shutdown.
        auto quit_on_signal = +[](gpointer self) -> gboolean {
            static_cast<GtkApp*>(self)->exit(0);
            return G_SOURCE_CONTINUE;
        };
        g_unix_signal_add(SIGTERM, quit_on_signal, this);
        g_unix_signal_add(SIGINT, quit_on_signal, this);
        // The window is created from an idle callback so that gtk_main is already running. A setup
        // or ready handler may then call exit() at once: gtk_main_quit needs a running loop to
        // end. G_SOURCE_REMOVE makes it run once.
        g_idle_add(
            +[](gpointer self) -> gboolean {
                static_cast<GtkApp*>(self)->on_ready();
                return G_SOURCE_REMOVE;
            },
            this);
        gtk_main();
        // Nothing is joined: workers end with the process.
        single_instance_.reset();
        // The loop has returned by now, so GTK dispatches no more events while this handler works.
        // The exit code was fixed earlier, in exit().
        fire(RunEvent::exit);
        return exit_code_;
    }

    // AppHandle
    MainWindow* window(std::string_view label) override {
        // An unknown label gives null. The main label gives the port even while there is no
        // window; its operations then report that on the loop thread.
        return label == k_main_label ? &window_port_ : nullptr;
    }
    EventSink& events() override {
        return events_;
    }
    Facilities& facilities() override {
        return facilities_;
    }
    const AppContext& context() const override {
        return context_;
    }
    // Can be called from another thread and more than once; the first call to run decides the
    // code. If exit(3) is followed by the exit(0) from on_destroy, run() still returns 3.
    void exit(int code) override {
        invoke_on_main_loop([this, code] {
            if (exiting_)
                return;
            // Set before the event is fired, so a handler that itself calls exit() during
            // exit_requested does not start a second round.
            exiting_ = true;
            exit_code_ = code;
            fire(RunEvent::exit_requested);
            gtk_main_quit();
        });
    }
    void run_on_main(std::function<void()> fn) override {
        invoke_on_main_loop(std::move(fn));
    }

    // Null before create_main_window and after on_destroy, so callers must check it. The pointer
    // is not a held reference and should not be kept across loop iterations.
    GtkWindow* gtk_window() const {
        return window_ != nullptr ? GTK_WINDOW(window_) : nullptr;
    }
    WebKitWebView* web_view() const {
        return view_;
    }

  private:
    std::ostream& err() {
        return options_.err != nullptr ? *options_.err : std::cerr;
    }

    void fire(RunEvent event) {
        if (on_run_event_)
            on_run_event_(*this, event);
    }

    // The window comes first, so the ready and setup handlers, in that order, can already use the
    // window port. The page has only begun to load at this point.
    void on_ready() {
        create_main_window();
        fire(RunEvent::ready);
        if (registered_.setup)
            registered_.setup(*this);
    }

    // Builds from the inside out: data manager, web context, script manager, view, window. The
    // page load comes last, because the scheme handler, the injected scripts and the policy
    // signals must be in place before the first document is requested.
    void create_main_window() {
        const WindowConfig& config = main_window_config(context_.config);

        WebKitWebsiteDataManager* data = nullptr;
        // An automated session, or one without a data directory, keeps its website data in memory
        // only. Driven runs therefore start empty and leave the user's stored data alone.
        if (options_.web_data_dir && !automation_) {
            const std::string base = (*options_.web_data_dir / "data").string();
            const std::string cache = (*options_.web_data_dir / "cache").string();
            data = webkit_website_data_manager_new("base-data-directory", base.c_str(),
                                                   "base-cache-directory", cache.c_str(), nullptr);
        } else {
            data = webkit_website_data_manager_new_ephemeral();
        }
        // The web process measures its own memory footprint on this period
        // (a walk of its whole memory map) to react to memory pressure; at
        // WebKit's default of 30 s that walk is a large share of what the
        // page's process spends while nothing changes. The limits stay WebKit's.
        WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
        webkit_memory_pressure_settings_set_poll_interval(memory, k_web_memory_poll_seconds);
        // Both properties can be set only at construction, hence g_object_new. The context copies
        // the memory settings and takes its own reference on the data manager, so the local ones
        // are released right after.
        web_context_ =
            WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                            "memory-pressure-settings", memory, nullptr));
        webkit_memory_pressure_settings_free(memory);
        g_object_unref(data);
        const std::string scheme(k_app_scheme);
        // The handler gets this object as a raw pointer and no destroy notifier, so the app must
        // outlive any request the context can still make.
        webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(),
                                               &GtkApp::on_scheme_request, this, nullptr);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
        // WebKit knows nothing about a custom scheme by itself. Marked secure, it is treated like
        // https for mixed content; marked CORS enabled, it can be the target of CORS requests.
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
#ifdef ORVEXIA_AUTOMATION
        if (automation_) {
            webkit_web_context_set_automation_allowed(web_context_, TRUE);
            g_signal_connect(web_context_, "automation-started",
                             G_CALLBACK(&GtkApp::on_automation_started), this);
        }
#endif

        // The handler lives in the bridge world, whose one script runs in the top
        // frame only: no frame inside the page can post to it (see page_bridge.h).
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        const std::string world(k_bridge_world_name);
        // This script names no world, so it runs among the page's own globals, while the next one
        // runs in the named bridge world with separate globals and the same DOM. Both are injected
        // at document start, before the page's scripts.
        WebKitUserScript* door = webkit_user_script_new(
            std::string(page_bridge_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, door);
        webkit_user_script_unref(door);
        WebKitUserScript* bridge = webkit_user_script_new_for_world(
            std::string(bridge_world_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
        webkit_user_content_manager_add_script(content, bridge);
        webkit_user_script_unref(bridge);
        const std::string handler_name(k_bridge_handler_name);
        // The handler name is the signal's detail, so only messages posted under that name arrive.
        // Connecting comes before registering: the other way round, a message could arrive with
        // nobody listening.
        g_signal_connect(content, ("script-message-with-reply-received::" + handler_name).c_str(),
                         G_CALLBACK(&GtkApp::on_script_message), this);
        // The world given here must be the one the bridge script was created for; in another world
        // the handler would not be visible to it.
        webkit_user_content_manager_register_script_message_handler_with_reply(
            content, handler_name.c_str(), world.c_str());

        // Context, content manager and automation flag are fixed at construction. The new view
        // carries a floating reference, which the window takes over in gtk_container_add below;
        // view_ itself owns nothing.
        view_ = WEBKIT_WEB_VIEW(g_object_new(
            WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", content,
            "is-controlled-by-automation", automation_ ? TRUE : FALSE, nullptr));
        g_object_unref(content);
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_enable_javascript(settings, TRUE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
        // The page is drawn on the CPU, only where it changed. It stands still
        // nearly all day; on a GL compositor each changed frame composites the
        // whole window, and under a software GL (a virtual machine, a remote
        // desktop, a display without a GPU) one minute's tick of a relative
        // time cost 100-200 ms of CPU. What this gives up is the blur behind
        // the dialogs' veil and the bottom bar, which are then only dimmed.
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifdef ORVEXIA_RELEASE_BUILD
        webkit_settings_set_enable_developer_extras(settings, FALSE);
#else
        webkit_settings_set_enable_developer_extras(settings, TRUE);
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
        g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkApp::on_decide_policy), this);
        g_signal_connect(view_, "create", G_CALLBACK(&GtkApp::on_create), this);
        g_signal_connect(view_, "close", G_CALLBACK(&GtkApp::on_view_close), this);
#ifdef ORVEXIA_RELEASE_BUILD
        // Returning TRUE tells WebKit that the menu has been dealt with, so none is shown in
        // release builds.
        g_signal_connect(
            view_, "context-menu",
            G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                           gpointer) -> gboolean { return TRUE; }),
            nullptr);
#endif

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(window_);
        gtk_window_set_title(window, config.title.c_str());
        gtk_window_set_default_size(window, config.width, config.height);
        // Only the minimum size is flagged in the hints, so GTK ignores the other zeroed fields.
        GdkGeometry hints{};
        hints.min_width = config.min_width;
        hints.min_height = config.min_height;
        gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
        if (config.centered)
            gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        gtk_window_set_decorated(window, config.decorations ? TRUE : FALSE);
        gtk_window_set_resizable(window, config.resizable ? TRUE : FALSE);
        gtk_window_set_deletable(window, config.closable ? TRUE : FALSE);
        gtk_window_set_keep_above(window, config.always_on_top ? TRUE : FALSE);
        gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar ? TRUE : FALSE);
        gtk_window_set_accept_focus(window, config.focusable ? TRUE : FALSE);
        const WindowIcon& icon = context_.default_window_icon;
        // The pixbuf uses the icon's bytes in place and gets no release function, so context_ must
        // keep them unchanged while the window uses the icon. The row length is width * 4 with no
        // padding: an icon 32 pixels wide takes 128 bytes a row.
        GdkPixbuf* pixbuf =
            gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                     icon.height, icon.width * 4, nullptr, nullptr);
        gtk_window_set_icon(window, pixbuf);
        g_object_unref(pixbuf);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkApp::on_delete_event), this);
        g_signal_connect(window_, "destroy", G_CALLBACK(&GtkApp::on_destroy), this);

        // The start page is addressed as the bare root: "index.html" loads the origin followed by
        // "/", while "about.html" would load the origin followed by "/about.html".
        const std::string url = std::string(k_app_origin) + "/" +
                                (config.url == "index.html" ? std::string() : config.url);
        webkit_web_view_load_uri(view_, url.c_str());
        if (config.visible) {
            // In the other branch the view is still marked visible, because a later show() calls
            // gtk_widget_show on the window alone and would otherwise bring up an empty window.
            gtk_widget_show_all(window_);
        } else {
            gtk_widget_show(GTK_WIDGET(view_));
        }
    }

    // Asks the window-event handler; true when the close goes ahead.
    bool close_allowed() {
        WindowEvent event{k_main_label, WindowEventKind::close_requested};
        if (registered_.window_events) {
            run_guarded([&] { registered_.window_events(*this, event); });
        }
        return !event.prevent_close;
    }

    // Carries out one title-bar request from the page and answers on each path. Queries return
    // their value, actions return JSON null, and an unknown operation is an error. An action that
    // has no effect, such as the internal toggle on a fixed-size window, still answers null.
    void window_control(const std::string& operation, const std::shared_ptr<PendingReply>& reply) {
        GtkWindow* window = gtk_window();
        if (window == nullptr)
            return reply->answer(std::unexpected("window not found"));
        const auto toggle_maximize = [window] {
            if (gtk_window_is_maximized(window)) {
                gtk_window_unmaximize(window);
            } else {
                gtk_window_maximize(window);
            }
        };
        if (operation == "is-maximized") {
            return reply->answer(OrderedJson(gtk_window_is_maximized(window) != FALSE));
        } else if (operation == "minimize") {
            gtk_window_iconify(window);
        } else if (operation == "toggle-maximize") {
            toggle_maximize();
        } else if (operation == "internal-toggle-maximize") {
            // The double-click on the title bar's drag area: only a resizable
            // window changes its size.
            if (gtk_window_get_resizable(window))
                toggle_maximize();
        } else if (operation == "close") {
            // gtk_widget_destroy does not raise delete-event, so the handler has to be asked here.
            // The destruction runs on_destroy, which clears window_ and view_; the answer below
            // still works because the reply holds its own references.
            if (close_allowed())
                gtk_widget_destroy(window_);
        } else if (operation == "start-drag") {
            // The frameless window's title bar: GTK has no CSS drag regions.
            GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
            GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
            if (pointer != nullptr) {
                int x = 0, y = 0;
                // Gives screen coordinates, as gtk_window_begin_move_drag expects. The message
                // carries no GDK event, so the left button (1) and the current time stand in for
                // the event's own values.
                gdk_device_get_position(pointer, nullptr, &x, &y);
                gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
            }
        } else {
            return reply->answer(std::unexpected("unknown window operation: " + operation));
        }
        reply->answer(OrderedJson(nullptr));
    }

    // Answers one request for the application's scheme: an error for a foreign origin or an
    // unknown asset, otherwise status 200 with the asset's bytes. Each path must finish the
    // request, or the page would keep waiting for it.
    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
        auto* self = static_cast<GtkApp*>(self_ptr);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        // WebKit routes by scheme alone, so a URI with this scheme but another host also arrives
        // here and has to be turned away.
        if (uri == nullptr || !is_app_origin_uri(uri)) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                                "not the application's origin");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        const char* path = webkit_uri_scheme_request_get_path(request);
        ServeOptions options{
            self->context_.config.content_security_policy, {}, [](std::string_view note) {
                g_debug("%.*s", static_cast<int>(note.size()), note.data());
            }};
        std::optional<ServedAsset> served =
            serve_asset(self->context_.assets, path != nullptr ? path : "/", options);
        if (!served) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        const gsize size = served->body.size();
        // g_bytes_new copies the body, because WebKit may read the stream after this function has
        // returned and served is gone.
        GBytes* bytes = g_bytes_new(served->body.data(), size);
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        g_bytes_unref(bytes);
        WebKitURISchemeResponse* response =
            webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
        webkit_uri_scheme_response_set_status(response, 200, "OK");
        // Replacing the headers replaces the content type too, so it goes in here.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        std::string type = served->mime;
        // Text types get an explicit charset so that the view does not guess one: "text/html"
        // becomes "text/html; charset=utf-8", while "image/png" stays as it is.
        if (type.starts_with("text/") || type == "application/json" || type == "image/svg+xml") {
            type += "; charset=utf-8";
        }
        soup_message_headers_append(headers, "Content-Type", type.c_str());
        soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
        soup_message_headers_append(headers, "Cache-Control", "no-store");
        if (served->content_security_policy) {
            soup_message_headers_append(headers, "Content-Security-Policy",
                                        served->content_security_policy->c_str());
        }
        // The headers carry the type for the page's checks (nosniff); the
        // response's own type, set after them, is what the view renders by.
        webkit_uri_scheme_response_set_http_headers(response, headers);
        webkit_uri_scheme_response_set_content_type(response, type.c_str());
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
    }

    // Entry point for messages from the bridge script. Returning TRUE tells WebKit that the reply
    // is taken care of, now or later; each return path has either answered or left the pending
    // reply with whoever will.
    static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer self_ptr) {
        auto* self = static_cast<GtkApp*>(self_ptr);
        auto pending = make_pending_reply(reply, jsc_value_get_context(value));
        // Only the main window's page, while it shows the application's own
        // origin, may call: anything else it might show is not ours.
        const char* uri = self->view_ != nullptr ? webkit_web_view_get_uri(self->view_) : nullptr;
        if (uri == nullptr || !is_app_origin_uri(uri)) {
            pending->answer(
                std::unexpected("command refused: the window does not show the application"));
            return TRUE;
        }
        // The bridge world posts each message as its JSON text; nothing else is read.
        char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        // A value that is not a string is parsed as empty text, so it takes the same route as any
        // other message the parser judges.
        auto message = parse_bridge_message(text != nullptr ? text : "");
        g_free(text);
        if (!message) {
            pending->answer(std::unexpected(message.error()));
            return TRUE;
        }
        if (auto* control = std::get_if<WindowControlMessage>(&*message)) {
            self->window_control(control->operation, pending);
            return TRUE;
        }
        // The control case has returned above, so an invoke message is what remains. A further
        // kind of message would need its own branch first, since std::get throws on a mismatch.
        auto& invoke = std::get<InvokeMessage>(*message);
        if (self->registered_.commands == nullptr) {
            pending->answer(std::unexpected("no command handler"));
            return TRUE;
        }
        // The label and origin are constants, not values read from the message: the checks above
        // have already established who is calling.
        CommandCall call{k_main_label, std::string(k_app_origin), std::move(invoke.command),
                         std::move(invoke.args)};
        // The command may keep this callback and call it from a worker after invoke() has
        // returned. Each copy shares ownership of the pending reply, and the answer itself is
        // queued to the loop thread.
        CommandReply answer = [pending](CommandResult result) {
            invoke_on_main_loop([pending, result = std::move(result)] { pending->answer(result); });
        };
        // If the handler fails after having answered, whichever answer runs first is sent and the
        // other is dropped by PendingReply.
        if (!run_guarded([&] { self->registered_.commands->invoke(call, answer); })) {
            pending->answer(std::unexpected("command " + call.name + " failed"));
        }
        return TRUE;
    }

    // TRUE means the decision was made here, FALSE leaves it to WebKit's default. Responses take
    // the default, since the navigation behind them was judged earlier.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer) {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;
        // Navigations (the page's own frames included) stay on the application's
        // origin; new windows are never opened; a dropped file would navigate to
        // file:// and is refused the same way.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            const char* uri = webkit_uri_request_get_uri(request);
            if (uri != nullptr && is_app_origin_uri(uri)) {
                webkit_policy_decision_use(decision);
                return TRUE;
            }
        }
        // Reached by navigations with a foreign or missing URI and by the remaining decision
        // types, new windows among them, so whatever is not expressly allowed is refused.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // Returning no view makes a window.open() from the page fail, a second stop besides the policy
    // decision.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
        return nullptr;
    }

    static void on_view_close(WebKitWebView*, gpointer self_ptr) {
        auto* self = static_cast<GtkApp*>(self_ptr);
        if (self->window_ != nullptr)
            gtk_widget_destroy(self->window_);
    }

    // FALSE lets GTK go on and destroy the window, which leads to on_destroy; TRUE keeps it open.
    static gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer self_ptr) {
        return static_cast<GtkApp*>(self_ptr)->close_allowed() ? FALSE : TRUE;
    }

    static void on_destroy(GtkWidget*, gpointer self_ptr) {
        auto* self = static_cast<GtkApp*>(self_ptr);
        // Both pointers are cleared before the handler runs, because the view goes down with its
        // window. Code called from the handler then gets "window not found" instead of a dying
        // widget.
        self->window_ = nullptr;
        self->view_ = nullptr;
        WindowEvent event{k_main_label, WindowEventKind::destroyed};
        if (self->registered_.window_events) {
            run_guarded([&] { self->registered_.window_events(*self, event); });
        }
        // The last window closing ends the application.
        self->exit(0);
    }

#ifdef ORVEXIA_AUTOMATION
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self_ptr) {
        auto* self = static_cast<GtkApp*>(self_ptr);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, self->context_.config.product_name.c_str());
        const SemanticVersion& v = self->context_.package.version;
        webkit_application_info_set_version(info, static_cast<guint64>(v.major),
                                            static_cast<guint64>(v.minor),
                                            static_cast<guint64>(v.patch));
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // The automation session asks for a view to drive and gets the one already on screen, so
        // tests work on the real window rather than on a new one.
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer app) -> WebKitWebView* {
                             return static_cast<GtkApp*>(app)->view_;
                         }),
                         self);
    }
#endif

    GtkHostOptions options_;
    Registered registered_;
    AppContext context_;
    GtkMainWindowPort window_port_;
    WebViewEventSink events_;
    GioUrlOpener url_opener_;
    SystemOsInfo os_info_;
    GtkSaveDialog save_dialog_;
#ifdef ORVEXIA_AUTOMATION
    std::optional<AnsweredSaveDialog> answered_save_dialog_;
#endif
    PosixFileWriter file_writer_;
    LibnotifyNotifier notifier_;
    GtkTray tray_;
    Facilities facilities_;
    // Declared after registered_ and therefore destroyed before it: the server's callback reaches
    // second_launch, which reads registered_. This matters when build() fails after the claim and
    // run() never resets it.
    std::unique_ptr<SingleInstanceServer> single_instance_;
    RunEventHandler on_run_event_;
    bool automation_ = false;
    bool exiting_ = false;
    int exit_code_ = 0;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    WebKitWebContext* web_context_ = nullptr;
};

// On the loop thread the operation runs at once and a missing window is reported. From another
// thread it is queued and success is returned immediately, so there success means only that it was
// queued; a window gone by then is skipped silently.
std::expected<void, std::string> GtkMainWindowPort::on_window(std::function<void(GtkWindow*)> op) {
    if (on_main_loop_thread()) {
        GtkWindow* window = app_.gtk_window();
        if (window == nullptr)
            return std::unexpected("window not found");
        op(window);
        return {};
    }
    invoke_on_main_loop([this, op = std::move(op)] {
        // Looked up when the operation runs, not when it is queued, since the window may be
        // destroyed in between.
        if (GtkWindow* window = app_.gtk_window())
            op(window);
    });
    return {};
}

std::expected<void, std::string> GtkMainWindowPort::show() {
    return on_window([](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
}
std::expected<void, std::string> GtkMainWindowPort::hide() {
    return on_window([](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}
std::expected<void, std::string> GtkMainWindowPort::minimize() {
    return on_window([](GtkWindow* w) { gtk_window_iconify(w); });
}
std::expected<void, std::string> GtkMainWindowPort::unminimize() {
    return on_window([](GtkWindow* w) { gtk_window_deiconify(w); });
}
std::expected<void, std::string> GtkMainWindowPort::set_always_on_top(bool on) {
    return on_window([on](GtkWindow* w) { gtk_window_set_keep_above(w, on ? TRUE : FALSE); });
}
std::expected<void, std::string> GtkMainWindowPort::set_focus() {
    // gtk_window_present does more than give focus: it also shows a hidden window and restores a
    // minimised one.
    return on_window([](GtkWindow* w) { gtk_window_present(w); });
}

// The payload is turned into text on the calling thread, so the queued work does not refer to the
// caller's JSON. As with the window port, an error comes back only on the loop thread; from
// elsewhere the outcome of the delivery is dropped.
std::expected<void, std::string> WebViewEventSink::emit(std::string_view event,
                                                        const Json& payload) {
    std::string name(event), text = to_json_text(payload);
    auto deliver = [this, name, text]() -> std::expected<void, std::string> {
        WebKitWebView* view = app_.web_view();
        if (view == nullptr)
            return std::unexpected("window not found");
        const char* uri = webkit_web_view_get_uri(view);
        // Tested at the moment of delivery, so an event is not handed to a document from another
        // origin.
        if (uri == nullptr || !is_app_origin_uri(uri))
            return std::unexpected("the window does not show the application");
        GVariantBuilder args;
        // Each dictionary key becomes a variable in the called function, so "event" and "payload"
        // must match the names its body uses. Passing the values as arguments also means that
        // quotes in the payload need no escaping.
        g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(name.c_str()));
        g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(text.c_str()));
        const std::string body(k_deliver_event_function);
        // The length -1 marks the body as null-terminated. No completion callback is given, so
        // success here means the call was sent, not that the page's listeners ran.
        webkit_web_view_call_async_javascript_function(view, body.c_str(), -1,
                                                       g_variant_builder_end(&args), nullptr,
                                                       nullptr, nullptr, nullptr, nullptr);
        return {};
    };
    if (on_main_loop_thread())
        return deliver();
    invoke_on_main_loop([deliver] { (void)deliver(); });
    return {};
}

// Mostly records what the program asks for; the work happens in build(). That call moves the
// registrations into the app, so a builder is good for one build.
class GtkAppBuilder final : public AppBuilder {
  public:
    explicit GtkAppBuilder(GtkHostOptions options) : options_(std::move(options)) {}

    void single_instance(SecondInstanceHandler handler) override {
        registered_.on_second_instance = std::move(handler);
        single_instance_ = true;
    }
    void manage(RuntimeUiStateHandle state) override { registered_.state = std::move(state); }
    void url_opener() override { registered_.url_opener = true; }
    void os_info() override { registered_.os_info = true; }
    void dialogs() override { registered_.dialogs = true; }
    void file_system() override { registered_.file_system = true; }
    void notifications() override { registered_.notifications = true; }
    // The update check itself lives with the desktop integration; the host only
    // carries the configured endpoint and key in the context.
    void updater() override { registered_.updater = true; }
    // The program keeps its own autostart entry; there is nothing the host adds.
    void autostart(std::vector<std::string>) override { registered_.autostart = true; }
    void setup(SetupHandler handler) override { registered_.setup = std::move(handler); }
    void window_events(WindowEventHandler handler) override {
        registered_.window_events = std::move(handler);
    }
    // Only the address is kept, so the handler must outlive the app that build() returns.
    void commands(CommandHandler& handler) override { registered_.commands = &handler; }

    // The app is made first because the claim's callback needs an object to reach. Its constructor
    // therefore runs before GTK is initialised and must not create widgets; that waits for
    // create_main_window.
    std::expected<std::unique_ptr<App>, std::string> build(AppContext context) override {
        auto app = std::make_unique<GtkApp>(options_, std::move(registered_), std::move(context));
        if (single_instance_) {
            std::error_code ec;
            // With an error code, current_path yields an empty path instead of throwing when the
            // working directory no longer exists.
            SecondLaunch self{options_.args, std::filesystem::current_path(ec)};
            GtkApp* raw = app.get();
            // Claimed before the display is opened, so a launch that only hands over its arguments
            // needs no GTK at all. The raw pointer in the callback relies on the app owning the
            // server.
            auto claim = claim_single_instance(
                options_.single_instance_dir, self,
                [raw](SecondLaunch launch) { raw->second_launch(std::move(launch)); },
                options_.single_instance_release_wait);
            if (!claim)
                return std::unexpected(claim.error());
            // No server in a successful claim means that another instance is running and has
            // received this launch. The error return below covers an end_process that comes back.
            if (!claim->server) {
                // Handed over: this launch ends here, before any window exists.
                options_.end_process(0);
                return std::unexpected("handed over to the running instance");
            }
            app->take_single_instance(std::move(claim->server));
        }
        // GTK wants a display; without one the build fails.
        if (!gtk_init_check(nullptr, nullptr)) {
            return std::unexpected("cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)");
        }
        return std::unique_ptr<App>(std::move(app));
    }

  private:
    GtkHostOptions options_;
    Registered registered_;
    bool single_instance_ = false;
};

}  // namespace

std::unique_ptr<AppBuilder> make_gtk_app_builder(GtkHostOptions options) {
    return std::make_unique<GtkAppBuilder>(std::move(options));
}

}  // namespace orvexia::shell
