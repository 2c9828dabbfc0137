#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>

#include "platform/ui/navigation/result_slot.h"
#include "platform/ui/overlays/modal_options.h"
#include "platform/ui/widgets/widget_tree.h"

namespace quorlen::ui {

// Modal layers inside the window, above the main content: each modal is a
// scrim over everything below it, holding its content centred (dialogs) or
// at the bottom edge (bottom sheets). While one is open, pointer input below
// it is blocked and keyboard focus stays inside the top modal. No nested
// main loop: callers get a ResultSlot that completes when the modal closes.
class OverlayHost : public Gtk::Overlay {
 public:
  using Builder = std::function<std::unique_ptr<Gtk::Widget>(std::shared_ptr<ResultSlot>)>;

  OverlayHost();
  ~OverlayHost() override;

  // The main child (not owned).
  void setContent(Gtk::Widget& content);
  // A layer kept above every modal, e.g. snack bars (not owned).
  void addTopLayer(Gtk::Widget& layer);

  // The content closes itself by completing the slot it was built with. A
  // builder that throws or returns nothing shows nothing and the slot
  // completes empty.
  std::shared_ptr<ResultSlot> present(const Builder& build, ModalOptions options);
  // present() on the host above `context`; logs and gives an empty,
  // completed slot when there is none.
  static std::shared_ptr<ResultSlot> presentFrom(const Gtk::Widget& context, const Builder& build,
                                                 ModalOptions options);

  size_t modalCount() const { return modals_.size(); }
  // The top modal's content and scrim, or nullptr.
  Gtk::Widget* topContent() const;
  Gtk::Widget* topScrim() const;
  // What Escape does: closes the top modal without a result when it is
  // barrier-dismissible.
  bool dismissTop();

  static OverlayHost* of(const Gtk::Widget& widget);
  // While refused, the modal holding `content` stays open on Escape and on a
  // click on its scrim, whatever its options (a sheet whose request is on
  // its way); its own close still works. Nothing happens when `content` is
  // in no modal.
  static void refuseDismissal(const Gtk::Widget& content, bool refused);

 protected:
  bool on_key_press_event(GdkEventKey* event) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_focus(Gtk::DirectionType direction) override;
  // Closes every modal without running awaiting code now (their results
  // complete empty from an idle).
  void discardModals();

 private:
  struct Modal;
  void close(Modal* modal);
  bool buryDead();

  std::vector<std::unique_ptr<Modal>> modals_;
  std::vector<std::unique_ptr<Modal>> closed_;
  std::vector<Gtk::Widget*> topLayers_;
  sigc::connection buryIdle_;
  sigc::connection narrowIdle_;
  WidgetTree::Attachment self_;
};

}  // namespace quorlen::ui
