#pragma once

#include <cairo.h>
#include <pango/pango.h>

#include <memory>

#include "platform/linux/GLibHandles.h"

// Owning handles for cairo and pango objects (pango's GObjects use the GLib handle).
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
struct PangoFontDescriptionDeleter {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct PangoAttrListDeleter {
    void operator()(PangoAttrList* l) const { pango_attr_list_unref(l); }
};
struct PangoItemDeleter {
    void operator()(PangoItem* i) const { pango_item_free(i); }
};
struct PangoGlyphStringDeleter {
    void operator()(PangoGlyphString* g) const { pango_glyph_string_free(g); }
};
struct PangoFontMetricsDeleter {
    void operator()(PangoFontMetrics* m) const { pango_font_metrics_unref(m); }
};

using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;
using CairoContext = std::unique_ptr<cairo_t, CairoContextDeleter>;
using CairoFontOptions = std::unique_ptr<cairo_font_options_t, CairoFontOptionsDeleter>;
using PangoFontMapHandle = ObjectPtr<PangoFontMap>;
using PangoContextHandle = ObjectPtr<PangoContext>;
using PangoLayoutHandle = ObjectPtr<PangoLayout>;
using PangoFontHandle = ObjectPtr<PangoFont>;
using PangoFontDescriptionHandle =
    std::unique_ptr<PangoFontDescription, PangoFontDescriptionDeleter>;
using PangoAttrListHandle = std::unique_ptr<PangoAttrList, PangoAttrListDeleter>;
using PangoItemHandle = std::unique_ptr<PangoItem, PangoItemDeleter>;
using PangoGlyphStringHandle = std::unique_ptr<PangoGlyphString, PangoGlyphStringDeleter>;
using PangoFontMetricsHandle = std::unique_ptr<PangoFontMetrics, PangoFontMetricsDeleter>;

}  // namespace lm
