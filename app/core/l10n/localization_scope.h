#pragma once

#include <functional>

#include <gtkmm/widget.h>

#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "platform/ui/state/change_notifier.h"
#include "platform/ui/state/listener_handle.h"
#include "platform/ui/widgets/widget_tree.h"

namespace quorlen::app {

class LanguageProvider;

// Installs the language set of the active locale above a widget (the root
// view's shell) so that everything below it, dialogs included, finds it
// through AppLocalizations::of/watch. A new locale replaces the set and
// notifies; pages that watch the scope rebuild with the new texts and the
// page stack stays as it is.
class LocalizationScope : public ui::ChangeNotifier {
 public:
  // An unsupported locale gets Portuguese, the app's fallback language.
  explicit LocalizationScope(Gtk::Widget& host, Locale locale = Locale("pt"));
  ~LocalizationScope() override;

  void setLocale(Locale locale);
  const Locale& locale() const { return locale_; }
  const AppLocalizations& localizations() const { return *localizations_; }

  // Takes the provider's locale now and after each of its changes, for as
  // long as this scope lives (the provider may go first).
  void follow(LanguageProvider& provider);

  // The nearest scope above `widget`, or nullptr.
  static LocalizationScope* of(const Gtk::Widget& widget);

  // Sets a widget's texts and keeps them in its language: `apply` runs now
  // (with Portuguese while no scope is above the widget, as before it is in
  // a window), whenever the widget is mapped or moved under another scope,
  // and after each language change of the scope above it, for as long as
  // the widget lives. `apply` must only set texts: it may run many times.
  static void applyTexts(Gtk::Widget& widget, std::function<void(const AppLocalizations&)> apply);
  // The set above `widget`, Portuguese when there is none.
  static const AppLocalizations& textsOf(const Gtk::Widget& widget);

 private:
  static Locale resolve(Locale locale);

  Locale locale_;
  const AppLocalizations* localizations_;
  ui::ListenerHandle following_;
  // Last member: removed first, so no look-up finds a half-destroyed scope.
  ui::WidgetTree::Attachment attachment_;
};

}  // namespace quorlen::app
