/*
 * Finds Portuguese texts left on a screen that should be in another language. The localization
 * tables give the set of texts that must change, a walk over the mapped widgets gives what is
 * shown, and the result is their overlap without the texts allowed to stay.
 */
#include "tests/ui/core/untranslated_texts.h"

#include <atkmm/object.h>
#include <gtkmm/container.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <map>

#include "app/core/l10n/app_localizations.h"

namespace quorlen::test {

std::set<std::string> untranslatedForms(const app::Locale& locale) {
  const app::AppLocalizations& pt = app::lookupAppLocalizations(app::Locale("pt"));
  const app::AppLocalizations& other = app::lookupAppLocalizations(locale);
  // A Portuguese text counts only if every entry holding it is translated
  // ("Vídeo" is one entry's text in every language).
  std::map<std::string, bool> differs;
  for (std::size_t i = 0; i < app::AppLocalizations::kTextCount; ++i) {
    const auto key = static_cast<app::AppLocalizations::Text>(i);
    const std::string portuguese = pt.text(key);
    // `emplace` leaves an existing entry alone, so entries with the same Portuguese text share one
    // flag. If the first is translated and the second is not, the flag goes from true to false and
    // stays there, and the text is left out.
    auto [it, added] = differs.emplace(portuguese, true);
    it->second = it->second && portuguese != other.text(key);
  }
  std::set<std::string> forms;
  for (const auto& [text, translated] : differs) {
    if (translated) forms.insert(text);
  }
  return forms;
}

void collectShownTexts(Gtk::Widget& widget, std::vector<std::string>& texts) {
  // Returning here skips the children as well, so a whole hidden page drops out with its top
  // widget.
  if (!widget.get_mapped()) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) texts.push_back(label->get_text());
  if (auto* entry = dynamic_cast<Gtk::Entry*>(&widget)) texts.push_back(entry->get_placeholder_text());
  if (widget.get_has_tooltip()) texts.push_back(widget.get_tooltip_text());
  if (auto accessible = widget.get_accessible()) texts.push_back(accessible->get_name());
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    std::vector<Gtk::Widget*> children;
    // `forall` also visits internal children, which `foreach` would pass over. The callback only
    // gathers them, and the recursion starts once the C call has returned.
    gtk_container_forall(
        container->gobj(),
        [](GtkWidget* child, gpointer data) {
          static_cast<std::vector<Gtk::Widget*>*>(data)->push_back(Glib::wrap(child));
        },
        &children);
    for (Gtk::Widget* child : children) collectShownTexts(*child, texts);
  }
}

std::string untranslatedTexts(Gtk::Widget& widget, const std::set<std::string>& forms,
                              const std::set<std::string>& fixed) {
  std::vector<std::string> texts;
  collectShownTexts(widget, texts);
  std::string found;
  for (const std::string& text : texts) {
    // Repeats are kept: a text found as both label and accessible name is quoted twice.
    if (forms.count(text) && !fixed.count(text)) found += "\"" + text + "\" ";
  }
  return found;
}

}  // namespace quorlen::test
