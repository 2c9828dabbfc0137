#pragma once

#include <set>
#include <string>
#include <vector>

#include <gtkmm/widget.h>

#include "app/core/l10n/locale.h"

namespace quorlen::test {

// Portuguese texts of the tables that `locale` writes otherwise in every
// entry holding them: shown in that language, they are a screen that never
// took its language.
std::set<std::string> untranslatedForms(const app::Locale& locale);

// Every text a user sees or hears in `widget`: labels, entry placeholders,
// tooltips and accessible names of the widgets on screen (mapped: a stack's
// hidden pages are left out), internal children (tab labels) included.
void collectShownTexts(Gtk::Widget& widget, std::vector<std::string>& texts);

// What `widget` shows that is one of `forms`, but for `fixed`: the texts
// the product keeps Portuguese in every language there. Each quoted, one
// after another; empty when all took their language.
std::string untranslatedTexts(Gtk::Widget& widget, const std::set<std::string>& forms,
                              const std::set<std::string>& fixed = {});

}  // namespace quorlen::test
