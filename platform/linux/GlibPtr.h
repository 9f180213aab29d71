#pragma once

#include <gio/gio.h>
#include <glib.h>

#include <memory>

namespace lm::glib {

// Owning handles for GLib and GIO objects: each releases its object with the right call.
struct ObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct Free {
    void operator()(gpointer p) const { g_free(p); }
};
struct StrvFree {
    void operator()(gchar** v) const { g_strfreev(v); }
};
struct NodeInfoUnref {
    void operator()(GDBusNodeInfo* n) const { g_dbus_node_info_unref(n); }
};
struct KeyFileUnref {
    void operator()(GKeyFile* k) const { g_key_file_unref(k); }
};

template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;
using String = std::unique_ptr<gchar, Free>;
using Strv = std::unique_ptr<gchar*, StrvFree>;
using NodeInfo = std::unique_ptr<GDBusNodeInfo, NodeInfoUnref>;
using KeyFile = std::unique_ptr<GKeyFile, KeyFileUnref>;

// Takes ownership of a floating or full reference to a variant.
inline Variant takeVariant(GVariant* v) {
    return Variant(v ? g_variant_ref_sink(v) : nullptr);
}

// Collects a GError written through an out pointer: `glib::ErrorSlot err; f(..., err.out());`
class ErrorSlot {
  public:
    GError** out() { return &raw_; }
    ~ErrorSlot() {
        if (raw_)
            g_error_free(raw_);
    }
    explicit operator bool() const { return raw_ != nullptr; }
    const GError* get() const { return raw_; }
    Error release() {
        Error e(raw_);
        raw_ = nullptr;
        return e;
    }
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;

  private:
    GError* raw_ = nullptr;
};

}  // namespace lm::glib
