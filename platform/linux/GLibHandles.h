#pragma once

#include <gio/gio.h>
#include <glib.h>

#include <memory>
#include <utility>

// Owning handles for GLib, GObject and GIO objects: each releases its object with the right call.
namespace lm {

struct GSourceDeleter {
    void operator()(GSource* s) const {
        g_source_destroy(s);
        g_source_unref(s);
    }
};
struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
struct GStrvDeleter {
    void operator()(gchar** v) const { g_strfreev(v); }
};
struct GKeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_unref(k); }
};
struct GMainLoopDeleter {
    void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
};
struct GMainContextDeleter {
    void operator()(GMainContext* c) const { g_main_context_unref(c); }
};
struct GObjectDeleter {
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct GVariantDeleter {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct GDBusNodeInfoDeleter {
    void operator()(GDBusNodeInfo* n) const { g_dbus_node_info_unref(n); }
};

using SourcePtr = std::unique_ptr<GSource, GSourceDeleter>;
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;
using StrvPtr = std::unique_ptr<gchar*, GStrvDeleter>;
using KeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileDeleter>;
using MainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopDeleter>;
using MainContextPtr = std::unique_ptr<GMainContext, GMainContextDeleter>;
template <typename T>
using ObjectPtr = std::unique_ptr<T, GObjectDeleter>;
using VariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;
using NodeInfoPtr = std::unique_ptr<GDBusNodeInfo, GDBusNodeInfoDeleter>;

// Takes ownership of a floating reference (g_variant_new_*, a builder's end) or of a full
// one (g_variant_get_child_value, g_variant_parse, a call's reply). A full reference is
// taken as it is: sinking it would add a second reference that nobody drops.
inline VariantPtr takeVariant(GVariant* v) {
    return VariantPtr(v ? g_variant_take_ref(v) : nullptr);
}

// Collects a GError written through an out pointer: `ErrorSlot err; f(..., err.out());`
class ErrorSlot {
  public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() {
        if (raw_)
            g_error_free(raw_);
    }
    GError** out() { return &raw_; }
    explicit operator bool() const { return raw_ != nullptr; }
    const GError* get() const { return raw_; }
    ErrorPtr release() { return ErrorPtr(std::exchange(raw_, nullptr)); }

  private:
    GError* raw_ = nullptr;
};

// A source id from g_timeout_add and friends, removed when the holder goes.
class SourceId {
  public:
    SourceId() = default;
    explicit SourceId(guint id) : id_(id) {}
    SourceId(SourceId&& o) noexcept : id_(o.release()) {}
    SourceId& operator=(SourceId&& o) noexcept {
        reset(o.release());
        return *this;
    }
    ~SourceId() { reset(); }
    void reset(guint id = 0) {
        if (id_)
            g_source_remove(id_);
        id_ = id;
    }
    // Forget the id without removing the source (it removed itself).
    guint release() { return std::exchange(id_, 0u); }
    explicit operator bool() const { return id_ != 0; }

  private:
    guint id_ = 0;
};

}  // namespace lm
