// The only file that includes the GTK and WebKit headers: they are large, and
// keeping them here keeps them out of every other build step.
#include "shell/gtk_shell.hpp"

#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "core/constants.hpp"
#include "platform/log.hpp"
#include "platform/navigation.hpp"
#include "shell/gtk_bus_play_modes.hpp"

namespace mervo {
namespace {

// The name under which the page posts "start moving the window" (see
// frontend/src/frame/windowDrag.ts). WebKit exposes it to the page as
// window.webkit.messageHandlers.mervoMoveWindow.
constexpr const char* moveWindowMessage = "mervoMoveWindow";
// The name under which the page posts its shuffle and repeat whenever they
// change (see frontend/src/player/windowPlayModes.ts), and the event by which
// it hears of a change asked for over the session bus.
constexpr const char* playModesMessage = "mervoPlayModes";
constexpr const char* playModesEvent = "mervo-play-modes";

using FileChoice = Result<std::optional<std::vector<std::string>>>;

// The answer a waiting pickFiles call gets. A dialog that goes away without
// a response (its window closed) still answers, so no caller waits forever.
class PendingChoice {
public:
    std::future<FileChoice> future() { return promise_.get_future(); }
    void answer(FileChoice choice) {
        if (answered_) return;
        answered_ = true;
        promise_.set_value(std::move(choice));
    }
    ~PendingChoice() { answer(fail("the file dialog was closed with the window")); }

private:
    std::promise<FileChoice> promise_;
    bool answered_ = false;
};

// Runs the task on the GTK main loop: at once when called there, else at the
// loop's next turn.
void postToMainLoop(std::function<void()> task) {
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string takeError(GError* error) {
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return message;
}

}  // namespace

// Everything below runs on the main loop's thread unless it says otherwise.
struct GtkShell::Impl {
    GtkShell* owner = nullptr;
    Options options;
    GtkWidget* window = nullptr;  // null once destroyed
    WebKitWebView* view = nullptr;
    bool shown = false;
    // Written on the main thread, read by any caller of pickFiles.
    std::atomic<bool> running{false};

    // The last primary-button press on the page: a window move can only start
    // from a press that is still held, at the place and time it happened.
    struct Press {
        double rootX = 0;
        double rootY = 0;
        guint32 time = 0;
        bool held = false;
    } press;

    // Shuffle and repeat on the session bus; none without a bus.
    std::unique_ptr<BusPlayModes> playModes;

    WebKitWebContext* makeContext();
    WebKitWebView* makeView(WebKitWebContext* context);
    GtkWidget* makeWindow();
    void openOutside(const std::string& address);
    void showFileDialog(const FileDialogOptions& dialog, std::shared_ptr<PendingChoice> pending);
    void askPageForPlayModes(const BusPlayModes::Request& request);
};

namespace {

using Impl = GtkShell::Impl;

gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, Impl* shell) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    NavigationVerdict verdict = judgeNavigation(address, shell->options.window.origin);
    // New windows of our own are never opened: the page has one window.
    if (verdict == NavigationVerdict::stay && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    if (verdict == NavigationVerdict::openOutside) shell->openOutside(address);
    return TRUE;
}

// window.open: the address goes to the system's browser, no view is made.
GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, Impl* shell) {
    std::string address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (judgeNavigation(address, shell->options.window.origin) == NavigationVerdict::openOutside) {
        shell->openOutside(address);
    }
    return nullptr;
}

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, Impl*) { return TRUE; }

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, Impl* shell) {
    if (event != WEBKIT_LOAD_FINISHED || shell->shown || !shell->window) return;
    shell->shown = true;
    gtk_widget_show_all(shell->window);
}

gboolean onButtonPress(GtkWidget*, GdkEventButton* event, Impl* shell) {
    if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) {
        shell->press = {.rootX = event->x_root, .rootY = event->y_root, .time = event->time, .held = true};
    }
    return FALSE;  // the page still gets the press
}

gboolean onButtonRelease(GtkWidget*, GdkEventButton* event, Impl* shell) {
    if (event->button == GDK_BUTTON_PRIMARY) shell->press.held = false;
    return FALSE;
}

void onMoveWindow(WebKitUserContentManager*, WebKitJavascriptResult*, Impl* shell) {
    if (!shell->press.held || !shell->window) return;
    shell->press.held = false;  // the window manager has the pointer from here on
    gtk_window_begin_move_drag(GTK_WINDOW(shell->window), GDK_BUTTON_PRIMARY, static_cast<gint>(shell->press.rootX),
                               static_cast<gint>(shell->press.rootY), shell->press.time);
}

// A text member of a posted object; "" when it is missing or not a text.
std::string textMember(JSCValue* object, const char* name) {
    JSCValue* member = jsc_value_object_get_property(object, name);
    std::string text;
    if (jsc_value_is_string(member)) {
        gchar* chars = jsc_value_to_string(member);
        text = chars;
        g_free(chars);
    }
    g_object_unref(member);
    return text;
}

void onPlayModes(WebKitUserContentManager*, WebKitJavascriptResult* result, Impl* shell) {
    JSCValue* posted = webkit_javascript_result_get_js_value(result);
    if (!shell->playModes || !jsc_value_is_object(posted)) return;
    JSCValue* shuffle = jsc_value_object_get_property(posted, "shuffle");
    bool shuffled = jsc_value_is_boolean(shuffle) && jsc_value_to_boolean(shuffle);
    g_object_unref(shuffle);
    std::string repeat = textMember(posted, "repeat");
    // A word the bus has no name for is not shown as some other one.
    if (!loopStatusOfRepeat(repeat)) return;
    shell->playModes->show({.shuffle = shuffled, .repeat = repeat});
}

void onDestroy(GtkWidget*, Impl* shell) {
    shell->window = nullptr;
    shell->view = nullptr;
    gtk_main_quit();
}

WebKitWebView* onAutomationCreateView(WebKitAutomationSession*, Impl* shell) { return shell->view; }

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, Impl* shell) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Mervo");
    int major = 0, minor = 0, micro = 0;
    std::sscanf(std::string(appVersion).c_str(), "%d.%d.%d", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(onAutomationCreateView), shell);
}

void onFileDialogResponse(GtkNativeDialog* dialog, gint response, std::shared_ptr<PendingChoice>* pending) {
    std::optional<std::vector<std::string>> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        chosen.emplace();
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* file = files; file; file = file->next) chosen->emplace_back(static_cast<char*>(file->data));
        g_slist_free_full(files, g_free);
    }
    (*pending)->answer(std::move(chosen));
    g_object_unref(dialog);
}

// The web process's memory budget. By default the engine starts releasing
// memory only past a third of its limit (the machine's memory, at most 3 GB),
// about 1 GB, and a page that is drawn while songs change grows toward it: in
// a soak its heap climbed 2 to 3 MiB a minute. The page itself needs about 150
// to 250 MB, the upper end with software GL, where the layers' textures live in
// this process. With a 400 MB limit the engine, at each check (every 30 s, its
// default), trims its caches once past half of it and, past 60%, empties
// them, drops compiled script and collects garbage in full; all of that
// is rebuilt on demand. No kill threshold: the engine must never end the page
// that plays.
WebKitMemoryPressureSettings* makeMemoryPressureSettings() {
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, 400);
    // The strict threshold first: WebKit refuses a conservative one that is
    // not below the strict one in place, and its default strict one is 0.5.
    webkit_memory_pressure_settings_set_strict_threshold(settings, 0.6);
    webkit_memory_pressure_settings_set_conservative_threshold(settings, 0.5);
    return settings;
}

}  // namespace

WebKitWebContext* GtkShell::Impl::makeContext() {
    const std::string& folder = options.window.profileFolder;
    WebKitWebsiteDataManager* data =
        folder.empty() ? webkit_website_data_manager_new(nullptr)
                       : webkit_website_data_manager_new("base-data-directory", (folder + "/data").c_str(),
                                                         "base-cache-directory", (folder + "/cache").c_str(), nullptr);
    WebKitMemoryPressureSettings* pressure = makeMemoryPressureSettings();
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", pressure, nullptr));
    webkit_memory_pressure_settings_free(pressure);
    g_object_unref(data);
    if (options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), this);
    }
    return context;
}

WebKitWebView* GtkShell::Impl::makeView(WebKitWebContext* context) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, fmt::format("script-message-received::{}", moveWindowMessage).c_str(),
                     G_CALLBACK(onMoveWindow), this);
    webkit_user_content_manager_register_script_message_handler(content, moveWindowMessage);
    g_signal_connect(content, fmt::format("script-message-received::{}", playModesMessage).c_str(),
                     G_CALLBACK(onPlayModes), this);
    webkit_user_content_manager_register_script_message_handler(content, playModesMessage);
    // The player starts the next song of its queue without a click.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    auto* made = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, "website-policies", policies, "is-controlled-by-automation",
                                              static_cast<gboolean>(options.automation), nullptr));
    g_object_unref(content);
    g_object_unref(policies);

    webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(made), FALSE);
    GdkRGBA black{.red = 0, .green = 0, .blue = 0, .alpha = 1};
    webkit_web_view_set_background_color(made, &black);

    g_signal_connect(made, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(made, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(made, "context-menu", G_CALLBACK(onContextMenu), this);
    g_signal_connect(made, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(made, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(made, "button-release-event", G_CALLBACK(onButtonRelease), this);
    return made;
}

GtkWidget* GtkShell::Impl::makeWindow() {
    const WindowOptions& settings = options.window;
    GtkWidget* made = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(made), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(made), settings.width, settings.height);
    GdkGeometry hints{};
    hints.min_width = settings.minWidth;
    hints.min_height = settings.minHeight;
    gtk_window_set_geometry_hints(GTK_WINDOW(made), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(GTK_WINDOW(made), GTK_WIN_POS_CENTER);

    // The view's own background is black too, but until the view has drawn
    // GTK paints the window's theme grey.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background-color: #000000; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(made), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    g_signal_connect(made, "destroy", G_CALLBACK(onDestroy), this);
    return made;
}

void GtkShell::Impl::openOutside(const std::string& address) {
    if (Status opened = owner->openURL(address); !opened) logf("window: {}", opened.error().message());
}

void GtkShell::Impl::showFileDialog(const FileDialogOptions& dialog, std::shared_ptr<PendingChoice> pending) {
    if (!window) {
        pending->answer(fail("can't show a file dialog: the window is closed"));
        return;
    }
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(dialog.title.c_str(), GTK_WINDOW(window),
                                                                GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!dialog.filterPattern.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, dialog.filterName.c_str());
        gtk_file_filter_add_pattern(filter, dialog.filterPattern.c_str());
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    }
    if (!dialog.defaultFolder.empty()) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dialog.defaultFolder.c_str());
    }
    // The handler holds the pending answer until the dialog is gone.
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(onFileDialogResponse), new std::shared_ptr<PendingChoice>(std::move(pending)),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<PendingChoice>*>(data); }, GConnectFlags{});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkShell::Impl::askPageForPlayModes(const BusPlayModes::Request& request) {
    if (!view) return;
    // Both values come from fixed words, never from the bus's text itself.
    std::string detail = request.shuffle ? fmt::format("{{shuffle: {}}}", *request.shuffle)
                                         : fmt::format("{{repeat: \"{}\"}}", request.repeat.value_or("off"));
    std::string script =
        fmt::format("window.dispatchEvent(new CustomEvent(\"{}\", {{detail: {}}}))", playModesEvent, detail);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

GtkShell::GtkShell(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) { impl_->owner = this; }

GtkShell::~GtkShell() = default;

Result<std::unique_ptr<GtkShell>> GtkShell::create(bool automation) {
    g_set_prgname("mervo");
    g_set_application_name("Mervo");
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        if (!display || !*display) display = g_getenv("WAYLAND_DISPLAY");
        return fail(display && *display ? fmt::format("can't open the window: cannot open display {}", display)
                                        : std::string("can't open the window: no display"));
    }
    auto impl = std::make_unique<Impl>();
    impl->options.automation = automation;
    return std::unique_ptr<GtkShell>(new GtkShell(std::move(impl)));
}

Status GtkShell::run(const WindowOptions& window) {
    Impl& shell = *impl_;
    shell.options.window = window;
    WebKitWebContext* context = shell.makeContext();
    shell.view = shell.makeView(context);
    g_object_unref(context);  // the view holds it
    shell.window = shell.makeWindow();
    gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));
    shell.playModes =
        BusPlayModes::publish([&shell](const BusPlayModes::Request& request) { shell.askPageForPlayModes(request); });
    webkit_web_view_load_uri(shell.view, shell.options.window.pageAddress.c_str());

    std::jthread hook = startHook(shell.options.window, *this);
    shell.running = true;
    gtk_main();
    shell.running = false;
    shell.playModes.reset();
    return {};
}

FileChoice GtkShell::pickFiles(const FileDialogOptions& options) {
    if (!impl_->running) return fail("can't show a file dialog: the window is not open");
    auto pending = std::make_shared<PendingChoice>();
    std::future<FileChoice> chosen = pending->future();
    postToMainLoop([impl = impl_.get(), options, pending] { impl->showFileDialog(options, pending); });
    return chosen.get();
}

Status GtkShell::openURL(const std::string& address) {
    if (Status openable = checkOpenableAddress(address); !openable) return openable;
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
        return fail(fmt::format("can't open {}: {}", address, takeError(error)));
    }
    return {};
}

bool gtkShellBuilt() { return true; }

Result<std::unique_ptr<WindowShell>> makeGtkShell(bool automation) {
    auto shell = GtkShell::create(automation);
    if (!shell) return std::unexpected(shell.error());
    return std::unique_ptr<WindowShell>(std::move(*shell));
}

void GtkShell::quit() {
    postToMainLoop([impl = impl_.get()] {
        if (impl->window) gtk_widget_destroy(impl->window);  // its destroy handler ends the loop
    });
}

}  // namespace mervo
