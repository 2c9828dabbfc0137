/*
 * Lays out a page as a column of four Rebuilder sections, which make new widgets at each build,
 * and two views constructed once with the page. The first section looks up the state holders
 * around the widget and watches them, so their changes run its builder again; the headings and the
 * offline section follow just the language. Builders store raw pointers to the controls they make
 * in members, which the getters hand out and a later build replaces. Clicks construct a page and
 * pass it to push(), except the store button, whose coroutine waits for the catalogue to close and
 * then refreshes the vouchers.
 */
#include "app/account/b2b_dashboard.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>

#include "app/account/profile_provider.h"
#include "app/account/ranking_screen.h"
#include "app/commerce/catalog_screen.h"
#include "app/core/controls/glass_horizontal_scroll.h"
#include "app/core/controls/web_safe_blur.h"
#include "app/core/l10n/app_localizations.h"
#include "app/core/l10n/locale.h"
#include "app/core/l10n/localization_scope.h"
#include "app/feed/offline_library_screen.h"
#include "app/learning/micro_challenge_screen.h"
#include "app/learning/my_learning_hub_screen.h"
#include "app/learning/poa_certificate_screen.h"
#include "app/learning/spaced_repetition_provider.h"
#include "platform/ui/navigation/navigator.h"
#include "platform/ui/state/state_scope.h"
#include "platform/ui/theme/widget_css.h"
#include "platform/ui/widgets/entrance_animation.h"
#include "platform/ui/widgets/plain_text.h"
#include "platform/ui/widgets/shortened_text.h"
#include "platform/ui/widgets/widget_lifetime.h"

namespace quorlen::app {

namespace {

// In pixels. Cards, heading rows and the badges grid share this one value so that their edges line
// up.
constexpr int kDashSideMargin = 16;

using ui::EntranceAnimation;
using namespace std::chrono_literals;

// The test has no trailing space but the text to cut has one. "PoA:Fire" therefore counts as
// compliance and keeps its whole name, while "PoA: Fire" counts as compliance and becomes "Fire".
constexpr const char* kCompliancePrefix = "PoA:";
constexpr const char* kComplianceTitlePrefix = "PoA: ";

// The label is managed, so the container it is packed into owns it. Text starts at the left;
// callers that centre a label set xalign again afterwards. A null css leaves the theme's look
// untouched.
Gtk::Label* dashLabel(const std::string& text, const char* css = nullptr) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  ui::PlainText::set(*label, text);
  label->set_xalign(0);
  if (css) ui::addWidgetCss(*label, css);
  return label;
}

Gtk::Image* dashIcon(const char* name, int size, const char* colour = nullptr) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  // The pixel size overrides the button icon size given above, which is there just because the
  // call demands one.
  image->set_pixel_size(size);
  if (colour) ui::addWidgetCss(*image, std::string("image { color: ") + colour + "; }");
  return image;
}

// The frosted frame of the dashboard's cards, the same as the shelf's.
WebSafeBlur* glassCard(Gtk::Widget& child, int padding) {
  auto* card = Gtk::make_managed<WebSafeBlur>(15, 20);
  // The padding is made of the child's own margins, so margins set on the child before this call
  // are lost.
  child.set_margin_start(padding);
  child.set_margin_end(padding);
  child.set_margin_top(padding);
  child.set_margin_bottom(padding);
  card->add(child);
  return card;
}

// A card clear of the page's sides, as the learning banner's button keeps it:
// flush, its rounded corners were cut by the window's edge.
Gtk::Widget& awayFromTheSides(Gtk::Widget& card) {
  card.set_margin_start(kDashSideMargin);
  card.set_margin_end(kDashSideMargin);
  return card;
}

// A heading row: icon, the title in one line taking the free width, and the
// optional control at its right end.
Gtk::Box* sectionTitle(const std::string& title, const char* icon, const char* colour,
                       Gtk::Widget* trailing = nullptr) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  row->set_margin_top(16);
  row->set_margin_bottom(8);
  row->set_margin_start(kDashSideMargin);
  row->set_margin_end(kDashSideMargin);
  row->pack_start(*dashIcon(icon, 20, colour), Gtk::PACK_SHRINK);
  auto* label = dashLabel(title, "label { font-weight: bold; font-size: larger; }");
  // Ellipsizing lets a long title shrink below its full width, so it gives way instead of pushing
  // the trailing control out of the row.
  ui::ShortenedText::ellipsize(*label);
  label->set_hexpand(true);
  row->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  if (trailing) row->pack_start(*trailing, Gtk::PACK_SHRINK);
  return row;
}

Gtk::Button* flatButton(const std::string& text, const char* icon) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->pack_start(*dashIcon(icon, 16), Gtk::PACK_SHRINK);
  row->pack_start(*dashLabel(text), Gtk::PACK_SHRINK);
  button->add(*row);
  // The button holds a box with an icon and a label rather than a label of its own, so its
  // accessible name is given directly.
  button->get_accessible()->set_name(text);
  return button;
}

// Reads a field without trusting the server's types: a map that is no object, a missing key and a
// value that is no string all give "". For example {"tagName": 7} gives "". Callers cannot tell
// these cases from a field that is really empty.
std::string stringField(const nlohmann::json& map, const char* key) {
  if (!map.is_object()) return {};
  auto found = map.find(key);
  return found != map.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A missing or empty field gives nullopt without reaching the parser, which lets the caller fall
// back to another key.
std::optional<DateTime> dateField(const nlohmann::json& map, const char* key) {
  const std::string text = stringField(map, key);
  return text.empty() ? std::nullopt : IsoDateTime::parse(text);
}

}  // namespace

// The builder lambdas capture this, which holds because the Rebuilders that keep them are members
// of the same object. The packing order below is the order on screen.
B2BDashboard::B2BDashboard(AppConfig config)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      config_(std::move(config)),
      progress_([this](ui::Rebuilder& r) { return buildProgress(r); }),
      badgesHeading_([this](ui::Rebuilder& r) { return buildBadgesHeading(r); }),
      vouchersHeading_([this](ui::Rebuilder& r) { return buildVouchersHeading(r); }),
      offline_([this](ui::Rebuilder& r) { return buildOfflineLibrary(r); }) {
  // The badges and vouchers are built once: the badges ask the server once
  // per dashboard, not at every change of the profile's state.
  pack_start(progress_, Gtk::PACK_SHRINK);
  // The heading is a section of its own beside the grid, so a change of language can rebuild it
  // without rebuilding the badges.
  pack_start(badgesHeading_, Gtk::PACK_SHRINK);
  // The sections keep clear of the page's sides like the cards around them:
  // the medals' last column ended on the window's edge.
  badges_.set_margin_start(kDashSideMargin);
  badges_.set_margin_end(kDashSideMargin);
  pack_start(badges_, Gtk::PACK_SHRINK);
  pack_start(vouchersHeading_, Gtk::PACK_SHRINK);
  pack_start(vouchers_, Gtk::PACK_SHRINK);
  pack_start(offline_, Gtk::PACK_SHRINK);
  show_all();
}

// The task scope is declared last and so destroyed first, while the widgets and the config that
// openStore() runs beside still exist.
B2BDashboard::~B2BDashboard() = default;

// Works on whatever JSON arrives: a value that is no object gives empty texts, no id and the
// current time. {"tagName": "PoA: Fire", "createdAt": "2024-05-01"} gives isCompliance true,
// tagName "Fire" and, having no issueDate, the date parsed from createdAt.
B2BDashboard::CertificatePage B2BDashboard::certificatePage(const nlohmann::json& certificate) {
  CertificatePage page;
  page.tagName = stringField(certificate, "tagName");
  page.isCompliance = page.tagName.starts_with(kCompliancePrefix);
  if (page.isCompliance) {
    const auto at = page.tagName.find(kComplianceTitlePrefix);
    // Cuts the five characters of the first match and no more, so "PoA: PoA: x" becomes "PoA: x".
    // The npos check above is needed because erase() throws on a position past the end.
    if (at != std::string::npos) page.tagName.erase(at, std::char_traits<char>::length(kComplianceTitlePrefix));
  }
  page.certificateHash = stringField(certificate, "certificateHash");
  std::optional<DateTime> issued = dateField(certificate, "issueDate");
  if (!issued) issued = dateField(certificate, "createdAt");
  // With neither date usable the certificate carries the moment of this call, so opening it again
  // later gives a later date.
  page.issueDate = issued.value_or(IsoDateTime::now());
  if (certificate.is_object()) {
    // Looked up by hand rather than through stringField() so that a missing id stays nullopt,
    // distinct from an id that is an empty string.
    auto id = certificate.find("_id");
    if (id != certificate.end() && id->is_string()) page.certificateId = id->get<std::string>();
  }
  return page;
}

// Zero and one have complete sentences of their own. From two on the number is put directly before
// the text, so 7 gives "7" + dashPendingOther(), and that text must bring its own leading space.
std::string B2BDashboard::pendingSentence(std::size_t count, const AppLocalizations& l10n) {
  if (count == 0) return l10n.dashPendingZero();
  if (count == 1) return l10n.dashPendingOne();
  return std::to_string(count) + l10n.dashPendingOther();
}

// Inside a LocalizationScope the rebuilder is registered too, so a change of language runs the
// calling builder again. Outside one the Portuguese texts are used and there is nothing to watch.
const AppLocalizations& B2BDashboard::texts(ui::Rebuilder& rebuilder) {
  if (LocalizationScope::of(*this)) return AppLocalizations::watch(rebuilder);
  return lookupAppLocalizations(Locale("pt"));
}

void B2BDashboard::enter(Gtk::Widget& widget, ui::EntranceAnimation::Motion motion) {
  // Entrances play when the dashboard appears, not again at each change of
  // the state it shows.
  if (!entered_) EntranceAnimation::play(widget, motion);
}

// Without a Navigator above the dashboard the click does nothing, and the page is destroyed with
// its unique_ptr.
void B2BDashboard::push(std::unique_ptr<Gtk::Widget> page) {
  if (ui::Navigator* navigator = ui::Navigator::of(*this)) navigator->push(std::move(page));
}

// Builds the whole column anew each time. The helpers it calls set the control members as a side
// effect, so they rely on the reset below having run first.
std::unique_ptr<Gtk::Widget> B2BDashboard::buildProgress(ui::Rebuilder& rebuilder) {
  const AppLocalizations& l10n = texts(rebuilder);
  // Several of these controls depend on state. Without the reset a getter would return the control
  // of an earlier build, for example the play button of a challenge that is no longer active, and
  // certificateButtons_ would keep growing.
  challengeButton_ = nullptr;
  learningBanner_ = nullptr;
  pendingLabel_ = nullptr;
  pendingChip_ = nullptr;
  rankingButton_ = nullptr;
  certificateShelf_ = nullptr;
  certificatesMessage_ = nullptr;
  certificateButtons_.clear();

  auto column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  if (auto* challenges = ui::StateScope::maybeRead<SpacedRepetitionProvider>(*this)) {
    // Watched even when no challenge is active, since otherwise the card could not appear once one
    // arrives.
    rebuilder.watch(*challenges);
    if (challenges->activeChallenge()) {
      column->pack_start(awayFromTheSides(*buildChallengeCard(challenges->activeChallenge()->toJson(), l10n)),
                         Gtk::PACK_SHRINK);
    }
  }
  // One watch serves both the banner and the certificates: their helpers read the same provider
  // without registering. Without a provider both show their empty state.
  if (auto* profile = ui::StateScope::maybeRead<ProfileProvider>(*this)) rebuilder.watch(*profile);
  column->pack_start(*buildLearningBanner(l10n), Gtk::PACK_SHRINK);

  // In works council mode the ranking and the certificates are left out together, and their
  // members stay null or empty from the reset above. The learning banner is shown in both modes.
  if (!config_.worksCouncilModeEnabled()) {
    rankingButton_ = flatButton(l10n.dashViewRanking(), "starred-symbolic");
    rankingButton_->signal_clicked().connect([this] { push(std::make_unique<RankingScreen>()); });
    column->pack_start(*sectionTitle(l10n.dashAchievements(), "emblem-favorite-symbolic", "#FFC107", rankingButton_),
                       Gtk::PACK_SHRINK);
    column->pack_start(awayFromTheSides(*buildCertificates(l10n)), Gtk::PACK_SHRINK);
  }
  // GTK widgets start hidden, and the constructor's show_all() cannot reach those made by later
  // builds, so the builder shows its own tree.
  column->show_all();
  // Set after the first build is complete, so that all the cards made during it may play their
  // entrance. A shelf card made after this point appears without one.
  entered_ = true;
  return column;
}

// Called just when a challenge is active. It copies the one text it needs out of the JSON, so the
// card does not depend on the argument after returning.
Gtk::Widget* B2BDashboard::buildChallengeCard(const nlohmann::json& challenge, const AppLocalizations& l10n) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->pack_start(*dashIcon("applications-science-symbolic", 36, "#AB47BC"), Gtk::PACK_SHRINK);
  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* chipRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  ui::addWidgetCss(*chip, "box { background-color: rgba(255,193,7,0.2); border-radius: 8px; padding: 2px 6px; }");
  chip->pack_start(*dashIcon("emblem-default-symbolic", 12, "#FFC107"), Gtk::PACK_SHRINK);
  chip->pack_start(*dashLabel(l10n.dashChallengePoints(), "label { font-size: smaller; font-weight: bold; }"),
                   Gtk::PACK_SHRINK);
  chipRow->pack_start(*chip, Gtk::PACK_SHRINK);
  // On a phone the label gives way before the card reaches past the window.
  auto* kind = dashLabel(l10n.dashChallengeLabel(), "label { font-size: smaller; opacity: 0.7; }");
  ui::ShortenedText::ellipsize(*kind);
  chipRow->pack_start(*kind, Gtk::PACK_SHRINK);
  middle->pack_start(*chipRow, Gtk::PACK_SHRINK);
  middle->pack_start(*dashLabel(l10n.dashChallengeTitle(), "label { font-weight: bold; }"), Gtk::PACK_SHRINK);
  // A challenge without a videoTitle still gets this line, which then ends after the colon.
  auto* video = dashLabel(l10n.dashChallengeVideo() + std::string(": ") + stringField(challenge, "videoTitle"),
                          "label { font-size: smaller; opacity: 0.8; }");
  ui::ShortenedText::ellipsize(*video);
  middle->pack_start(*video, Gtk::PACK_SHRINK);
  // The middle takes the free width, which keeps the play button at the card's right end.
  row->pack_start(*middle, Gtk::PACK_EXPAND_WIDGET);

  challengeButton_ = Gtk::make_managed<Gtk::Button>();
  auto* play = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  play->pack_start(*dashLabel(l10n.dashChallengePlay()), Gtk::PACK_SHRINK);
  play->pack_start(*dashIcon("go-next-symbolic", 12), Gtk::PACK_SHRINK);
  challengeButton_->add(*play);
  challengeButton_->set_valign(Gtk::ALIGN_CENTER);
  challengeButton_->get_accessible()->set_name(l10n.dashChallengePlay());
  // The challenge screen reads the challenge from its state holder.
  challengeButton_->signal_clicked().connect([this] { push(std::make_unique<MicroChallengeScreen>()); });
  row->pack_start(*challengeButton_, Gtk::PACK_SHRINK);

  Gtk::Widget* card = glassCard(*row, 16);
  enter(*card, {EntranceAnimation::Effect::SlideDown, 600ms});
  return card;
}

// A missing provider counts as nothing pending and not as a failure. With 0 pending after a failed
// read the refresh message is shown; with 3 pending after a failed read the chip says 3 and the
// plural sentence stays, because the list still has something to tell.
Gtk::Widget* B2BDashboard::buildLearningBanner(const AppLocalizations& l10n) {
  auto* profile = ui::StateScope::maybeRead<ProfileProvider>(*this);
  const std::size_t pending = profile ? profile->assignedVideos().size() : 0;
  // After a failed read an empty list says nothing about the training left.
  const bool failed = profile && profile->assignedVideosFailed() && pending == 0;

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->pack_start(*dashIcon("accessories-dictionary-symbolic", 32, "#42A5F5"), Gtk::PACK_SHRINK);
  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* titleRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  titleRow->pack_start(*dashLabel(l10n.dashMyLearning(), "label { font-weight: bold; font-size: larger; }"),
                       Gtk::PACK_SHRINK);
  // At zero no chip is made and pendingChip_ stays null; the sentence below says it instead.
  if (pending > 0) {
    pendingChip_ = dashLabel(std::to_string(pending),
                             "label { background-color: #F44336; color: white;"
                             " border-radius: 10px; padding: 0 6px; font-weight: bold; }");
    titleRow->pack_start(*pendingChip_, Gtk::PACK_SHRINK);
  }
  middle->pack_start(*titleRow, Gtk::PACK_SHRINK);
  const std::string sentence = failed ? l10n.loadFailedRefresh() : pendingSentence(pending, l10n);
  pendingLabel_ = dashLabel(sentence, "label { opacity: 0.8; }");
  pendingLabel_->set_line_wrap(true);
  middle->pack_start(*pendingLabel_, Gtk::PACK_SHRINK);
  row->pack_start(*middle, Gtk::PACK_EXPAND_WIDGET);
  row->pack_start(*dashIcon("go-next-symbolic", 16), Gtk::PACK_SHRINK);

  // The button wraps the whole card, so a click anywhere on it opens the hub.
  learningBanner_ = Gtk::make_managed<Gtk::Button>();
  learningBanner_->set_relief(Gtk::RELIEF_NONE);
  learningBanner_->add(*glassCard(*row, 16));
  // Joins title and sentence, so that a screen reader hears the pending count or the failure along
  // with the button's name.
  learningBanner_->get_accessible()->set_name(l10n.dashMyLearning() + std::string(": ") + sentence);
  learningBanner_->signal_clicked().connect([this] { push(std::make_unique<MyLearningHubScreen>(config_, 0)); });
  enter(*learningBanner_, {EntranceAnimation::Effect::SlideUp, 500ms});
  return learningBanner_;
}

// Gives either a message card, setting certificatesMessage_, or the shelf, setting
// certificateShelf_; the other member stays null.
Gtk::Widget* B2BDashboard::buildCertificates(const AppLocalizations& l10n) {
  auto* profile = ui::StateScope::maybeRead<ProfileProvider>(*this);
  // Static, so that the reference below has an empty array to bind to which outlives this call. It
  // stands in when there is no provider or its value is not an array, such as a JSON null.
  static const nlohmann::json kNone = nlohmann::json::array();
  const nlohmann::json& certificates = profile && profile->certificates().is_array() ? profile->certificates() : kNone;

  if (certificates.empty()) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    column->set_valign(Gtk::ALIGN_CENTER);
    // 180 - 2 * 16 = 148, and the card's 16 pixel margins above and below bring it back to 180,
    // the figure the shelf is given. It is a minimum: long wrapped text can make the card taller.
    column->set_size_request(-1, 180 - 2 * 16);
    // A failed read shows just the refresh message. The grey medal and the hint below would claim
    // that there are no certificates, which is not known then.
    if (profile && profile->certificatesFailed()) {
      certificatesMessage_ = dashLabel(l10n.loadFailedRefresh(), "label { opacity: 0.8; }");
    } else {
      column->pack_start(*dashIcon("emblem-favorite-symbolic", 40, "rgba(158,158,158,0.8)"), Gtk::PACK_SHRINK);
      certificatesMessage_ = dashLabel(l10n.dashNoAchievements(), "label { font-weight: bold; }");
    }
    certificatesMessage_->set_xalign(0.5);
    certificatesMessage_->set_justify(Gtk::JUSTIFY_CENTER);
    certificatesMessage_->set_line_wrap(true);
    column->pack_start(*certificatesMessage_, Gtk::PACK_SHRINK);
    if (!(profile && profile->certificatesFailed())) {
      auto* hint = dashLabel(l10n.dashNoAchievementsHint(), "label { font-size: smaller; opacity: 0.7; }");
      hint->set_xalign(0.5);
      hint->set_justify(Gtk::JUSTIFY_CENTER);
      hint->set_line_wrap(true);
      column->pack_start(*hint, Gtk::PACK_SHRINK);
    }
    Gtk::Widget* card = glassCard(*column, 16);
    enter(*card, {EntranceAnimation::Effect::SlideUp, 600ms});
    return card;
  }

  // The cards keep their own copy: the shelf outlives no build, but a card's
  // click must not reach into a list that a later read replaced.
  auto builder = [this, certificates, &l10n](int index) -> std::unique_ptr<Gtk::Widget> {
    // at() throws outside the array, so the index must stay from 0 to size - 1; the count passed
    // to the shelf below is taken from the same list.
    const nlohmann::json certificate = certificates.at(std::size_t(index));
    // The card shows the tag as sent, prefix included: "PoA: Fire" stays so here, and
    // certificatePage() shortens it for the page it opens.
    std::string shown = stringField(certificate, "tagName");
    if (shown.empty()) shown = l10n.dashCertificate();

    auto card = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    card->set_size_request(110, -1);
    card->set_margin_end(8);
    auto* medal = Gtk::make_managed<Gtk::Button>();
    medal->set_relief(Gtk::RELIEF_NONE);
    medal->set_halign(Gtk::ALIGN_CENTER);
    medal->add(*dashIcon("emblem-favorite-symbolic", 36, "#FFFFFF"));
    // The large radius on a 64 by 64 minimum without padding makes a circle. The theme's
    // background image has to go because it would be painted over the colour.
    ui::addWidgetCss(*medal,
                     "button { border-radius: 9999px; min-width: 64px; min-height: 64px; padding: 0;"
                     " background-image: none; background-color: #FFB300; }");
    medal->get_accessible()->set_name(shown);
    medal->set_tooltip_text(shown);
    // The handler holds a copy of this one certificate and converts it at the click, so the
    // fallback date of certificatePage() is the time of the click.
    medal->signal_clicked().connect([this, certificate] {
      CertificatePage page = certificatePage(certificate);
      push(std::make_unique<PoaCertificateScreen>(page.isCompliance, std::move(page.tagName),
                                                  std::move(page.certificateHash), page.issueDate,
                                                  std::move(page.certificateId)));
    });
    // Buttons are listed in the order in which the shelf calls the builder. buildProgress()
    // empties the list before a new shelf is made.
    certificateButtons_.push_back(medal);
    card->pack_start(*medal, Gtk::PACK_SHRINK);
    auto* name = dashLabel(shown, "label { font-size: smaller; font-weight: bold; }");
    name->set_xalign(0.5);
    name->set_justify(Gtk::JUSTIFY_CENTER);
    name->set_line_wrap(true);
    // Breaks inside a word when a single one is too long for the line. The two-line limit below
    // takes effect just for a label that both wraps and ellipsizes, so the three settings belong
    // together.
    name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    name->set_lines(2);
    ui::ShortenedText::ellipsize(*name);
    // Caps the natural width, so that a long name wraps instead of stretching its card.
    name->set_max_width_chars(12);
    card->pack_start(*name, Gtk::PACK_SHRINK);
    // Each card is set 100 ms after the one before: 0 for the first, 300 ms for the fourth.
    enter(*card, {EntranceAnimation::Effect::ZoomIn, 400ms, std::chrono::milliseconds(100 * index)});
    return card;
  };
  Gtk::Border padding;
  padding.set_left(12);
  padding.set_right(12);
  padding.set_top(12);
  padding.set_bottom(12);
  certificateShelf_ = Gtk::make_managed<GlassHorizontalScroll>(int(certificates.size()), builder, 180, padding);
  return certificateShelf_;
}

// Depends on the texts alone, so a change of the profile does not run it. The row has no parent
// yet, and the unique_ptr carries it to the Rebuilder.
std::unique_ptr<Gtk::Widget> B2BDashboard::buildBadgesHeading(ui::Rebuilder& rebuilder) {
  const AppLocalizations& l10n = texts(rebuilder);
  auto heading = std::unique_ptr<Gtk::Widget>(sectionTitle(l10n.dashMyBadges(), "starred-symbolic", "#448AFF"));
  heading->show_all();
  return heading;
}

std::unique_ptr<Gtk::Widget> B2BDashboard::buildVouchersHeading(ui::Rebuilder& rebuilder) {
  const AppLocalizations& l10n = texts(rebuilder);
  // Without any language set installed the button keeps its original text.
  storeButton_ =
      flatButton(LocalizationScope::of(*this) ? l10n.dashStore() : "Ver Catálogo", "emblem-documents-symbolic");
  // Nothing awaits openStore() here, so the task scope takes charge of the coroutine while the
  // store is open.
  storeButton_->signal_clicked().connect([this] { tasks_.spawn(openStore()); });
  auto heading = std::unique_ptr<Gtk::Widget>(
      sectionTitle(l10n.dashMyVouchers(), "emblem-documents-symbolic", "#66BB6A", storeButton_));
  heading->show_all();
  return heading;
}

// Suspends from opening the catalogue until it is closed, then has the vouchers read again.
// Without a Navigator it ends at once and reads nothing.
async::Task<void> B2BDashboard::openStore() {
  ui::Navigator* navigator = ui::Navigator::of(*this);
  if (!navigator) co_return;
  async::Task<std::optional<bool>> closed = navigator->pushForResult<bool>(std::make_unique<CatalogScreen>());
  // The result is not looked at: the vouchers are read again whatever the catalogue returned.
  co_await closed;
  // The dashboard may have left the shown page during the wait. The provider is looked up through
  // this widget, so the check has to come first.
  if (!ui::WidgetLifetime::pageShown(*this)) co_return;
  // Rewards just bought show in the vouchers list. The read belongs to the
  // state holder, not to this dashboard, which a reload may replace.
  if (auto* profile = ui::StateScope::maybeRead<ProfileProvider>(*this)) async::detach(profile->fetchMyVouchers());
}

// Shows fixed texts and a way in, with nothing about what is stored, so it follows just the
// language and never a state holder.
std::unique_ptr<Gtk::Widget> B2BDashboard::buildOfflineLibrary(ui::Rebuilder& rebuilder) {
  const AppLocalizations& l10n = texts(rebuilder);
  auto column = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->pack_start(*sectionTitle(l10n.dashOfflineLibrary(), "media-flash-symbolic", "#26A69A"), Gtk::PACK_SHRINK);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->pack_start(*dashIcon("media-flash-symbolic", 32, "#26A69A"), Gtk::PACK_SHRINK);
  auto* middle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* title = dashLabel(l10n.dashOfflineTitle(), "label { font-weight: bold; }");
  ui::ShortenedText::ellipsize(*title);
  middle->pack_start(*title, Gtk::PACK_SHRINK);
  auto* hint = dashLabel(l10n.dashOfflineHint(), "label { font-size: smaller; opacity: 0.7; }");
  // Wrapping and ellipsizing are both needed for the limit of two lines to work; a longer hint is
  // cut at the end of the second.
  hint->set_line_wrap(true);
  hint->set_lines(2);
  ui::ShortenedText::ellipsize(*hint);
  middle->pack_start(*hint, Gtk::PACK_SHRINK);
  row->pack_start(*middle, Gtk::PACK_EXPAND_WIDGET);
  row->pack_start(*dashIcon("go-next-symbolic", 16), Gtk::PACK_SHRINK);

  offlineButton_ = Gtk::make_managed<Gtk::Button>();
  offlineButton_->set_relief(Gtk::RELIEF_NONE);
  offlineButton_->add(*glassCard(*row, 16));
  offlineButton_->get_accessible()->set_name(l10n.dashOfflineTitle());
  offlineButton_->signal_clicked().connect([this] { push(std::make_unique<OfflineLibraryScreen>()); });
  column->pack_start(*offlineButton_, Gtk::PACK_SHRINK);
  column->show_all();
  return column;
}

}  // namespace quorlen::app
