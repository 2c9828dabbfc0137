/*
 * Shows the company's videos under a batch upload button, redrawn from the console state. The
 * constructor sets up the fixed button and hands build to a rebuilder, through which build watches
 * the provider. The body is then a failure line with a retry, a line for no videos, or a scrolling
 * list of rows. Each build also refreshes titles_, so titles() matches the last body built.
 */
#include "app/console/console_video_list.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/console/console_language.h"
#include "app/console/management_provider.h"
#include "app/creation/batch_upload_screen.h"
#include "app/creation/translation_settings_dialog.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/overlays/dialogs.h"

namespace quorlen::app {
namespace {

// The first of the two keys that holds a string wins, even an empty one: {"titulo": null, "title":
// "Intro"} gives "Intro", but {"titulo": "", "title": "Intro"} gives "".
std::string consoleVideoTitle(const nlohmann::json& video) {
  for (const char* key : {"titulo", "title"}) {
    auto found = video.find(key);
    if (found != video.end() && found->is_string()) return found->get<std::string>();
  }
  return "";
}

}  // namespace

ConsoleVideoList::ConsoleVideoList()
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8), body_([this](ui::Rebuilder& self) { return build(self); }) {
  set_border_width(16);
  auto* batch = Gtk::make_managed<Gtk::Button>("Upload em Lote");
  batch->set_halign(Gtk::ALIGN_START);
  batch->signal_clicked().connect([this] {
    // Looked up on the click, since the widget has no parent yet while it is being constructed;
    // without a navigator the click does nothing.
    if (auto* navigator = ui::Navigator::of(*this)) {
      ui::RouteSettings settings;
      settings.name = "BatchUploadScreen";
      navigator->push(buildBatchUploadScreen(), std::move(settings));
    }
  });
  pack_start(*batch, Gtk::PACK_SHRINK);
  pack_start(body_, Gtk::PACK_EXPAND_WIDGET);
}

std::vector<std::string> ConsoleVideoList::titles() const { return titles_; }

std::unique_ptr<Gtk::Widget> ConsoleVideoList::build(ui::Rebuilder& self) {
  auto& provider = self.watch<ManagementProvider>();
  // Cleared before the early returns, so a failure or an empty list leaves no titles from an
  // earlier build.
  titles_.clear();
  auto list = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  // Checked first, so a failed read hides even videos the provider may still hold.
  if (provider.videosState() == ManagementProvider::LoadState::Failed) {
    list->pack_start(*Gtk::make_managed<Gtk::Label>("Falha ao carregar os vídeos."), Gtk::PACK_SHRINK);
    auto* retry = Gtk::make_managed<Gtk::Button>(ConsoleLanguage::of(*this).consoleTryAgain());
    retry->set_halign(Gtk::ALIGN_CENTER);
    retry->signal_clicked().connect([&provider] { async::detach(provider.fetchVideos()); });
    list->pack_start(*retry, Gtk::PACK_SHRINK);
    return list;
  }
  if (provider.videos().empty()) {
    list->pack_start(*Gtk::make_managed<Gtk::Label>("Nenhum vídeo."), Gtk::PACK_SHRINK);
    return list;
  }
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  for (const std::shared_ptr<nlohmann::json>& video : provider.videos()) {
    const std::string title = consoleVideoTitle(*video);
    titles_.push_back(title);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    auto* translate = Gtk::make_managed<Gtk::Button>("Tradução");
    translate->get_accessible()->set_name("Tradução: " + title);
    // The dialog keeps its record alive across a reload of the list.
    translate->signal_clicked().connect([this, video] {
      ui::DialogBuilder<bool> builder = [video](ui::DialogHandle<bool>) -> std::unique_ptr<Gtk::Widget> {
        return std::make_unique<TranslationSettingsDialog>(video);
      };
      async::detach(ui::showDialog<bool>(*this, std::move(builder)));
    });
    row->pack_end(*translate, Gtk::PACK_SHRINK);
    list->pack_start(*row, Gtk::PACK_SHRINK);
  }
  // The scroller takes over the list: release ends the unique_ptr's ownership and manage leaves
  // the deletion to the container.
  scroller->add(*Gtk::manage(list.release()));
  return scroller;
}

}  // namespace quorlen::app
