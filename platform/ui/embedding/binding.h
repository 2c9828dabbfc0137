#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace quorlen::ui {

class PluginRegistry;

// What the app module's entry point receives from the view: its arguments,
// its asset bundle, the plugins, and the place to run its root widget.
class Binding {
 public:
  virtual ~Binding() = default;

  virtual const std::vector<std::string>& entryPointArguments() const = 0;
  virtual const std::filesystem::path& assetsDirectory() const = 0;
  virtual PluginRegistry& plugins() = 0;

  // Makes `root` (a Gtk::manage'd widget) the view's content, replacing the
  // previous one. The view's first frame follows once the content is built.
  virtual void runApp(Gtk::Widget* root) = 0;

  // The toplevel window's title (and its header bar's, when it has one).
  virtual void setTitle(const std::string& title) = 0;
  virtual Gtk::Window* window() = 0;

  // Ends the program before anything was shown (start-up failures).
  [[noreturn]] virtual void terminate(int status, std::string_view reason) = 0;
};

}  // namespace quorlen::ui

// The app module exports this symbol; the view resolves and calls it once.
extern "C" {
typedef void (*QuorlenAppEntry)(quorlen::ui::Binding* binding);
}
inline constexpr const char* kQuorlenAppEntrySymbol = "quorlen_app_main";
