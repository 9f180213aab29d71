// The toolkit's headers give the types and the functions' signatures only: the library is
// loaded when the first dialog is shown, so nothing here may call a toolkit function (or a
// macro that calls one, such as GTK_IS_LABEL or G_CALLBACK(gtk_...)) other than through `Gtk`.
#include <X11/Xlib.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/linux/SharedLibrary.h"
#include "platform/linux/draw/CairoHandles.h"
#include "platform/linux/x11/XConnection.h"

namespace lm {

namespace {

constexpr int kFirstButton = 1000;

// The toolkit's own words on the dialogs follow the locale and are English under C or
// en_US; the program speaks German under every locale, so it names them itself.
constexpr std::string_view kAboutTitlePrefix = "\u00dcber ";
constexpr const char* kCloseLabel = "_Schlie\u00dfen";

// The toolkit functions the dialogs use, each looked up in the loaded library.
#define LM_GTK_FUNCTIONS(F)                                                                    \
    F(gtk_init_check)                                                                          \
    F(gdk_set_program_class)                                                                   \
    F(gtk_icon_theme_get_default)                                                              \
    F(gtk_icon_theme_append_search_path)                                                       \
    F(gtk_window_set_default_icon_name)                                                        \
    F(gtk_message_dialog_new)                                                                  \
    F(gtk_message_dialog_format_secondary_text)                                                \
    F(gtk_dialog_add_button)                                                                   \
    F(gtk_dialog_set_default_response)                                                         \
    F(gtk_dialog_run)                                                                          \
    F(gtk_dialog_response)                                                                     \
    F(gtk_dialog_get_widget_for_response)                                                      \
    F(gtk_button_set_label)                                                                    \
    F(gtk_window_set_title)                                                                    \
    F(gtk_window_get_title)                                                                    \
    F(gtk_widget_is_visible)                                                                   \
    F(gtk_window_set_position)                                                                 \
    F(gtk_window_set_keep_above)                                                               \
    F(gtk_window_present)                                                                      \
    F(gtk_widget_destroy)                                                                      \
    F(gtk_widget_show)                                                                         \
    F(gtk_widget_hide)                                                                         \
    F(gtk_widget_hide_on_delete)                                                               \
    F(gtk_widget_get_visible)                                                                  \
    F(gtk_about_dialog_new)                                                                    \
    F(gtk_about_dialog_set_logo_icon_name)                                                     \
    F(gtk_about_dialog_set_program_name)                                                       \
    F(gtk_about_dialog_set_version)                                                            \
    F(gtk_about_dialog_set_comments)                                                           \
    F(gtk_label_get_type)                                                                      \
    F(gtk_label_get_text)                                                                      \
    F(gtk_label_set_attributes)                                                                \
    F(gtk_label_set_line_wrap)                                                                 \
    F(gtk_container_get_type)                                                                  \
    F(gtk_container_get_children)                                                              \
    F(gtk_container_forall)

struct Gtk {
#define LM_GTK_POINTER(name) decltype(&::name) name = nullptr;
    LM_GTK_FUNCTIONS(LM_GTK_POINTER)
#undef LM_GTK_POINTER
    decltype(&::XSetIOErrorHandler) XSetIOErrorHandler = nullptr;

    // Loads the toolkit, once per process and for good (it registers types with GLib and
    // cannot be unloaded). Absent, with a debug line, when it or a function is missing.
    static const Gtk* load() {
        static const std::unique_ptr<Gtk> loaded = [] {
            std::string why;
            auto gtk = std::make_unique<Gtk>();
            gtk->toolkit_ = SharedLibrary::open("libgtk-3.so.0", why, true);
            // The toolkit's own display connection is Xlib's, loaded with the toolkit.
            if (gtk->toolkit_)
                gtk->xlib_ = SharedLibrary::open("libX11.so.6", why, true);
            if (!gtk->toolkit_ || !gtk->xlib_) {
                g_debug("no dialogs: %s", why.c_str());
                return std::unique_ptr<Gtk>();
            }
            bool complete = true;
#define LM_GTK_LOOKUP(name)                                                   \
    gtk->name = gtk->toolkit_->function<decltype(&::name)>(#name);            \
    if (!gtk->name) {                                                         \
        g_debug("no dialogs: libgtk-3.so.0 lacks %s", #name);                 \
        complete = false;                                                     \
    }
            LM_GTK_FUNCTIONS(LM_GTK_LOOKUP)
#undef LM_GTK_LOOKUP
            gtk->XSetIOErrorHandler =
                gtk->xlib_->function<decltype(&::XSetIOErrorHandler)>("XSetIOErrorHandler");
            if (!gtk->XSetIOErrorHandler) {
                g_debug("no dialogs: libX11.so.6 lacks XSetIOErrorHandler");
                complete = false;
            }
            return complete ? std::move(gtk) : std::unique_ptr<Gtk>();
        }();
        return loaded.get();
    }

    bool isLabel(GtkWidget* widget) const {
        return g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(widget),
                                          gtk_label_get_type());
    }
    bool isContainer(GtkWidget* widget) const {
        return g_type_check_instance_is_a(reinterpret_cast<GTypeInstance*>(widget),
                                          gtk_container_get_type());
    }

  private:
    std::unique_ptr<SharedLibrary> toolkit_;
    std::unique_ptr<SharedLibrary> xlib_;
};
#undef LM_GTK_FUNCTIONS

// The toolkit's class casts without its checking macros, which would call into it.
template <typename To>
To* as(GtkWidget* widget) {
    return reinterpret_cast<To*>(widget);
}

// The toolkit's display connection may be the first to see the X server go (an open About
// panel reads from it): the program then ends with the same line and status as when its own
// connection notices. Xlib allows no return from here, and exit() would tear down under a
// running sampler thread, so the process ends at once.
int onToolkitDisplayLost(Display*) {
    reportDisplayLost();
    _exit(1);
}

GtkMessageType messageType(AlertContent::Style style) {
    switch (style) {
        case AlertContent::Style::Informational:
            return GTK_MESSAGE_INFO;
        case AlertContent::Style::Critical:
            return GTK_MESSAGE_ERROR;
        case AlertContent::Style::Warning:
        default:
            return GTK_MESSAGE_WARNING;
    }
}

// Gives a label the font of the description (the toolkit's family; size and weight as given).
void applyFont(const Gtk& gtk, GtkLabel* label, const FontDesc& font) {
    PangoAttrListHandle attrs(pango_attr_list_new());
    // The program's points are pixels at scale 1, as everywhere else it draws text.
    if (font.pointSize > 0)
        pango_attr_list_insert(attrs.get(), pango_attr_size_new_absolute(
                                                static_cast<int>(font.pointSize * PANGO_SCALE)));
    // The weights are CSS numbers, as pango's are.
    pango_attr_list_insert(attrs.get(),
                           pango_attr_weight_new(static_cast<PangoWeight>(font.weight)));
    gtk.gtk_label_set_attributes(label, attrs.get());
}

// The label inside `widget` that shows exactly `text`.
GtkLabel* findLabel(const Gtk& gtk, GtkWidget* widget, const std::string& text) {
    if (gtk.isLabel(widget) && text == gtk.gtk_label_get_text(as<GtkLabel>(widget)))
        return as<GtkLabel>(widget);
    if (!gtk.isContainer(widget))
        return nullptr;
    GList* children = gtk.gtk_container_get_children(as<GtkContainer>(widget));
    GtkLabel* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = findLabel(gtk, static_cast<GtkWidget*>(c->data), text);
    g_list_free(children);
    return found;
}

// Every text the window shows: its title, then each visible label (the buttons' too), as
// one debug line. It tells what a user under any locale reads there.
void collectLabels(const Gtk& gtk, GtkWidget* widget, std::string& out) {
    if (gtk.isLabel(widget) && gtk.gtk_widget_is_visible(widget)) {
        out += " | ";
        out += gtk.gtk_label_get_text(as<GtkLabel>(widget));
    }
    if (!gtk.isContainer(widget))
        return;
    struct Walk {
        const Gtk* gtk;
        std::string* out;
    } walk{&gtk, &out};
    gtk.gtk_container_forall(
        as<GtkContainer>(widget),
        [](GtkWidget* child, gpointer data) {
            auto* w = static_cast<Walk*>(data);
            collectLabels(*w->gtk, child, *w->out);
        },
        &walk);
}

void noteShown(const Gtk& gtk, GtkWidget* window) {
    const char* title = gtk.gtk_window_get_title(as<GtkWindow>(window));
    std::string texts = title ? title : "";
    collectLabels(gtk, window, texts);
    // One line, also where a text has several.
    std::replace(texts.begin(), texts.end(), '\n', ' ');
    g_debug("Dialog: %s", texts.c_str());
}

class GtkDialogs : public Dialogs {
  public:
    explicit GtkDialogs(DialogsConfig config) : config_(std::move(config)) {}
    ~GtkDialogs() override {
        if (about_)
            gtk_->gtk_widget_destroy(about_);
    }
    GtkDialogs(const GtkDialogs&) = delete;
    GtkDialogs& operator=(const GtkDialogs&) = delete;

    int runModalAlert(const AlertContent& alert) override {
        if (ending_ || !ensureToolkit())
            return kFirstButton;
        const Gtk& gtk = *gtk_;
        GtkWidget* dialog =
            gtk.gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, messageType(alert.style),
                                       GTK_BUTTONS_NONE, "%s", alert.messageText.c_str());
        gtk.gtk_message_dialog_format_secondary_text(as<GtkMessageDialog>(dialog), "%s",
                                                     alert.informativeText.c_str());
        gtk.gtk_window_set_title(as<GtkWindow>(dialog), config_.applicationName.c_str());
        for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
            gtk.gtk_dialog_add_button(as<GtkDialog>(dialog), alert.buttons[i].c_str(),
                                      kFirstButton + static_cast<int>(i));
        }
        if (!alert.buttons.empty())
            gtk.gtk_dialog_set_default_response(as<GtkDialog>(dialog), kFirstButton);
        gtk.gtk_window_set_position(as<GtkWindow>(dialog), GTK_WIN_POS_CENTER);
        gtk.gtk_window_set_keep_above(as<GtkWindow>(dialog), TRUE);
        gtk.gtk_window_present(as<GtkWindow>(dialog));
        noteShown(gtk, dialog);
        // The main loop keeps running under the alert, so another one may open above it.
        modal_.push_back(as<GtkDialog>(dialog));
        int response = gtk.gtk_dialog_run(as<GtkDialog>(dialog));
        std::erase(modal_, as<GtkDialog>(dialog));
        gtk.gtk_widget_destroy(dialog);
        return response >= kFirstButton ? response : kFirstButton;
    }

    void orderFrontStandardAboutPanel(const AboutPanelOptions& options) override {
        if (!ensureToolkit())
            return;
        const Gtk& gtk = *gtk_;
        if (!about_) {
            about_ = gtk.gtk_about_dialog_new();
            gtk.gtk_window_set_position(as<GtkWindow>(about_), GTK_WIN_POS_CENTER);
            // The standard panel shows the application's own icon.
            if (!config_.applicationIconName.empty())
                gtk.gtk_about_dialog_set_logo_icon_name(as<GtkAboutDialog>(about_),
                                                        config_.applicationIconName.c_str());
            g_signal_connect(about_, "response", G_CALLBACK(gtk.gtk_widget_hide), nullptr);
            g_signal_connect(about_, "delete-event", G_CALLBACK(gtk.gtk_widget_hide_on_delete),
                             nullptr);
            // Absent where the toolkit puts a header bar in place of the button row.
            if (GtkWidget* close = gtk.gtk_dialog_get_widget_for_response(
                    as<GtkDialog>(about_), GTK_RESPONSE_DELETE_EVENT))
                gtk.gtk_button_set_label(as<GtkButton>(close), kCloseLabel);
        }
        GtkAboutDialog* about = as<GtkAboutDialog>(about_);
        gtk.gtk_about_dialog_set_program_name(about, options.applicationName.c_str());
        gtk.gtk_about_dialog_set_version(about, options.applicationVersion.c_str());
        // Set after the name and the version: each gives the window the toolkit's own title.
        gtk.gtk_window_set_title(as<GtkWindow>(about_),
                                 (std::string(kAboutTitlePrefix) + options.applicationName).c_str());
        gtk.gtk_about_dialog_set_comments(about, options.credits.c_str());
        GtkLabel* comments = findLabel(gtk, about_, options.credits);
        if (comments) {
            applyFont(gtk, comments, options.creditsFont);
            // The credits keep their own line breaks.
            gtk.gtk_label_set_line_wrap(comments, FALSE);
        }
        gtk.gtk_widget_show(about_);
        noteShown(gtk, about_);
    }

    void activateIgnoringOtherApps() override {
        if (about_ && gtk_->gtk_widget_get_visible(about_))
            gtk_->gtk_window_present(as<GtkWindow>(about_));
    }

    // Every alert that is running ends, the ones below the top one included, and none
    // opens afterwards.
    void abortModal() override {
        ending_ = true;
        const std::vector<GtkDialog*> running = modal_;
        for (GtkDialog* dialog : running)
            gtk_->gtk_dialog_response(dialog, kFirstButton);
    }

  private:
    bool ensureToolkit() {
        if (initialised_)
            return usable_;
        initialised_ = true;
        gtk_ = Gtk::load();
        if (gtk_ && !g_get_prgname())
            g_set_prgname("ledgemeter");
        usable_ = gtk_ && gtk_->gtk_init_check(nullptr, nullptr);
        if (usable_) {
            // The dialogs' windows carry the class the panel's window has and the desktop
            // entry names (StartupWMClass), so that window lists call them by the program's
            // name. Set after the toolkit's start, which derives a class of its own.
            if (!config_.applicationName.empty())
                gtk_->gdk_set_program_class(config_.applicationName.c_str());
            gtk_->XSetIOErrorHandler(onToolkitDisplayLost);
            if (!config_.iconThemePath.empty())
                gtk_->gtk_icon_theme_append_search_path(gtk_->gtk_icon_theme_get_default(),
                                                        config_.iconThemePath.c_str());
            if (!config_.applicationIconName.empty())
                gtk_->gtk_window_set_default_icon_name(config_.applicationIconName.c_str());
        }
        return usable_;
    }

    DialogsConfig config_;
    bool initialised_ = false;
    bool usable_ = false;
    const Gtk* gtk_ = nullptr;  // set once the toolkit is loaded; about_ and modal_ need it
    GtkWidget* about_ = nullptr;
    std::vector<GtkDialog*> modal_;
    bool ending_ = false;
};

}  // namespace

std::unique_ptr<Dialogs> makeDialogs(DialogsConfig config) {
    return std::make_unique<GtkDialogs>(std::move(config));
}

}  // namespace lm
