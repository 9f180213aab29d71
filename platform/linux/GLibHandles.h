#pragma once

#include <glib.h>

#include <memory>
#include <utility>

namespace lm {

struct GSourceDeleter {
    void operator()(GSource* s) const {
        g_source_destroy(s);
        g_source_unref(s);
    }
};
using SourcePtr = std::unique_ptr<GSource, GSourceDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GKeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_unref(k); }
};
using KeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileDeleter>;

struct GMainLoopDeleter {
    void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
};
using MainLoopPtr = std::unique_ptr<GMainLoop, GMainLoopDeleter>;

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
