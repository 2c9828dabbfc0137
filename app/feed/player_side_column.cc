/*
 * Holds the column of controls beside the video and keeps it in step with the values its owner
 * passes in. Clicks are reported as signals and do not change the shown state themselves; the
 * owner answers through setters such as setLikes() and setDownload(). Several setters return early
 * when nothing changed, so the constructor prepares their stored values to let the first call
 * through. The heart and the download ring are painted from that stored state, and a change to it
 * is followed by queue_draw().
 */
#include "app/feed/player_side_column.h"

#include <algorithm>
#include <cmath>

#include <gtkmm/cssprovider.h>

#include "platform/text/percentage.h"
#include "platform/ui/widgets/plain_text.h"

namespace quorlen::app {
namespace {

void styleSideWidget(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* {" + css + "}");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void describeSideControl(Gtk::Widget& widget, const std::string& name, const std::string& hint) {
  auto accessible = widget.get_accessible();
  accessible->set_name(name);
  accessible->set_description(hint);
}

// A round, borderless icon button over the video.
void sideIconButton(Gtk::Button& button, const char* icon, int size) {
  auto* image = Gtk::manage(new Gtk::Image());
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  button.set_image(*image);
  button.set_always_show_image(true);
  button.set_relief(Gtk::RELIEF_NONE);
  button.set_halign(Gtk::ALIGN_CENTER);
  styleSideWidget(button, "color: white; padding: 4px; min-width: 0; min-height: 0;");
}

// Rules with state classes, loaded once; the state is switched by class.
void styleSideRules(Gtk::Widget& widget, const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(css);
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Switching a class reuses the rules loaded by styleSideRules(); calling styleSideWidget() at each
// state change would add one more provider to the widget every time.
void setSideClass(Gtk::Widget& widget, const char* name, bool on) {
  if (on) {
    widget.get_style_context()->add_class(name);
  } else {
    widget.get_style_context()->remove_class(name);
  }
}

void sideCaption(Gtk::Label& label, const std::string& css = "") {
  // `css` goes last so that its declarations override the defaults: for the "OFF" caption, 6pt
  // replaces 9pt and the faint white replaces the full one.
  styleSideWidget(label, "color: white; font-size: 9pt; font-weight: bold;" + css);
  label.set_halign(Gtk::ALIGN_CENTER);
}

}  // namespace

PlayerSideColumn::PlayerSideColumn(async::Clock& clock)
    : clock_(clock),
      column_(Gtk::ORIENTATION_VERTICAL, 12),
      glass_(0.05, 30),
      panel_(Gtk::ORIENTATION_VERTICAL, 14),
      likeBox_(Gtk::ORIENTATION_VERTICAL, 2),
      commentsBox_(Gtk::ORIENTATION_VERTICAL, 2),
      commentsOff_("OFF"),
      downloadBox_(Gtk::ORIENTATION_VERTICAL, 2),
      downloadInner_(Gtk::ORIENTATION_VERTICAL, 0),
      mediaBox_(Gtk::ORIENTATION_VERTICAL, 2),
      giftsBox_(Gtk::ORIENTATION_VERTICAL, 2),
      shareBox_(Gtk::ORIENTATION_VERTICAL, 2),
      reportBox_(Gtk::ORIENTATION_VERTICAL, 2) {
  set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  set_transition_duration(kEntranceMs);
  set_reveal_child(false);
  set_halign(Gtk::ALIGN_END);
  set_valign(Gtk::ALIGN_END);
  set_margin_end(15);
  // Above the control bar and, on the feed, above the tutor's button that
  // sits on the bar's right end.
  set_margin_bottom(132);

  // Creator name and follow button.
  creatorText_.set_justify(Gtk::JUSTIFY_CENTER);
  styleSideWidget(creatorText_, "color: white; font-weight: bold;");
  creator_.add(creatorText_);
  creator_.set_relief(Gtk::RELIEF_NONE);
  creator_.set_halign(Gtk::ALIGN_CENTER);
  // The button stays clickable without a creator id, so the tap has to be dropped here.
  creator_.signal_clicked().connect([this] {
    if (creatorTappable_) creatorTapped_.emit();
  });
  followIcon_.set_pixel_size(16);
  followButton_.add(followIcon_);
  followButton_.set_halign(Gtk::ALIGN_CENTER);
  followButton_.set_size_request(30, 30);
  followButton_.signal_clicked().connect([this] { follow_.emit(); });
  styleSideRules(followButton_,
                 "* { color: white; border: 1px solid white; border-radius: 15px; padding: 0; min-width: 28px; "
                 "min-height: 28px; background: #F44336; } .following { background: #9E9E9E; }");
  // Set to the opposite first, so that setFollowing(false) gets past its check for an unchanged
  // value and gives the button its icon, class and accessible texts.
  following_ = true;
  setFollowing(false);

  // Like: a heart drawn in code (filled red or a white outline) that pulses.
  heart_.set_size_request(35, 35);
  heart_.signal_draw().connect(sigc::mem_fun(*this, &PlayerSideColumn::drawHeart));
  likeButton_.add(heart_);
  likeButton_.set_relief(Gtk::RELIEF_NONE);
  likeButton_.set_halign(Gtk::ALIGN_CENTER);
  styleSideWidget(likeButton_, "padding: 2px; background: none; border: none; box-shadow: none;");
  likeButton_.signal_clicked().connect([this] {
    // In GTK 3 set_active() on a toggle button emits "clicked" again when it changes the state.
    // The flag ends that inner call here; without it, putting the state back would run this
    // handler again and report one tap more than once.
    if (settingLike_) return;
    // The pressed state shows the backend's answer, not the tap.
    settingLike_ = true;
    // The tap has already flipped the toggle by the time this runs, so it is put back to liked_.
    // It changes for good only when the owner calls setLikes().
    likeButton_.set_active(liked_);
    settingLike_ = false;
    like_.emit();
  });
  // Its value (liked or not) is the toggle's pressed state.
  describeSideControl(likeButton_, "Curtir vídeo", "Dê dois toques para curtir ou descurtir este vídeo");
  sideCaption(likesText_);
  likeBox_.pack_start(likeButton_, Gtk::PACK_SHRINK);
  likeBox_.pack_start(likesText_, Gtk::PACK_SHRINK);
  setLikes(0, false);

  // Comments.
  commentsIcon_.set_from_icon_name("chat-message-new-symbolic", Gtk::ICON_SIZE_BUTTON);
  commentsIcon_.set_pixel_size(30);
  commentsButton_.add(commentsIcon_);
  commentsButton_.set_relief(Gtk::RELIEF_NONE);
  commentsButton_.set_halign(Gtk::ALIGN_CENTER);
  styleSideWidget(commentsButton_, "padding: 4px;");
  styleSideRules(commentsIcon_, "* { color: white; } .off { color: rgba(255,255,255,0.24); }");
  commentsButton_.signal_clicked().connect([this] {
    // As with the creator, the button stays clickable while comments are off; the tap just has no
    // effect.
    if (commentsAllowed_) comments_.emit();
  });
  sideCaption(commentsText_);
  sideCaption(commentsOff_, "font-size: 6pt; color: rgba(255,255,255,0.24);");
  commentsBox_.pack_start(commentsButton_, Gtk::PACK_SHRINK);
  commentsBox_.pack_start(commentsText_, Gtk::PACK_SHRINK);
  commentsBox_.pack_start(commentsOff_, Gtk::PACK_SHRINK);

  // Download: a ring while running, a check when stored, an arrow otherwise.
  downloadIcon_.set_pixel_size(28);
  downloadRing_.set_size_request(28, 28);
  downloadRing_.signal_draw().connect(sigc::mem_fun(*this, &PlayerSideColumn::drawDownloadRing));
  // Icon and ring share one place in the button: setDownload() shows one of them and hides the
  // other.
  downloadInner_.pack_start(downloadIcon_, Gtk::PACK_SHRINK);
  downloadInner_.pack_start(downloadRing_, Gtk::PACK_SHRINK);
  downloadButton_.add(downloadInner_);
  downloadButton_.set_relief(Gtk::RELIEF_NONE);
  downloadButton_.set_halign(Gtk::ALIGN_CENTER);
  styleSideWidget(downloadButton_, "padding: 4px;");
  styleSideRules(downloadIcon_, "* { color: white; } .stored { color: #4CAF50; }");
  downloadButton_.signal_clicked().connect([this] {
    // While a progress value is set, taps are ignored, so a running download is not requested a
    // second time.
    if (!downloadProgress_) download_.emit();
  });
  sideCaption(downloadText_);
  downloadBox_.pack_start(downloadButton_, Gtk::PACK_SHRINK);
  downloadBox_.pack_start(downloadText_, Gtk::PACK_SHRINK);

  // Media, gifts, share and report.
  sideIconButton(mediaButton_, "preferences-desktop-locale-symbolic", 28);
  // Must follow sideIconButton(), which adds a white colour with the same selector and priority;
  // the provider added later wins. The gifts button below depends on the same order.
  styleSideWidget(mediaButton_, "color: #18FFFF;");
  auto* mediaText = Gtk::manage(new Gtk::Label("Mídia"));
  sideCaption(*mediaText, "color: #18FFFF;");
  mediaBox_.pack_start(mediaButton_, Gtk::PACK_SHRINK);
  mediaBox_.pack_start(*mediaText, Gtk::PACK_SHRINK);
  describeSideControl(mediaButton_, "Configurações de mídia", "Alterar idioma do áudio e legendas de acessibilidade");
  mediaButton_.signal_clicked().connect([this] { media_.emit(); });

  sideIconButton(giftsButton_, "face-smile-big-symbolic", 28);
  styleSideWidget(giftsButton_, "color: #FFD740;");
  auto* giftsText = Gtk::manage(new Gtk::Label("Gifts"));
  sideCaption(*giftsText);
  giftsBox_.pack_start(giftsButton_, Gtk::PACK_SHRINK);
  giftsBox_.pack_start(*giftsText, Gtk::PACK_SHRINK);
  describeSideControl(giftsButton_, "Enviar presentes", "Enviar presentes ou gratificações ao criador");
  giftsButton_.signal_clicked().connect([this] { gifts_.emit(); });

  panel_.set_border_width(10);
  panel_.pack_start(likeBox_, Gtk::PACK_SHRINK);
  panel_.pack_start(commentsBox_, Gtk::PACK_SHRINK);
  panel_.pack_start(downloadBox_, Gtk::PACK_SHRINK);
  panel_.pack_start(mediaBox_, Gtk::PACK_SHRINK);
  panel_.pack_start(giftsBox_, Gtk::PACK_SHRINK);
  glass_.add(panel_);
  glass_.set_halign(Gtk::ALIGN_CENTER);

  sideIconButton(shareButton_, "emblem-shared-symbolic", 28);
  describeSideControl(shareButton_, "Compartilhar vídeo", "Copiar link de compartilhamento para área de transferência");
  shareButton_.signal_clicked().connect([this] { share_.emit(); });
  shareBox_.pack_start(shareButton_, Gtk::PACK_SHRINK);

  sideIconButton(reportButton_, "dialog-warning-symbolic", 18);
  auto* reportText = Gtk::manage(new Gtk::Label("Denunciar"));
  sideCaption(*reportText, "font-size: 7pt;");
  reportBox_.pack_start(reportButton_, Gtk::PACK_SHRINK);
  reportBox_.pack_start(*reportText, Gtk::PACK_SHRINK);
  describeSideControl(reportButton_, "Denunciar conteúdo", "Reportar problemas de compliance ou qualidade neste vídeo");
  reportButton_.signal_clicked().connect([this] { report_.emit(); });

  column_.pack_start(creator_, Gtk::PACK_SHRINK);
  column_.pack_start(followButton_, Gtk::PACK_SHRINK);
  column_.pack_start(glass_, Gtk::PACK_SHRINK);
  column_.pack_start(shareBox_, Gtk::PACK_SHRINK);
  column_.pack_start(reportBox_, Gtk::PACK_SHRINK);
  add(column_);
  column_.show_all();
  // What depends on the video and the tenant stays hidden until set.
  for (Gtk::Widget* optional : std::initializer_list<Gtk::Widget*>{&creator_, &followButton_, &downloadBox_, &mediaBox_,
                                                                   &giftsBox_, &shareBox_}) {
    // no_show_all is needed besides hide(): a show_all() on the page would otherwise bring up
    // controls that the tenant or the video does not have. set_visible() still works on them.
    optional->set_no_show_all(true);
    optional->hide();
  }
  for (Gtk::Widget* part : std::initializer_list<Gtk::Widget*>{&commentsText_, &commentsOff_, &downloadRing_}) {
    // These are not hidden here, because the setComments() and setDownload() calls that follow
    // settle which of them show.
    part->set_no_show_all(true);
  }
  // The opposite of the value passed next, so that setComments() does not return early and really
  // hides the "OFF" caption, sets the hint and shows the count.
  commentsAllowed_ = false;
  setComments(0, true);
  // After show_all, which would show the progress ring beside the icon.
  setDownload(std::nullopt, false);
}

PlayerSideColumn::~PlayerSideColumn() = default;

void PlayerSideColumn::on_map() {
  Gtk::Revealer::on_map();
  // Opened only after the base class has mapped the revealer, so the slide is seen. The child
  // stays revealed afterwards, so mapping the column again does not replay it.
  if (!get_reveal_child()) set_reveal_child(true);
}

std::string PlayerSideColumn::creatorLine(const std::string& name) {
  std::string line = "@";
  for (char c : name) {
    line += c;
    // Long names break after each dot: "ana.lima" becomes "@ana." with "lima" on the next line.
    // The dot itself is kept, and a name ending in a dot gets an empty last line.
    if (c == '.') line += '\n';
  }
  return line;
}

void PlayerSideColumn::setCreator(const std::optional<std::string>& name, bool tappable) {
  creatorTappable_ = tappable;
  const bool shown = name && !name->empty();
  creator_.set_visible(shown);
  // Visibility is already updated at this point. creatorName_ keeps the last name shown even while
  // the button is hidden, so when the same name comes back the label is still right and needs no
  // work.
  if (!shown || name == creatorName_) return;
  creatorName_ = name;
  ui::PlainText::set(creatorText_, creatorLine(*name));
  creator_.get_accessible()->set_name("@" + *name);
  creator_.get_accessible()->set_description("Abrir perfil do criador");
}

void PlayerSideColumn::setFollowShown(bool shown) { followButton_.set_visible(shown); }

void PlayerSideColumn::setFollowing(bool following) {
  if (following == following_) return;
  following_ = following;
  followIcon_.set_from_icon_name(following ? "object-select-symbolic" : "list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  setSideClass(followButton_, "following", following);
  describeSideControl(followButton_, following ? "Seguindo" : "Seguir criador",
                      following ? "Deixar de seguir este criador" : "Seguir este criador");
}

void PlayerSideColumn::setLikes(std::int64_t likes, bool liked) {
  if (likes == likes_ && liked == liked_) return;
  const bool likedChanged = liked != liked_;
  likes_ = likes;
  liked_ = liked;
  likesText_.set_text(std::to_string(likes));
  // Setting the toggle emits "clicked" when the state changes; the flag makes the handler ignore
  // it, so a value from the owner is not sent back as a new like.
  settingLike_ = true;
  likeButton_.set_active(liked);
  settingLike_ = false;
  if (likedChanged) heart_.queue_draw();
}

// Plays one beat of the heart. Calling it during a beat resets the start time and replaces the
// timer, so the beat starts over instead of two running together.
void PlayerSideColumn::pulseLike() {
  pulseStartedAt_ = clock_.now();
  pulseTimer_ = async::Timer::periodic(clock_, async::Milliseconds(16), [this] {
    const double t =
        double(std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - pulseStartedAt_).count()) /
        double(kPulse.count());
    if (t >= 1) {
      // Set to exactly 1 instead of being computed, since the last tick may come well after the
      // end. The redraw below still runs once after the cancel and paints the heart at its resting
      // size.
      pulseScale_ = 1;
      pulseTimer_.cancel();
    } else {
      // Half a sine wave, so the heart grows and shrinks back without a jump: t = 0 gives 1, t =
      // 0.25 about 1.21, t = 0.5 the peak of 1.3, and t near 1 is back close to 1.
      pulseScale_ = 1 + 0.3 * std::sin(M_PI * t);
    }
    heart_.queue_draw();
  });
}

bool PlayerSideColumn::drawHeart(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = heart_.get_allocated_width(), h = heart_.get_allocated_height();
  // Dividing by 1.3, the peak of pulseScale_, leaves room for the beat: in a 35 pixel area the
  // heart rests at about 26.9 and reaches 35 at the peak. If the factor in pulseLike() changes,
  // this one has to change with it.
  const double side = std::min(w, h) / 1.3 * pulseScale_;
  cr->save();
  cr->translate(w / 2, h / 2);
  cr->scale(side / 2, side / 2);
  // A heart in a 2×2 box around the centre.
  cr->move_to(0, 0.85);
  cr->curve_to(-1.1, 0.05, -1.0, -0.95, -0.45, -0.9);
  cr->curve_to(-0.15, -0.88, 0, -0.6, 0, -0.5);
  cr->curve_to(0, -0.6, 0.15, -0.88, 0.45, -0.9);
  cr->curve_to(1.0, -0.95, 1.1, 0.05, 0, 0.85);
  cr->close_path();
  // Restored before painting: the path survives, as cairo does not keep it in the saved state, but
  // the scaling is undone. The outline width below is therefore in pixels and does not grow with
  // the heart.
  cr->restore();
  if (liked_) {
    cr->set_source_rgb(0xF4 / 255.0, 0x43 / 255.0, 0x36 / 255.0);
    cr->fill();
  } else {
    cr->set_source_rgb(1, 1, 1);
    cr->set_line_width(2.5);
    cr->stroke();
  }
  return true;
}

void PlayerSideColumn::setComments(std::int64_t count, bool allowed) {
  const std::string text = std::to_string(count);
  // The count is updated even while comments are off and the label is hidden, so it is current as
  // soon as they are allowed again.
  if (commentsText_.get_text() != text) commentsText_.set_text(text);
  if (allowed == commentsAllowed_) return;
  commentsAllowed_ = allowed;
  commentsText_.set_visible(allowed);
  commentsOff_.set_visible(!allowed);
  setSideClass(commentsIcon_, "off", !allowed);
  describeSideControl(commentsButton_, "Comentários",
                      allowed ? "Abrir comentários do vídeo" : "Comentários desativados para este vídeo");
}

void PlayerSideColumn::setDownloadShown(bool shown) { downloadBox_.set_visible(shown); }

void PlayerSideColumn::setDownload(std::optional<double> progress, bool stored) {
  // downloadSet_ lets the constructor's call through, whose values could otherwise match the
  // initial ones and leave the button without icon and caption.
  if (downloadSet_ && progress == downloadProgress_ && stored == downloadStored_) return;
  downloadSet_ = true;
  downloadProgress_ = progress;
  downloadStored_ = stored;
  downloadRing_.set_visible(progress.has_value());
  downloadIcon_.set_visible(!progress);
  // A running download takes precedence over `stored`: the ring and the percentage show even if a
  // stored copy exists. The icon keeps its former look while hidden, and one of the other branches
  // sets it again once the progress is gone.
  if (progress) {
    downloadText_.set_text(text::Percentage::text(std::clamp(*progress, 0.0, 1.0)));
    downloadRing_.queue_draw();
    describeSideControl(downloadButton_, "Baixar vídeo", "Download em andamento: " + downloadText_.get_text());
  } else if (stored) {
    downloadIcon_.set_from_icon_name("object-select-symbolic", Gtk::ICON_SIZE_BUTTON);
    setSideClass(downloadIcon_, "stored", true);
    downloadText_.set_text("Baixado");
    describeSideControl(downloadButton_, "Vídeo baixado", "Excluir este vídeo do armazenamento local");
  } else {
    downloadIcon_.set_from_icon_name("folder-download-symbolic", Gtk::ICON_SIZE_BUTTON);
    setSideClass(downloadIcon_, "stored", false);
    downloadText_.set_text("Baixar");
    describeSideControl(downloadButton_, "Baixar vídeo", "Fazer o download deste vídeo para assistir offline");
  }
}

bool PlayerSideColumn::drawDownloadRing(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = downloadRing_.get_allocated_width(), h = downloadRing_.get_allocated_height();
  // The margin of 2 keeps the 3 pixel line inside the area: at 28 by 28 the radius is 12 and the
  // stroke reaches 13.5 of the available 14.
  const double radius = std::min(w, h) / 2 - 2;
  const double fraction = std::clamp(downloadProgress_.value_or(0), 0.0, 1.0);
  cr->set_line_width(3);
  cr->set_source_rgba(1, 1, 1, 0.2);
  cr->arc(w / 2, h / 2, radius, 0, 2 * M_PI);
  cr->stroke();
  cr->set_source_rgb(0xE0 / 255.0, 0x40 / 255.0, 0xFB / 255.0);
  // Starts at the top and runs clockwise, since cairo's angles grow towards the downward y axis: a
  // fraction of 0.25 ends at angle 0, the three o'clock position.
  cr->arc(w / 2, h / 2, radius, -M_PI / 2, -M_PI / 2 + fraction * 2 * M_PI);
  cr->stroke();
  return true;
}

// Hiding the whole box takes the button, its caption and the panel's spacing around them away
// together, so no gap is left between the neighbours.
void PlayerSideColumn::setMediaShown(bool shown) { mediaBox_.set_visible(shown); }

void PlayerSideColumn::setGiftsShown(bool shown) { giftsBox_.set_visible(shown); }

void PlayerSideColumn::setShareShown(bool shown) { shareBox_.set_visible(shown); }

}  // namespace quorlen::app
