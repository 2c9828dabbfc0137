/*
 * Draws the provider's open attention checkpoint over the video and sends the viewer's answer
 * back. build() makes the widgets for both kinds of checkpoint once; each refresh() then reads the
 * provider and shows the kind that applies, or hides the popup when nothing is open. An option
 * button sets chosen_, showChoice() paints it and confirmAnswer() sends it, while the presence
 * button sends an empty answer and gets its random spot from placeChild() during layout. The popup
 * does not close a checkpoint itself: both answers go to answerCheckpoint(), and a later refresh()
 * draws the provider's new state.
 */
#include "app/feed/attention_popup_widget.h"

#include <algorithm>
#include <string>

#include <gtkmm/cssprovider.h>

#include "platform/async/task.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

// The countdown turns red at this value and below: 11 is still normal, 10 is urgent.
constexpr int kUrgentSeconds = 10;
constexpr int kSpotTop = 80;
constexpr int kSpotLeft = 20;
// Keeps the button clear of the right edge (40) and the bottom (100).
constexpr int kSpotRightClearance = 40;
constexpr int kSpotBottomClearance = 100;

// GTK's animations stand in for the slides and zooms: each layer fades in,
// the countdown ring pulses every 2 seconds.
constexpr const char* kFadeIn = "@keyframes attention-fade-in { from { opacity: 0; } to { opacity: 1; } } ";

// A provider added to one widget's context does not reach its children, so "*" means this widget
// alone and a child label needs a style of its own.
void style(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void name(Gtk::Widget& widget, const Glib::ustring& text) { widget.get_accessible()->set_name(text); }

// Adding a class twice or removing an absent one changes nothing, so callers can apply the current
// state each time without tracking the former one.
void setClass(Gtk::Widget& widget, const char* cssClass, bool on) {
  auto context = widget.get_style_context();
  if (on) {
    context->add_class(cssClass);
  } else {
    context->remove_class(cssClass);
  }
}

// Strings are taken without the quotes that dump() would add; other values appear as their JSON
// text, so the number 42 reads "42".
std::string optionText(const nlohmann::json& option) {
  return option.is_string() ? option.get<std::string>() : option.dump();
}

}  // namespace

AttentionPopupWidget::AttentionPopupWidget(PoaProvider& provider, std::weak_ptr<media::MediaPlayer> player,
                                           PoaProvider::RandomSource random)
    : provider_(provider),
      player_(std::move(player)),
      random_(std::move(random)),
      openedCount_(provider.openedCount()),
      base_(Gtk::ORIENTATION_VERTICAL),
      header_(Gtk::ORIENTATION_VERTICAL, 6),
      title_("Controle de Atenção!"),
      subtitle_("Responda para continuar assistindo ao treinamento."),
      ring_(Gtk::ORIENTATION_VERTICAL),
      panel_(Gtk::ORIENTATION_VERTICAL, 12),
      optionList_(Gtk::ORIENTATION_VERTICAL, 8),
      confirm_("Confirmar Resposta"),
      presenceContent_(Gtk::ORIENTATION_HORIZONTAL, 6),
      presenceText_("Confirmar Presença") {
  // build() ends with show_all(), which reveals the question panel and the presence button
  // together, so refresh() must follow it to hide what does not apply.
  build();
  refresh();
}

void AttentionPopupWidget::build() {
  name(*this, "Controle de Atenção!");
  style(*this, "* { background-color: rgba(0, 0, 0, 0.85); }");
  // The video below must not take clicks or scrolls while the checkpoint is
  // open: a tap would resume it.
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  signal_button_press_event().connect([](GdkEventButton*) { return true; });
  signal_button_release_event().connect([](GdkEventButton*) { return true; });
  signal_scroll_event().connect([](GdkEventScroll*) { return true; });

  // Every layer is an overlay child, so the popup fits any page size.
  layers_.add(base_);
  // The false connects this ahead of GTK's default handler, so placeChild() can claim the presence
  // button first; the other layers fall through and are placed by their alignment and margins.
  layers_.signal_get_child_position().connect(sigc::mem_fun(*this, &AttentionPopupWidget::placeChild), false);

  eye_.set_from_icon_name("view-reveal-symbolic", Gtk::ICON_SIZE_DIALOG);
  eye_.set_pixel_size(48);
  name(eye_, "Atenção");
  style(eye_, "* { color: #FFC107; }");
  style(title_, "* { color: white; font-size: 22px; font-weight: bold; }");
  style(subtitle_, "* { color: rgba(255, 255, 255, 0.7); font-size: 14px; }");
  title_.set_line_wrap(true);
  subtitle_.set_line_wrap(true);
  subtitle_.set_justify(Gtk::JUSTIFY_CENTER);
  header_.pack_start(eye_, Gtk::PACK_SHRINK);
  header_.pack_start(title_, Gtk::PACK_SHRINK);
  header_.pack_start(subtitle_, Gtk::PACK_SHRINK);
  header_.set_valign(Gtk::ALIGN_START);
  header_.set_margin_top(20);
  header_.set_margin_start(20);
  header_.set_margin_end(20);
  style(header_, std::string(kFadeIn) + "* { animation: attention-fade-in 800ms ease-out; }");
  layers_.add_overlay(header_);

  ring_.set_size_request(100, 100);
  ring_.set_halign(Gtk::ALIGN_CENTER);
  ring_.set_valign(Gtk::ALIGN_CENTER);
  // The border follows currentColor, so the urgent class recolors the whole ring by changing color
  // alone.
  style(ring_,
        "@keyframes attention-pulse { 0% { opacity: 1; } 50% { opacity: 0.7; } 100% { opacity: 1; } } "
        "* { color: #FFC107; border: 4px solid; border-color: currentColor; border-radius: 50%; "
        "background-color: rgba(0, 0, 0, 0.4); animation: attention-pulse 2s ease-in-out infinite; } "
        "*.urgent { color: #F44336; }");
  countdownText_.set_halign(Gtk::ALIGN_CENTER);
  countdownText_.set_valign(Gtk::ALIGN_CENTER);
  countdownText_.set_vexpand(true);
  style(countdownText_, "* { color: white; font-size: 28px; font-weight: bold; } *.urgent { color: #F44336; }");
  ring_.pack_start(countdownText_, Gtk::PACK_EXPAND_WIDGET);
  layers_.add_overlay(ring_);

  // Question checkpoints.
  style(question_, "* { color: white; font-size: 16px; font-weight: 600; }");
  question_.set_line_wrap(true);
  question_.set_xalign(0);
  panel_.pack_start(question_, Gtk::PACK_SHRINK);
  panel_.pack_start(optionList_, Gtk::PACK_SHRINK);
  style(confirm_,
        "* { background: #FFC107; color: black; font-weight: bold; border-radius: 12px; } "
        "*:disabled { background: #616161; color: rgba(0, 0, 0, 0.6); }");
  name(confirm_, "Confirmar Resposta");
  confirm_.signal_clicked().connect([this] { confirmAnswer(); });
  panel_.pack_start(confirm_, Gtk::PACK_SHRINK);
  panel_.set_valign(Gtk::ALIGN_END);
  panel_.set_margin_start(20);
  panel_.set_margin_end(20);
  panel_.set_margin_bottom(40);
  style(panel_, std::string(kFadeIn) + "* { animation: attention-fade-in 800ms ease-out; }");
  layers_.add_overlay(panel_);

  // Presence checkpoints.
  presenceIcon_.set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
  presenceContent_.set_halign(Gtk::ALIGN_CENTER);
  presenceContent_.pack_start(presenceIcon_, Gtk::PACK_SHRINK);
  presenceContent_.pack_start(presenceText_, Gtk::PACK_SHRINK);
  presence_.add(presenceContent_);
  presence_.set_size_request(kPresenceWidth, kPresenceHeight);
  style(presence_,
        std::string(kFadeIn) +
            "* { background: #FFC107; color: black; font-weight: bold; border-radius: 16px; padding: 4px 6px; "
            "box-shadow: 0 4px 8px rgba(0, 0, 0, 0.5); animation: attention-fade-in 800ms ease-out; }");
  style(presenceText_, "* { color: black; font-weight: bold; font-size: 13px; }");
  name(presence_, "Confirmar Presença");
  presence_.signal_clicked().connect([this] { confirmPresence(); });
  layers_.add_overlay(presence_);

  add(layers_);
  show_all();
}

// Scales each draw, from 0 to 1, over the room left after the button and its clearances. For 400
// by 800 the free height is 800 - 60 - 100 - 80 = 560 and the free width 400 - 180 - 40 - 20 =
// 160, so draws of 0.5 and 0.25 give top 360 and left 60. At 240 or less in a direction the room
// is 0, and the button stays at top 80 or left 20 whatever the draw.
AttentionPopupWidget::Spot AttentionPopupWidget::presenceSpot(int width, int height, double r1, double r2) {
  const int freeHeight = std::max(height - kPresenceHeight - kSpotBottomClearance - kSpotTop, 0);
  const int freeWidth = std::max(width - kPresenceWidth - kSpotRightClearance - kSpotLeft, 0);
  return Spot{static_cast<int>(r1 * freeHeight) + kSpotTop, static_cast<int>(r2 * freeWidth) + kSpotLeft};
}

bool AttentionPopupWidget::placeChild(Gtk::Widget* child, Gdk::Rectangle& allocation) {
  if (child != &presence_) return false;
  // The draws are made once; the spot follows the overlay's size, so the
  // button stays inside it when the page is laid out again.
  if (!draws_) {
    // The first draw sets the height, the second the horizontal place.
    const double r1 = random_();
    const double r2 = random_();
    draws_ = {r1, r2};
  }
  spot_ = presenceSpot(layers_.get_allocated_width(), layers_.get_allocated_height(), draws_->first, draws_->second);
  allocation = Gdk::Rectangle(spot_->left, spot_->top, kPresenceWidth, kPresenceHeight);
  return true;
}

void AttentionPopupWidget::refresh() {
  // Null means no open checkpoint: the popup hides and the texts below are left as they were.
  const PoaCheckpointSchedule* checkpoint = provider_.activeCheckpoint();
  set_visible(checkpoint != nullptr);
  if (!checkpoint) return;

  const int seconds = provider_.countdown();
  const bool urgent = seconds <= kUrgentSeconds;
  countdownText_.set_text(std::to_string(seconds) + "s");
  name(ring_, "Tempo restante: " + std::to_string(seconds) + "s");
  setClass(ring_, "urgent", urgent);
  setClass(countdownText_, "urgent", urgent);

  const bool isQuestion = checkpoint->question.has_value();
  panel_.set_visible(isQuestion);
  presence_.set_visible(!isQuestion);
  // Built once per popup, since the countdown refreshes too: building again would append a second
  // set of buttons.
  if (isQuestion && !optionsBuilt_) buildOptions(*checkpoint->question);
}

// Accepts loosely shaped JSON. A missing, empty or non-string text falls back to the general
// heading, and options that are not an array count as an empty list.
void AttentionPopupWidget::buildOptions(const nlohmann::json& question) {
  optionsBuilt_ = true;
  std::string text = "Pergunta de Atenção";
  if (question.is_object()) {
    auto found = question.find("text");
    if (found != question.end() && found->is_string() && !found->get_ref<const std::string&>().empty()) {
      text = found->get<std::string>();
    }
  }
  ui::PlainText::set(question_, text);
  nlohmann::json options = nlohmann::json::array();
  // contains() has to come first, because operator[] on a const object may only be used with a key
  // that exists.
  if (question.is_object() && question.contains("options") && question["options"].is_array()) {
    options = question["options"];
  }
  for (std::size_t i = 0; i < options.size(); ++i) {
    // options_ owns the buttons, and the list only displays them; the managed label belongs to its
    // button.
    auto button = std::make_unique<Gtk::Button>();
    auto* label = Gtk::manage(new Gtk::Label());
    ui::PlainText::set(*label, optionText(options[i]));
    label->set_line_wrap(true);
    label->set_xalign(0);
    button->add(*label);
    // The accessible name does not go through PlainText::set, so its text is sanitized here.
    name(*button, ui::PlainText::sanitize(optionText(options[i])));
    style(*button,
          "* { background: rgba(255, 255, 255, 0.1); color: rgba(255, 255, 255, 0.8); "
          "border: 1px solid rgba(255, 255, 255, 0.2); border-radius: 12px; } "
          "*.chosen { background: rgba(255, 193, 7, 0.2); color: #FFC107; border: 2px solid #FFC107; }");
    style(*label, "* { color: inherit; }");
    // The option's position in the JSON array is the answer the provider receives, so the buttons
    // must keep that order.
    const int index = static_cast<int>(i);
    button->signal_clicked().connect([this, index] { choose(index); });
    optionList_.pack_start(*button, Gtk::PACK_SHRINK);
    button->show_all();
    options_.push_back(std::move(button));
  }
  showChoice();
}

void AttentionPopupWidget::choose(int index) {
  chosen_ = index;
  showChoice();
}

// Repaints every option from chosen_, so at most one carries the mark and a new click clears the
// former one. Confirming is possible only while a choice exists.
void AttentionPopupWidget::showChoice() {
  for (std::size_t i = 0; i < options_.size(); ++i) {
    setClass(*options_[i], "chosen", chosen_ && *chosen_ == static_cast<int>(i));
  }
  confirm_.set_sensitive(chosen_.has_value());
}

void AttentionPopupWidget::confirmAnswer() {
  if (!chosen_) return;
  // The choice is copied and then cleared before it is sent, which disables the button: another
  // click finds chosen_ empty and sends nothing until an option is picked again.
  const std::optional<int> choice = chosen_;
  chosen_.reset();
  showChoice();
  // Not awaited: the provider closes or rewinds the checkpoint and notifies.
  async::detach(provider_.answerCheckpoint(choice, player_.lock()));
}

void AttentionPopupWidget::confirmPresence() {
  // Dropping the draws and asking for a new layout makes placeChild() draw again, so the button
  // moves to a new spot if the popup stays open. Until that layout, spot() is empty.
  draws_.reset();
  spot_.reset();
  layers_.queue_resize();
  async::detach(provider_.answerCheckpoint(std::nullopt, player_.lock()));
}

}  // namespace quorlen::app
