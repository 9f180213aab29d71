#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/linux/x11/XConnection.h"

namespace lm {

namespace {

constexpr int kFirstButton = 1000;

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
void applyFont(GtkLabel* label, const FontDescription& font) {
    struct AttrListUnref {
        void operator()(PangoAttrList* l) const { pango_attr_list_unref(l); }
    };
    std::unique_ptr<PangoAttrList, AttrListUnref> attrs(pango_attr_list_new());
    // The program's points are pixels at scale 1, as everywhere else it draws text.
    if (font.size > 0)
        pango_attr_list_insert(
            attrs.get(), pango_attr_size_new_absolute(static_cast<int>(font.size * PANGO_SCALE)));
    pango_attr_list_insert(attrs.get(),
                           pango_attr_weight_new(font.weight == FontDescription::Weight::Medium
                                                     ? PANGO_WEIGHT_MEDIUM
                                                     : PANGO_WEIGHT_NORMAL));
    gtk_label_set_attributes(label, attrs.get());
}

// The label inside `widget` that shows exactly `text`.
GtkLabel* findLabel(GtkWidget* widget, const std::string& text) {
    if (GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget)))
        return GTK_LABEL(widget);
    if (!GTK_IS_CONTAINER(widget))
        return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkLabel* found = nullptr;
    for (GList* c = children; c && !found; c = c->next)
        found = findLabel(GTK_WIDGET(c->data), text);
    g_list_free(children);
    return found;
}

class GtkDialogs : public Dialogs {
  public:
    explicit GtkDialogs(DialogsConfig config) : config_(std::move(config)) {}
    ~GtkDialogs() override {
        if (about_)
            gtk_widget_destroy(about_);
    }
    GtkDialogs(const GtkDialogs&) = delete;
    GtkDialogs& operator=(const GtkDialogs&) = delete;

    int runModalAlert(const AlertContent& alert) override {
        if (ending_ || !ensureToolkit())
            return kFirstButton;
        GtkWidget* dialog =
            gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, messageType(alert.style),
                                   GTK_BUTTONS_NONE, "%s", alert.messageText.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                                 alert.informativeText.c_str());
        for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
            gtk_dialog_add_button(GTK_DIALOG(dialog), alert.buttons[i].c_str(),
                                  kFirstButton + static_cast<int>(i));
        }
        if (!alert.buttons.empty())
            gtk_dialog_set_default_response(GTK_DIALOG(dialog), kFirstButton);
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        gtk_window_present(GTK_WINDOW(dialog));
        // The main loop keeps running under the alert, so another one may open above it.
        modal_.push_back(GTK_DIALOG(dialog));
        int response = gtk_dialog_run(GTK_DIALOG(dialog));
        std::erase(modal_, GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        return response >= kFirstButton ? response : kFirstButton;
    }

    void orderFrontStandardAboutPanel(const AboutPanelOptions& options) override {
        if (!ensureToolkit())
            return;
        if (!about_) {
            about_ = gtk_about_dialog_new();
            gtk_window_set_position(GTK_WINDOW(about_), GTK_WIN_POS_CENTER);
            // The standard panel shows the application's own icon.
            if (!config_.applicationIconName.empty())
                gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(about_),
                                                    config_.applicationIconName.c_str());
            g_signal_connect(about_, "response", G_CALLBACK(gtk_widget_hide), nullptr);
            g_signal_connect(about_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete),
                             nullptr);
        }
        GtkAboutDialog* about = GTK_ABOUT_DIALOG(about_);
        gtk_about_dialog_set_program_name(about, options.applicationName.c_str());
        gtk_about_dialog_set_version(about, options.applicationVersion.c_str());
        gtk_about_dialog_set_comments(about, options.credits.c_str());
        GtkLabel* comments = findLabel(about_, options.credits);
        if (comments) {
            applyFont(comments, options.creditsFont);
            // The credits keep their own line breaks.
            gtk_label_set_line_wrap(comments, FALSE);
        }
        gtk_widget_show(about_);
    }

    void activateIgnoringOtherApps() override {
        if (about_ && gtk_widget_get_visible(about_))
            gtk_window_present(GTK_WINDOW(about_));
    }

    // Every alert that is running ends, the ones below the top one included, and none
    // opens afterwards.
    void abortModal() override {
        ending_ = true;
        const std::vector<GtkDialog*> running = modal_;
        for (GtkDialog* dialog : running)
            gtk_dialog_response(dialog, kFirstButton);
    }

  private:
    bool ensureToolkit() {
        if (initialised_)
            return usable_;
        initialised_ = true;
        usable_ = gtk_init_check(nullptr, nullptr);
        if (usable_) {
            XSetIOErrorHandler(onToolkitDisplayLost);
            if (!config_.iconThemePath.empty())
                gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(),
                                                  config_.iconThemePath.c_str());
            if (!config_.applicationIconName.empty())
                gtk_window_set_default_icon_name(config_.applicationIconName.c_str());
        }
        return usable_;
    }

    DialogsConfig config_;
    bool initialised_ = false;
    bool usable_ = false;
    GtkWidget* about_ = nullptr;
    std::vector<GtkDialog*> modal_;
    bool ending_ = false;
};

}  // namespace

std::unique_ptr<Dialogs> makeDialogs(DialogsConfig config) {
    return std::make_unique<GtkDialogs>(std::move(config));
}

}  // namespace lm
