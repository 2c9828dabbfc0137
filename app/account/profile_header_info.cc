/*
 * Builds the head of a profile in one of two forms: a card with training progress for the user's
 * own profile at a b2b tenant, or a centred column otherwise. The constructor picks the form and
 * fills it once from its arguments, and both forms share the avatar and text line helpers. Presses
 * leave through the callbacks of the actions, where an empty one does nothing. The entrance
 * animation runs over the lines of the form that was built, so it needs the finished header.
 */
#include "app/account/profile_header_info.h"

#include <cmath>

#include <atkmm/object.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/separator.h>

#include "app/account/profile_provider.h"
#include "app/core/controls/app_network_image.h"
#include "app/core/l10n/app_localizations.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/shortened_text.h"

namespace quorlen::app {
namespace {

// The role is compared exactly, case included; without a user the answer is false.
bool headerIsManager(const std::optional<UserModel>& user) {
  return user && (user->role() == "manager" || user->role() == "admin");
}

// An empty full name counts as a missing one and gives way to the username; the localized "no
// name" text is only for a missing user.
std::string headerDisplayName(const std::optional<UserModel>& user, const AppLocalizations& texts) {
  if (!user) return texts.profileNoName();
  if (user->fullName() && !user->fullName()->empty()) return *user->fullName();
  return user->username();
}

// Goes through Glib::ustring because the text is UTF-8: "gestão" becomes "GESTÃO", where a
// bytewise conversion would miss the accented letter.
std::string headerUpper(const std::string& text) { return Glib::ustring(text).uppercase(); }

// Lines are centred unless the caller changes the returned label, as the b2b card does with
// set_xalign(0). A null style adds no class.
Gtk::Label& headerLine(Gtk::Box& into, const std::string& text, const char* style) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  label->set_line_wrap(true);
  label->set_justify(Gtk::JUSTIFY_CENTER);
  if (style) label->get_style_context()->add_class(style);
  into.pack_start(*label, Gtk::PACK_SHRINK);
  return *label;
}

// Call it once per button: a button holds a single child, and a second call would also connect a
// second handler. The action is copied into the handler, so the caller's reference need not last.
void headerButton(Gtk::Button& button, const char* icon, const std::string& text, const std::function<void()>& action) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  row->pack_start(*Gtk::make_managed<Gtk::Image>(icon, Gtk::ICON_SIZE_BUTTON), Gtk::PACK_SHRINK);
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  row->pack_start(*label, Gtk::PACK_SHRINK);
  button.add(*row);
  // The content is a box and not the button's own label, so the name for assistive tools is given
  // explicitly.
  button.get_accessible()->set_name(text);
  button.signal_clicked().connect([action] {
    if (action) action();
  });
}

// The ring of the progress card: the ratio as an arc in the progress colour.
class ProgressGauge : public Gtk::DrawingArea {
 public:
  ProgressGauge(double ratio, ui::Color colour) : ratio_(ratio), colour_(colour) { set_size_request(46, 46); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double size = std::min(get_allocated_width(), get_allocated_height());
    // Half of the 4 pixel line falls outside the path. At 46 pixels the radius is 21 and the outer
    // edge lies at 23, just inside the widget.
    const double radius = size / 2 - 2;
    const double cx = get_allocated_width() / 2.0;
    const double cy = get_allocated_height() / 2.0;
    cr->set_line_width(4);
    // Cairo takes channels from 0 to 1, hence the division by 255. The full circle is drawn first,
    // faintly, as the track under the arc.
    cr->set_source_rgba(colour_.red() / 255.0, colour_.green() / 255.0, colour_.blue() / 255.0, 0.2);
    cr->arc(cx, cy, radius, 0, 2 * M_PI);
    cr->stroke();
    cr->set_source_rgb(colour_.red() / 255.0, colour_.green() / 255.0, colour_.blue() / 255.0);
    // Cairo's zero angle points right and angles grow clockwise on screen, so starting at -π/2
    // puts the beginning at the top. A ratio of 0.25 ends at angle 0, a quarter turn on.
    cr->arc(cx, cy, radius, -M_PI / 2, -M_PI / 2 + 2 * M_PI * ratio_);
    cr->stroke();
    return true;
  }

 private:
  double ratio_;
  ui::Color colour_;
};

}  // namespace

void ProfileHeaderInfo::playEntrance() {
  // Only the b2b form fills card_; with the card empty, the lines are direct children of this box.
  Gtk::Box& lines = card_.get_children().empty() ? static_cast<Gtk::Box&>(*this) : card_;
  std::chrono::milliseconds delay{0};
  for (Gtk::Widget* line : lines.get_children()) {
    ui::EntranceAnimation::play(*line, {ui::EntranceAnimation::Effect::Fade, std::chrono::milliseconds(300), delay, 0});
    // Each line starts 80 ms after the one before it, so the card's four parts start at 0, 80, 160
    // and 240 ms.
    delay += std::chrono::milliseconds(80);
  }
}

Gtk::Orientation ProfileHeaderInfo::orientationFor(int width) {
  // A width of exactly kRowWidth already gives the row.
  return width >= kRowWidth ? Gtk::ORIENTATION_HORIZONTAL : Gtk::ORIENTATION_VERTICAL;
}

ProfileHeaderInfo::ProfileHeaderInfo(const AppConfig& config, bool isMe, const ProfileProvider& profile,
                                     std::optional<UserModel> user, bool following, const AppLocalizations& texts,
                                     Actions actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      actions_(std::move(actions)),
      card_(12, &ProfileHeaderInfo::orientationFor) {
  get_style_context()->add_class("profile-header-info");
  set_margin_start(16);
  set_margin_end(16);
  // Both conditions are needed: a colleague's profile at a b2b tenant gets the social form, with
  // its follow button.
  b2bForm_ = config.businessModel() == AppBusinessModel::b2b && isMe;
  if (b2bForm_)
    buildB2B(profile, user, texts);
  else
    buildSocial(isMe, user, following, texts);
  show_all();
}

// Uses the members initial_ and edit_, so one header can hold one such avatar. The returned
// overlay is managed and has to be packed by the caller.
Gtk::Widget& ProfileHeaderInfo::buildAvatar(const std::optional<UserModel>& user, int radius, bool editable) {
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->set_halign(Gtk::ALIGN_CENTER);
  overlay->set_valign(Gtk::ALIGN_CENTER);
  // A blue-to-purple ring around the picture or the initial.
  auto* ring = Gtk::make_managed<Gtk::Box>();
  ring->get_style_context()->add_class("avatar-ring");
  // The ring's corner radius adds its 3 pixel padding to the picture's, so the two curves stay
  // concentric: 33 around 30, or 63 around 60.
  ui::addWidgetCss(*ring, "* { padding: 3px; border-radius: " + std::to_string(radius + 3) +
                              "px; background-image: linear-gradient(135deg, #2196F3, #9C27B0); }");
  overlay->add(*ring);
  const int size = radius * 2;
  if (user && user->profilePicture() && !user->profilePicture()->empty()) {
    ring->pack_start(*Gtk::make_managed<AppNetworkImage>(*user->profilePicture(), size, size, "avatar-default-symbolic",
                                                         static_cast<double>(radius)),
                     Gtk::PACK_SHRINK);
  } else {
    const Glib::ustring name = user ? user->username() : "";
    // substr on a ustring counts characters, not bytes, so "élan" gives "É". A missing user or an
    // empty username gives "?".
    initial_.set_text(name.empty() ? Glib::ustring("?") : name.substr(0, 1).uppercase());
    initial_.set_size_request(size, size);
    initial_.get_style_context()->add_class("avatar-initial");
    // White on black in either scheme; the letter grows with the disc.
    ui::addWidgetCss(initial_, "* { background-color: #000000; color: #FFFFFF; font-weight: bold; border-radius: " +
                                   std::to_string(radius) + "px; font-size: " + std::to_string(radius * 4 / 5) +
                                   "px; }");
    ring->pack_start(initial_, Gtk::PACK_SHRINK);
  }
  if (editable) {
    edit_.set_image_from_icon_name("document-edit-symbolic", Gtk::ICON_SIZE_MENU);
    edit_.set_halign(Gtk::ALIGN_END);
    edit_.set_valign(Gtk::ALIGN_END);
    edit_.get_style_context()->add_class("circular");
    // A small badge on the avatar's corner, clear of the initial.
    ui::addWidgetCss(edit_, "button { padding: 2px; min-width: 22px; min-height: 22px; border-radius: 50%; }");
    edit_.signal_clicked().connect([this] {
      if (actions_.edit) actions_.edit();
    });
    overlay->add_overlay(edit_);
  }
  return *overlay;
}

void ProfileHeaderInfo::buildB2B(const ProfileProvider& profile, const std::optional<UserModel>& user,
                                 const AppLocalizations& texts) {
  edit_.get_accessible()->set_name(texts.profileEdit());
  // One failed list is enough to have the whole progress computed as failed, since it draws on all
  // three.
  const bool failed = profile.assignedVideosFailed() || profile.companyVideosFailed() || profile.userHistoryFailed();
  progress_ = TrainingProgress::compute(profile.assignedVideos(), profile.companyVideos(), profile.userHistory(),
                                        failed, texts);
  card_.get_style_context()->add_class("card");
  card_.set_border_width(16);

  auto* identity = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  identity->pack_start(buildAvatar(user, 30, true), Gtk::PACK_SHRINK);
  auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  name_.set_text(headerDisplayName(user, texts));
  ui::ShortenedText::ellipsize(name_);
  name_.set_xalign(0);
  name_.get_style_context()->add_class("title-medium");
  lines->pack_start(name_, Gtk::PACK_SHRINK);
  // Without a user the chip reads "USER". Aligning it to the start keeps it as wide as its text
  // instead of stretching it over the column.
  auto& role = headerLine(*lines, headerUpper(user ? user->role() : "user"), "chip");
  role.set_halign(Gtk::ALIGN_START);
  headerLine(*lines, user ? user->email() : "", "muted").set_xalign(0);
  identity->pack_start(*lines, Gtk::PACK_EXPAND_WIDGET);

  auto* progressBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* gauge = Gtk::make_managed<Gtk::Overlay>();
  gauge->add(*Gtk::make_managed<ProgressGauge>(progress_->ratio, progress_->colour));
  auto* percent = Gtk::make_managed<Gtk::Label>();
  percent->set_text(progress_->percentage);
  percent->set_name("progress-percentage");
  // Added as an overlay so that the percentage lies on top of the ring instead of beside it.
  gauge->add_overlay(*percent);
  progressBox->pack_start(*gauge, Gtk::PACK_SHRINK);
  auto* progressLines = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  headerLine(*progressLines, progress_->title, "title-small").set_xalign(0);
  headerLine(*progressLines, progress_->line, "muted").set_xalign(0);
  progressBox->pack_start(*progressLines, Gtk::PACK_EXPAND_WIDGET);

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  headerButton(feed_, "find-location-symbolic", texts.profileFeed(), actions_.feed);
  buttons->pack_start(feed_, Gtk::PACK_SHRINK);
  // The role alone decides here, because the constructor uses this form only for the user's own
  // profile; buildSocial has to test isMe as well.
  if (headerIsManager(user)) {
    headerButton(console_, "x-office-presentation-symbolic", texts.profileConsole(), actions_.console);
    buttons->pack_start(console_, Gtk::PACK_SHRINK);
  }

  auto* divider = Gtk::make_managed<Gtk::Separator>();
  // The identity and progress parts share the spare room, while the divider and the buttons keep
  // their natural size.
  card_.pack_start(*identity, Gtk::PACK_EXPAND_WIDGET);
  card_.pack_start(*divider, Gtk::PACK_SHRINK);
  card_.pack_start(*progressBox, Gtk::PACK_EXPAND_WIDGET);
  card_.pack_start(*buttons, Gtk::PACK_SHRINK);
  card_.set_homogeneous(false);
  pack_start(card_, Gtk::PACK_SHRINK);
}

void ProfileHeaderInfo::buildSocial(bool isMe, const std::optional<UserModel>& user, bool following,
                                    const AppLocalizations& texts) {
  edit_.get_accessible()->set_name(texts.profileEdit());
  pack_start(buildAvatar(user, 60, isMe), Gtk::PACK_SHRINK);
  name_.set_text(headerDisplayName(user, texts));
  name_.set_line_wrap(true);
  name_.set_justify(Gtk::JUSTIFY_CENTER);
  name_.get_style_context()->add_class("headline-small");
  pack_start(name_, Gtk::PACK_SHRINK);
  // The handle is shown only below a full name; without one the heading already is the username.
  if (user && user->fullName() && !user->fullName()->empty()) headerLine(*this, "@" + user->username(), "muted");
  if (user && user->bio() && !user->bio()->empty()) headerLine(*this, *user->bio(), nullptr);
  headerLine(*this, user ? user->email() : "", "muted");
  if (user && !user->role().empty()) headerLine(*this, headerUpper(user->role()), "chip").set_halign(Gtk::ALIGN_CENTER);
  if (isMe && headerIsManager(user)) {
    headerButton(console_, "x-office-presentation-symbolic", texts.profileConsole(), actions_.console);
    console_.set_halign(Gtk::ALIGN_CENTER);
    pack_start(console_, Gtk::PACK_SHRINK);
  }
  // There is nobody to follow on one's own profile or when the user is missing, so the button is
  // left out.
  if (!isMe && user) {
    // Text and style both come from `following` at build time; a press only calls the action and
    // leaves the button's look as it is.
    const std::string text = following ? texts.followFollowing() : texts.followFollow();
    follow_.set_label(text);
    follow_.get_accessible()->set_name(text);
    follow_.set_size_request(150, 45);
    follow_.set_halign(Gtk::ALIGN_CENTER);
    follow_.get_style_context()->add_class(following ? "outlined" : "filled");
    // Never disabled: each press sends one toggle.
    follow_.signal_clicked().connect([this] {
      if (actions_.follow) actions_.follow();
    });
    pack_start(follow_, Gtk::PACK_SHRINK);
  }
}

}  // namespace quorlen::app
