/*
 * Puts shuffle and repeat on the session bus as two properties and translates between the page's
 * words and the bus's. Reads are answered from the modes last given to show(), which also signals
 * what changed. A write from the bus changes nothing here: it goes to the request handler, and the
 * stored modes follow only when show() is called with the new ones.
 */
#include "shell/gtk_bus_play_modes.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>
#include <gio/gio.h>

#include "platform/log.hpp"

namespace mervo {
namespace {

constexpr const char* objectPath = "/org/mpris/MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* introspection = R"(<node>
  <interface name="org.mpris.MediaPlayer2.Player">
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
  </interface>
</node>)";

// Page's word first, bus's word second; both lookups below search this one table, so the two
// directions can't disagree.
constexpr std::array<std::pair<const char*, const char*>, 3> repeatWords{{
    {"off", "None"},
    {"all", "Playlist"},
    {"one", "Track"},
}};

}  // namespace

std::optional<std::string> loopStatusOfRepeat(const std::string& repeat) {
    for (const auto& [page, bus] : repeatWords) {
        if (repeat == page) return bus;
    }
    return std::nullopt;
}

std::optional<std::string> repeatOfLoopStatus(const std::string& loopStatus) {
    for (const auto& [page, bus] : repeatWords) {
        if (loopStatus == bus) return page;
    }
    return std::nullopt;
}

struct BusPlayModes::Impl {
    RequestHandler onRequest;
    Modes modes;
    GDBusConnection* connection = nullptr;
    guint registration = 0;

    // GDBus checks names against the introspection data before it calls, so a name other than
    // Shuffle is LoopStatus. The new variant is floating, and whoever receives it takes it over.
    GVariant* property(const char* name) const {
        if (g_strcmp0(name, "Shuffle") == 0) return g_variant_new_boolean(modes.shuffle);
        return g_variant_new_string(loopStatusOfRepeat(modes.repeat).value_or("None").c_str());
    }

    bool request(const char* name, GVariant* value, GError** error) const {
        Request asked;
        if (g_strcmp0(name, "Shuffle") == 0) {
            asked.shuffle = g_variant_get_boolean(value) != FALSE;
        } else {
            // GDBus has already checked the value's type against the introspection data, so it is
            // a string here.
            std::string status = g_variant_get_string(value, nullptr);
            asked.repeat = repeatOfLoopStatus(status);
            if (!asked.repeat) {
                g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                            "LoopStatus is \"None\", \"Playlist\" or \"Track\", not \"%s\"", status.c_str());
                return false;
            }
        }
        // The page applies it and reports back; only then does the bus hear of it.
        onRequest(asked);
        // Success tells the bus caller that the request was passed on, not that the modes have
        // changed.
        return true;
    }

    void announce(const char* name) const {
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&changed, "{sv}", name, property(name));
        // No destination means a broadcast. g_variant_new uses up the builder, so it needs no
        // clearing, and the null stands for an empty list of invalidated properties.
        g_dbus_connection_emit_signal(connection, nullptr, objectPath, "org.freedesktop.DBus.Properties",
                                      "PropertiesChanged",
                                      g_variant_new("(sa{sv}as)", playerInterface, &changed, nullptr), nullptr);
    }
};

namespace {

using Impl = BusPlayModes::Impl;

GVariant* onGetProperty(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
                        gpointer self) {
    return static_cast<Impl*>(self)->property(name);
}

gboolean onSetProperty(GDBusConnection*, const char*, const char*, const char*, const char* name, GVariant* value,
                       GError** error, gpointer self) {
    return static_cast<Impl*>(self)->request(name, value, error) ? TRUE : FALSE;
}

const GDBusInterfaceVTable propertyTable{
    .method_call = nullptr, .get_property = onGetProperty, .set_property = onSetProperty, .padding = {}};

}  // namespace

std::unique_ptr<BusPlayModes> BusPlayModes::publish(RequestHandler onRequest) {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection) {
        logf("window: shuffle and repeat stay off the session bus: {}", error ? error->message : "no bus");
        g_clear_error(&error);
        return nullptr;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
    auto impl = std::make_unique<Impl>();
    impl->onRequest = std::move(onRequest);
    impl->connection = connection;
    // The callbacks get the bare Impl pointer. It stays valid when the unique_ptr is moved into
    // the BusPlayModes below, since the Impl itself doesn't move.
    impl->registration = g_dbus_connection_register_object(connection, objectPath, node->interfaces[0], &propertyTable,
                                                           impl.get(), nullptr, &error);
    // The registration holds its own reference to the interface description, so the node can go
    // whether or not registering worked.
    g_dbus_node_info_unref(node);
    if (impl->registration == 0) {
        logf("window: shuffle and repeat stay off the session bus: {}", error ? error->message : "not registered");
        g_clear_error(&error);
        g_object_unref(connection);
        return nullptr;
    }
    return std::unique_ptr<BusPlayModes>(new BusPlayModes(std::move(impl)));
}

BusPlayModes::BusPlayModes(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BusPlayModes::~BusPlayModes() {
    // Unregister while the connection is still held and before impl_ is freed, as the registered
    // callbacks point into it.
    g_dbus_connection_unregister_object(impl_->connection, impl_->registration);
    g_object_unref(impl_->connection);
}

void BusPlayModes::show(const Modes& modes) {
    // The new modes are stored first because announce() reads them back through property(). Going
    // from shuffle off to on with repeat still "all" sends one signal, for Shuffle; equal modes
    // send none.
    Modes before = std::exchange(impl_->modes, modes);
    if (before.shuffle != modes.shuffle) impl_->announce("Shuffle");
    if (before.repeat != modes.repeat) impl_->announce("LoopStatus");
}

}  // namespace mervo
