#include "platform/linux/draw/CairoGraphics.h"

#include <hb.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace lm {

namespace {

// Inter is the closest open face to a modern interface font; any sans-serif stands in.
constexpr const char* kSystemFamily = "Inter, sans-serif";

PangoFontDescriptionHandle describe(const FontDesc& font) {
    PangoFontDescriptionHandle d(pango_font_description_new());
    pango_font_description_set_family(d.get(), kSystemFamily);
    pango_font_description_set_weight(d.get(), static_cast<PangoWeight>(font.weight));
    // Absolute size: one point is one unit of user space, and so one pixel per unit of scale.
    pango_font_description_set_absolute_size(d.get(), font.pointSize * PANGO_SCALE);
    return d;
}

// Unhinted outlines and metrics, unrounded positions: advances then scale exactly with the
// transformation, so a width measured once holds at every backing scale, and one context
// serves measuring and drawing alike (cairo rasterises the outlines at the target's scale).
void configure(PangoContext* context) {
    CairoFontOptions options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options.get());
    pango_context_set_round_glyph_positions(context, FALSE);
}

// The font, tabular digits and letter spacing as attributes over the whole text.
PangoAttrListHandle textAttributes(const TextAttributes& attributes, bool withFont) {
    PangoAttrListHandle list(pango_attr_list_new());
    if (withFont) {
        PangoFontDescriptionHandle d = describe(attributes.font);
        pango_attr_list_insert(list.get(), pango_attr_font_desc_new(d.get()));
    }
    if (attributes.font.monospacedDigits) {
        pango_attr_list_insert(list.get(), pango_attr_font_features_new("tnum"));
    }
    if (attributes.kern && *attributes.kern != 0) {
        pango_attr_list_insert(list.get(), pango_attr_letter_spacing_new(static_cast<int>(
                                               std::lround(*attributes.kern * PANGO_SCALE))));
    }
    return list;
}

// Grows `into` to take in `r` moved right by dx, as a layout line joins its runs' rectangles.
void unite(PangoRectangle& into, const PangoRectangle& r, int dx) {
    const int x = std::min(into.x, dx + r.x);
    into.width = std::max(into.x + into.width, dx + r.x + r.width) - x;
    into.x = x;
    const int y = std::min(into.y, r.y);
    into.height = std::max(into.y + into.height, r.y + r.height) - y;
    into.y = y;
}

// The same for ink, where a rectangle without area takes no part.
void uniteInk(PangoRectangle& into, const PangoRectangle& r, int dx) {
    if (into.width == 0 || into.height == 0) {
        into = r;
        into.x += dx;
    } else if (r.width != 0 && r.height != 0) {
        unite(into, r, dx);
    }
}

void setSource(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

void appendPath(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    for (const Path::Element& e : path.elements) {
        switch (e.verb) {
            case Path::Verb::Move:
                cairo_move_to(cr, e.point.x, e.point.y);
                break;
            case Path::Verb::Line:
                cairo_line_to(cr, e.point.x, e.point.y);
                break;
            case Path::Verb::Arc:
                cairo_arc(cr, e.point.x, e.point.y, e.radius, radians(e.startDegrees),
                          radians(e.endDegrees));
                break;
            case Path::Verb::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

}  // namespace

PangoLayoutHandle makeTextLayout(PangoContext* context, const std::string& text,
                                 const TextAttributes& attributes) {
    PangoLayoutHandle layout(pango_layout_new(context));
    PangoFontDescriptionHandle d = describe(attributes.font);
    pango_layout_set_font_description(layout.get(), d.get());
    PangoAttrListHandle list = textAttributes(attributes, false);
    pango_layout_set_attributes(layout.get(), list.get());
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
}

void startFontSetup() {
    // Making the thread's default font map is what starts the set-up thread.
    (void)pango_cairo_font_map_get_default();
}

ShapedText::ShapedText(PangoContext* context, const std::string& text,
                       const TextAttributes& attributes) {
    if (!text.empty()) {
        const int spacing =
            attributes.kern ? static_cast<int>(std::lround(*attributes.kern * PANGO_SCALE)) : 0;
        // The letter spacing goes in by hand below, not as an attribute.
        PangoAttrListHandle list = textAttributes({attributes.font, attributes.color, {}}, true);
        if (setRuns(context, text, list.get(), spacing))
            return;
        runs_.clear();
    }
    layout_ = makeTextLayout(context, text, attributes);
    pango_layout_get_extents(layout_.get(), &ink_, &logical_);
}

bool ShapedText::setRuns(PangoContext* context, const std::string& text,
                         PangoAttrList* attributes, int letterSpacing) {
    const int length = static_cast<int>(text.size());
    GList* items = pango_itemize(context, text.data(), 0, length, attributes, nullptr);
    std::vector<PangoItemHandle> owned;
    for (GList* l = items; l != nullptr; l = l->next)
        owned.emplace_back(static_cast<PangoItem*>(l->data));
    g_list_free(items);
    // A layout moves letter spacing across the joins of runs and takes it off the line's
    // ends; within one run that leaves the spacing between its characters alone.
    if (letterSpacing != 0 && owned.size() != 1)
        return false;
    const PangoShapeFlags flags = pango_context_get_round_glyph_positions(context)
                                      ? PANGO_SHAPE_ROUND_POSITIONS
                                      : PANGO_SHAPE_NONE;
    // The line's rectangles with the baseline at 0, as pango's layout lines join their runs.
    PangoRectangle ink{};
    PangoRectangle logical{};
    int x = 0;
    for (PangoItemHandle& item : owned) {
        // Right-to-left runs are shown in another order than they come; a layout does that.
        if (item->analysis.level % 2 != 0 || item->analysis.font == nullptr)
            return false;
        PangoGlyphStringHandle glyphs(pango_glyph_string_new());
        pango_shape_with_flags(text.data() + item->offset, item->length, text.data(), length,
                               &item->analysis, glyphs.get(), flags);
        if (letterSpacing != 0) {
            std::vector<PangoLogAttr> breaks(static_cast<std::size_t>(item->num_chars) + 1);
            pango_get_log_attrs(text.data(), length, -1, item->analysis.language, breaks.data(),
                                static_cast<int>(breaks.size()));
            PangoGlyphItem spaced{item.get(), glyphs.get(), 0, 0, 0};
            pango_glyph_item_letter_space(&spaced, text.data(), breaks.data(), letterSpacing);
        }
        PangoRectangle runInk;
        PangoRectangle runLogical;
        pango_glyph_string_extents(glyphs.get(), item->analysis.font, &runInk, &runLogical);
        uniteInk(ink, runInk, x);
        unite(logical, runLogical, x);
        runs_.push_back({std::move(item), std::move(glyphs), x});
        x += runLogical.width;
    }
    if (runs_.empty())
        return false;
    // In the layout's coordinates: its one line starts at the top left.
    baseline_ = -logical.y;
    ink_ = ink;
    ink_.y += baseline_;
    logical_ = {0, 0, logical.width, logical.height};
    return true;
}

void ShapedText::show(cairo_t* cr) const {
    if (layout_) {
        pango_cairo_show_layout(cr, layout_.get());
        return;
    }
    double x = 0;
    double y = 0;
    if (cairo_has_current_point(cr))
        cairo_get_current_point(cr, &x, &y);
    // Each run from the point a layout's renderer would give it: the same sums, the same
    // glyph positions to the last bit.
    const double baseline = y + baseline_ / double(PANGO_SCALE);
    for (const Run& run : runs_) {
        cairo_move_to(cr, x + run.x / double(PANGO_SCALE), baseline);
        pango_cairo_show_glyph_string(cr, run.item->analysis.font, run.glyphs.get());
    }
    cairo_move_to(cr, x, y);
}

// The thread's default font map: every PangoText of the thread shares its fonts and
// fontsets, so the view's layers and the renderer load each face once.
PangoText::PangoText()
    : context_(pango_font_map_create_context(pango_cairo_font_map_get_default())) {
    // Nothing is loaded here: fontconfig's set-up has been running since startFontSetup(),
    // and the first text measured waits for what is left of it. Loading a face now would make
    // whatever comes next (the tray icon's registration) wait for fontconfig too, and match
    // a face the view never uses.
    configure(context_.get());
}

std::shared_ptr<const ShapedText> PangoText::line(const std::string& text,
                                                  const TextAttributes& attributes) const {
    return std::make_shared<const ShapedText>(context_.get(), text, attributes);
}

std::shared_ptr<const ShapedText> PangoText::shaped(const std::string& text,
                                                    const FontDesc& font) const {
    auto hit = std::find_if(shaped_.begin(), shaped_.end(), [&](const Shaped& s) {
        return s.font == font && s.text == text;
    });
    if (hit == shaped_.end()) {
        if (shaped_.size() >= kMaxShaped)
            shaped_.pop_back();
        auto made = std::make_shared<const ShapedText>(context_.get(), text,
                                                       TextAttributes{font, Color::black(), {}});
        shaped_.insert(shaped_.begin(), Shaped{text, font, std::move(made)});
    } else {
        std::rotate(shaped_.begin(), hit, hit + 1);
    }
    return shaped_.front().line;
}

FontMetrics PangoText::metrics(const FontDesc& font) const {
    // The face's own extents at the size (harfbuzz's scale is the size in Pango units): what
    // pango's font metrics start from, like a platform font's ascender and descender, without
    // the sample sentence pango lays out for its metrics. The face is the one a digit is set
    // in, so no other fontset is made.
    PangoAttrListHandle list = textAttributes({font, Color::black(), {}}, true);
    GList* items = pango_itemize(context_.get(), "0", 0, 1, list.get(), nullptr);
    hb_font_extents_t e{};
    bool found = false;
    if (items != nullptr) {
        auto* item = static_cast<PangoItem*>(items->data);
        if (item->analysis.font != nullptr)
            found = hb_font_get_h_extents(pango_font_get_hb_font(item->analysis.font), &e);
    }
    g_list_free_full(items, [](gpointer item) { pango_item_free(static_cast<PangoItem*>(item)); });
    if (!found)
        return {};
    const double ascent = e.ascender / double(PANGO_SCALE);
    const double descent = -e.descender / double(PANGO_SCALE);
    // The line gap is the leading.
    const double leading = e.line_gap > 0 ? e.line_gap / double(PANGO_SCALE) : 0;
    return {ascent, -descent, leading};
}

CairoTextMeasurer::CairoTextMeasurer(std::shared_ptr<const PangoText> text)
    : text_(std::move(text)) {}

double CairoTextMeasurer::width(const std::string& text, const FontDesc& font) const {
    Key key{text, font.pointSize, static_cast<int>(font.weight), font.monospacedDigits};
    if (auto it = widths_.find(key); it != widths_.end())
        return it->second;
    const double width = text_->shaped(text, font)->logical().width / double(PANGO_SCALE);
    if (widths_.size() >= kMaxCachedWidths)
        widths_.clear();
    widths_.emplace(std::move(key), width);
    return width;
}

FontMetrics CairoTextMeasurer::metrics(const FontDesc& font) const {
    return text_->metrics(font);
}

CairoCanvas::CairoCanvas(cairo_t* cr, std::shared_ptr<const PangoText> text)
    : cr_(cr), text_(std::move(text)) {}

void CairoCanvas::fillRect(const Rect& rect, const Color& color) {
    cairo_new_path(cr_);
    cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
    setSource(cr_, color);
    cairo_fill(cr_);
}

void CairoCanvas::fillPath(const Path& path, const Color& color) {
    appendPath(cr_, path);
    setSource(cr_, color);
    cairo_fill(cr_);
}

void CairoCanvas::strokePath(const Path& path, const Color& color, double lineWidth) {
    appendPath(cr_, path);
    setSource(cr_, color);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void CairoCanvas::fillRoundedRect(const Rect& rect, double xRadius, double yRadius,
                                  const Color& color) {
    if (rect.width <= 0 || rect.height <= 0) {
        return;
    }
    // Corners never overlap: a radius is at most half the side it rounds.
    const double rx = std::min(xRadius, rect.width / 2);
    const double ry = std::min(yRadius, rect.height / 2);
    cairo_new_path(cr_);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr_, rect.x, rect.y, rect.width, rect.height);
    } else {
        cairo_save(cr_);
        cairo_translate(cr_, rect.x, rect.y);
        cairo_scale(cr_, rx, ry);
        const double w = rect.width / rx;
        const double h = rect.height / ry;
        const double q = std::numbers::pi / 2;
        cairo_arc(cr_, w - 1, 1, 1, -q, 0);
        cairo_arc(cr_, w - 1, h - 1, 1, 0, q);
        cairo_arc(cr_, 1, h - 1, 1, q, 2 * q);
        cairo_arc(cr_, 1, 1, 1, 2 * q, 3 * q);
        cairo_close_path(cr_);
        cairo_restore(cr_);
    }
    setSource(cr_, color);
    cairo_fill(cr_);
}

void CairoCanvas::drawText(const std::string& text, Point topLeft,
                           const TextAttributes& attributes) {
    std::shared_ptr<const ShapedText> line = attributes.kern && *attributes.kern != 0
                                                 ? text_->line(text, attributes)
                                                 : text_->shaped(text, attributes.font);
    cairo_new_path(cr_);
    cairo_move_to(cr_, topLeft.x, topLeft.y);
    setSource(cr_, attributes.color);
    line->show(cr_);
}

CairoTextLayer::CairoTextLayer(std::shared_ptr<const PangoText> text) : text_(std::move(text)) {}

CairoTextLayer::Contents CairoTextLayer::contents() {
    if (!string()) {
        return {};
    }
    if (rendered_ && renderedVersion_ == contentsVersion()) {
        return {surface_.get(), extent_};
    }
    const double s = contentsScale() > 0 ? contentsScale() : 1;
    std::shared_ptr<const ShapedText> line = text_->shaped(*string(), font());
    const PangoRectangle& ink = line->ink();
    const PangoRectangle& logical = line->logical();
    // The surface covers the glyphs' ink as well as the line box, on whole pixels.
    auto px = [](int units) { return units / double(PANGO_SCALE); };
    const double x0 = std::min(px(ink.x), px(logical.x));
    const double y0 = std::min(px(ink.y), px(logical.y));
    const double x1 = std::max(px(ink.x + ink.width), px(logical.x + logical.width));
    const double y1 = std::max(px(ink.y + ink.height), px(logical.y + logical.height));
    const double left = std::floor(x0 * s) / s;
    const double top = std::floor(y0 * s) / s;
    const int width = std::max(1, static_cast<int>(std::ceil(x1 * s - left * s)));
    const int height = std::max(1, static_cast<int>(std::ceil(y1 * s - top * s)));

    surface_.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    extent_ = {left, top, width / s, height / s};
    CairoContext cr(cairo_create(surface_.get()));
    cairo_scale(cr.get(), s, s);
    cairo_translate(cr.get(), -left, -top);
    setSource(cr.get(), foregroundColor());
    line->show(cr.get());
    cairo_surface_flush(surface_.get());

    rendered_ = true;
    renderedVersion_ = contentsVersion();
    ++renderCount_;
    return {surface_.get(), extent_};
}

CairoLayerFactory::CairoLayerFactory(std::shared_ptr<const PangoText> text)
    : text_(std::move(text)) {}

std::shared_ptr<TextLayer> CairoLayerFactory::makeTextLayer() {
    return std::make_shared<CairoTextLayer>(text_);
}

std::shared_ptr<PlainLayer> CairoLayerFactory::makePlainLayer() {
    return std::make_shared<PlainLayer>();
}

Graphics systemGraphics() {
    auto text = std::make_shared<const PangoText>();
    return {std::make_shared<CairoTextMeasurer>(text), std::make_shared<CairoLayerFactory>(text)};
}

}  // namespace lm
