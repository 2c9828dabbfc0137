// The baseline of bench_startup: a gtkmm application that opens a 1280x720
// window holding one label, and idles.
#include <gtkmm.h>

int main(int argc, char** argv) {
  auto application = Gtk::Application::create("com.example.quorlen.bench.bare", Gio::APPLICATION_NON_UNIQUE);
  Gtk::Window* window = nullptr;
  application->signal_activate().connect([&] {
    window = new Gtk::Window;
    window->set_title("Bare window");
    window->set_default_size(1280, 720);
    auto* label = Gtk::manage(new Gtk::Label("Bare window"));
    window->add(*label);
    application->add_window(*window);
    window->show_all();
  });
  const int status = application->run(argc, argv);
  delete window;
  return status;
}
