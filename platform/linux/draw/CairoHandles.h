#pragma once

#include <cairo.h>
#include <glib-object.h>
#include <pango/pango.h>

#include <memory>

// Owning handles for cairo and pango objects.
namespace lm {

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoContextDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct CairoFontOptionsDeleter {
    void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct PangoFontDescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct PangoAttrListDeleter {
    void operator()(PangoAttrList* l) const { pango_attr_list_unref(l); }
};
struct PangoFontMetricsDeleter {
    void operator()(PangoFontMetrics* m) const { pango_font_metrics_unref(m); }
};

using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;
using CairoContext = std::unique_ptr<cairo_t, CairoContextDeleter>;
using CairoFontOptions = std::unique_ptr<cairo_font_options_t, CairoFontOptionsDeleter>;
using PangoFontMapHandle = std::unique_ptr<PangoFontMap, GObjectDeleter>;
using PangoContextHandle = std::unique_ptr<PangoContext, GObjectDeleter>;
using PangoLayoutHandle = std::unique_ptr<PangoLayout, GObjectDeleter>;
using PangoFontHandle = std::unique_ptr<PangoFont, GObjectDeleter>;
using PangoFontDescriptionHandle =
    std::unique_ptr<PangoFontDescription, PangoFontDescriptionDeleter>;
using PangoAttrListHandle = std::unique_ptr<PangoAttrList, PangoAttrListDeleter>;
using PangoFontMetricsHandle = std::unique_ptr<PangoFontMetrics, PangoFontMetricsDeleter>;

}  // namespace lm
