#include "platform/ui/theme/widget_css.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace quorlen::ui {

void addWidgetCss(Gtk::Widget& widget, const std::string& css, int priority) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, priority);
}

}  // namespace quorlen::ui
