#include <gtk/gtk.h>

#include <utility>

#include "platform/Dialogs.h"

namespace lm {

namespace {

constexpr int kFirstButton = 1000;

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
    PangoAttrList* attrs = pango_attr_list_new();
    if (font.size > 0)
        pango_attr_list_insert(attrs,
                               pango_attr_size_new(static_cast<int>(font.size * PANGO_SCALE)));
    pango_attr_list_insert(attrs,
                           pango_attr_weight_new(font.weight == FontDescription::Weight::Medium
                                                     ? PANGO_WEIGHT_MEDIUM
                                                     : PANGO_WEIGHT_NORMAL));
    gtk_label_set_attributes(label, attrs);
    pango_attr_list_unref(attrs);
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
        if (!ensureToolkit())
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
        gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
        gtk_window_present(GTK_WINDOW(dialog));
        int response = gtk_dialog_run(GTK_DIALOG(dialog));
        gtk_widget_destroy(dialog);
        return response >= kFirstButton ? response : kFirstButton;
    }

    void orderFrontStandardAboutPanel(const AboutPanelOptions& options) override {
        if (!ensureToolkit())
            return;
        if (!about_) {
            about_ = gtk_about_dialog_new();
            g_signal_connect(about_, "response", G_CALLBACK(gtk_widget_hide), nullptr);
            g_signal_connect(about_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete),
                             nullptr);
        }
        GtkAboutDialog* about = GTK_ABOUT_DIALOG(about_);
        gtk_about_dialog_set_program_name(about, options.applicationName.c_str());
        gtk_about_dialog_set_version(about, options.applicationVersion.c_str());
        gtk_about_dialog_set_comments(about, options.credits.c_str());
        GObject* comments =
            gtk_widget_get_template_child(about_, GTK_TYPE_ABOUT_DIALOG, "comments_label");
        if (comments && GTK_IS_LABEL(comments))
            applyFont(GTK_LABEL(comments), options.creditsFont);
        gtk_widget_show(about_);
    }

    void activateIgnoringOtherApps() override {
        if (about_ && gtk_widget_get_visible(about_))
            gtk_window_present(GTK_WINDOW(about_));
    }

  private:
    bool ensureToolkit() {
        if (initialised_)
            return usable_;
        initialised_ = true;
        usable_ = gtk_init_check(nullptr, nullptr);
        if (usable_) {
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
};

}  // namespace

std::unique_ptr<Dialogs> makeDialogs(DialogsConfig config) {
    return std::make_unique<GtkDialogs>(std::move(config));
}

}  // namespace lm
