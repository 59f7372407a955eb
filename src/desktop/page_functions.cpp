/*
 * Routes a page call by whether its name contains "|". Names without it go to commands_ with no
 * grant check here; the others must pass grant_ before serve picks a facility by the entry's
 * function name, and are answered before invoke returns. A path chosen through dialog|save is kept
 * in saved_paths_, which fs|write_file consults later, so the dialog has to come first.
 */
#include "desktop/page_functions.h"

#include "text/base64.h"

namespace orvexia {
namespace {

// A missing key, a value that is not a string and arguments that are not an object all read as
// empty text. A "url" of 5 thus becomes "", which url_allowed refuses.
std::string text_arg(const Json& args, const char* key) {
    if (!args.is_object())
        return {};
    const auto it = args.find(key);
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

CommandResult unavailable(std::string_view what) {
    return std::unexpected(std::string(what) + " is not available");
}

}  // namespace

void PageFunctions::invoke(const CommandCall& call, CommandReply reply) {
    if (call.name.find('|') == std::string::npos) {
        commands_.invoke(call, std::move(reply));
        return;
    }
    auto entry = grant_.check(call.name, call.window_label, call.origin);
    if (!entry) {
        reply(std::unexpected(entry.error()));
        return;
    }
    reply(serve(*entry, call.args));
}

CommandResult PageFunctions::serve(const GrantEntry& entry, const Json& args) {
    // Asked for on each call, since the host may not exist yet; f can be null below.
    shell::Facilities* f = facilities_ ? facilities_() : nullptr;
    const std::string_view fn = entry.function;
    if (fn == "dialog|save") {
        if (f == nullptr || f->save_dialog == nullptr)
            return unavailable("the save dialog");
        shell::SaveDialogOptions options;
        options.title = text_arg(args, "title");
        options.default_name = text_arg(args, "defaultPath");
        auto chosen = f->save_dialog->ask(options);
        // An error means the dialog failed. An empty optional means it was cancelled, which is
        // answered with null and records no path.
        if (!chosen)
            return std::unexpected(chosen.error());
        if (!*chosen)
            return nullptr;
        saved_paths_.remember(**chosen);
        return (*chosen)->string();
    }
    if (fn == "fs|write_file") {
        if (f == nullptr || f->file_writer == nullptr)
            return unavailable("file writing");
        const std::filesystem::path path = text_arg(args, "path");
        // The path is tested before the contents are decoded, so a refused path is reported even
        // when the base64 is bad too.
        if (auto allowed = saved_paths_.check_write(path); !allowed)
            return std::unexpected(allowed.error());
        auto bytes = base64_decode_strict(text_arg(args, "contentsB64"));
        if (!bytes)
            return std::unexpected("invalid base64: " + bytes.error());
        if (auto written = f->file_writer->write(path, *bytes); !written)
            return std::unexpected(written.error());
        return nullptr;
    }
    // No question is put to the user: both permission functions answer by whether a notifier
    // exists, and its absence is a plain no rather than an error.
    if (fn == "notification|is_permission_granted")
        return f != nullptr && f->notifier != nullptr;
    if (fn == "notification|request_permission") {
        return f != nullptr && f->notifier != nullptr ? "granted" : "denied";
    }
    if (fn == "notification|notify") {
        if (f == nullptr || f->notifier == nullptr)
            return unavailable("notifications");
        if (auto shown = f->notifier->notify(text_arg(args, "title"), text_arg(args, "body"));
            !shown) {
            return std::unexpected(shown.error());
        }
        return nullptr;
    }
    if (fn == "opener|open_url") {
        const std::string url = text_arg(args, "url");
        // Tested before the opener is looked up, so a refused URL gets the same answer with or
        // without a host.
        if (!PageGrant::url_allowed(url))
            return std::unexpected("URL not allowed: " + url);
        if (f == nullptr || f->url_opener == nullptr)
            return unavailable("the URL opener");
        if (auto opened = f->url_opener->open(url); !opened)
            return std::unexpected(opened.error());
        return nullptr;
    }
    // Events and the window controls are the page bridge's own (listen, windowControl).
    return std::unexpected("Command " + std::string(fn) + " is handled by the page bridge");
}

}  // namespace orvexia
