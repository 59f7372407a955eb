// The entry point of the GTK host module.
#include "shell/host_module.h"

extern "C" __attribute__((visibility("default"))) orvexia::shell::AppBuilder*
orvexia_make_gtk_app_builder(const orvexia::shell::GtkHostOptions* options) {
    return orvexia::shell::make_gtk_app_builder(*options).release();
}
