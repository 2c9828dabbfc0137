#include "app/console_content/video_audience_dialog.h"

#include <glibmm/datetime.h>
#include <gtest/gtest.h>
#include <gtkmm/calendar.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/console_content/company_video_record.h"
#include "app/console_content/video_row.h"
#include "app/console_content/videos_tab.h"
#include "platform/async/fake_clock.h"
#include "tests/ui/console_content/content_tabs_fixture.h"

namespace quorlen::app {
namespace {

using Json = nlohmann::ordered_json;
using test::Reply;
using Tab = VideoAudience::Tab;

// Vendas: Ana (Sul), Bruno (Norte). TI: Carla (Sul), Davi (Norte). Eva: no
// sector, Sul. RH has nobody.
Json audienceStaff() {
  return Json::array({
      {{"_id", "e1"},
       {"fullName", "Ana Lima"},
       {"email", "ana@acme.demo"},
       {"department", "Vendas"},
       {"region", "Sul"}},
      {{"_id", "e2"}, {"username", "bruno"}, {"department", "Vendas"}, {"region", "Norte"}},
      {{"_id", "e3"}, {"fullName", "Carla"}, {"department", "TI"}, {"region", "Sul"}},
      {{"_id", "e4"}, {"fullName", "Davi"}, {"department", "TI"}, {"region", "Norte"}},
      {{"_id", "e5"}, {"fullName", "Eva"}, {"region", "Sul"}},
  });
}

Json audienceLibrary() {
  return Json::array({
      {{"public_id", "A"}, {"titulo", "Aula 1"}, {"allowComments", false}},
      {{"public_id", "B"}, {"titulo", "Aula 2"}, {"restrictedToUsers", {"e3", "e3"}}},
      {{"public_id", "C"}, {"titulo", "Aula 3"}, {"dueDate", "2020-02-03T15:00:00Z"}, {"prerequisiteVideoId", "gone"}},
  });
}

class VideoAudienceDialogTest : public ContentTabsTest {
 protected:
  VideoAudienceDialogTest() {
    backend.on("GET", "/auth/company/users", Reply::json(200, audienceStaff()));
    backend.on("GET", "/api/b2b/company/departments", Reply::json(200, Json::array({"Vendas", "TI", "", "RH"})));
    backend.on("GET", "/api/b2b/company/regions", Reply::json(200, Json::array({"Sul", "Norte"})));
    backend.on("GET", "/videos", Reply::json(200, audienceLibrary()));
  }

  VideosTab& openLibrary(std::size_t employees = 5) {
    signIn(kManager);
    ManagementScreen& screen = open(std::string("tabContent"));
    screen_ = &screen;
    auto* tab = dynamic_cast<VideosTab*>(screen.desktopViews().at("tabContent"));
    EXPECT_NE(tab, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] { return tab->listed().size() == 3 && !tab->refreshPending(); }));
    EXPECT_TRUE(test::pumpUntil([&] { return provider().employees().size() == employees; }));
    // The tab's own read after its first frame, so later counts see only the dialog's.
    EXPECT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/videos") >= 2; }));
    return *tab;
  }

  std::shared_ptr<nlohmann::json> record(VideosTab& tab, const std::string& id) {
    for (const auto& video : tab.listed()) {
      if (CompanyVideoRecord::publicId(*video) == id) return video;
    }
    return nullptr;
  }

  // Presses the audience action of the video's row and waits for the dialog.
  VideoAudienceDialog* openFromRow(VideosTab& tab, const std::string& id) {
    VideoRow* row = nullptr;
    EXPECT_TRUE(test::pumpUntil([&] {
      for (std::size_t i = 0; i < tab.listed().size(); ++i) {
        if (CompanyVideoRecord::publicId(*tab.listed()[i]) == id) row = tab.rowAt(i);
      }
      return row != nullptr;
    }));
    if (!row || !row->actionButton("target")) return nullptr;
    row->actionButton("target")->clicked();
    return shownDialog();
  }

  VideoAudienceDialog* shownDialog() {
    VideoAudienceDialog* dialog = nullptr;
    test::pumpUntil([&] { return (dialog = dynamic_cast<VideoAudienceDialog*>(topModal())) != nullptr; });
    return dialog;
  }

  static std::string tick(VideoAudienceDialog::Tile* tile) {
    if (!tile) return "missing";
    if (tile->check.get_inconsistent()) return "partial";
    return tile->check.get_active() ? "ticked" : "unticked";
  }

  std::vector<test::RecordedRequest> patches(const std::string& id) const {
    std::vector<test::RecordedRequest> found;
    for (const auto& request : backend.requests()) {
      if (request.method == "PATCH" && request.path == "/api/b2b/video-access/" + id) found.push_back(request);
    }
    return found;
  }

  bool closed() {
    return test::pumpUntil([&] { return modalCount() == 0; });
  }

  ManagementScreen* screen_ = nullptr;
};

// The dialog starts from the record and the company's lists; every tap shows
// at once in all three tabs, and "Cancelar" sends nothing.
TEST_F(VideoAudienceDialogTest, TapsFollowEachTabsOwnCoverageAndCancelSendsNothing) {
  VideosTab& tab = openLibrary();
  VideoAudienceDialog* dialog = openFromRow(tab, "A");
  ASSERT_NE(dialog, nullptr);
  VideoAudienceDialog& d = *dialog;
  EXPECT_EQ(d.tabs().get_current_page(), 0);
  EXPECT_EQ(d.tabs().get_tab_label_text(*d.tabs().get_nth_page(2)), "Colaboradores");
  EXPECT_FALSE(d.stacked());
  EXPECT_EQ(d.groupTile(Tab::Sectors, ""), nullptr) << "empty sector names are dropped";
  for (const char* sector : {"Vendas", "TI", "RH"}) EXPECT_EQ(tick(d.groupTile(Tab::Sectors, sector)), "unticked");
  EXPECT_EQ(d.groupTile(Tab::Sectors, "RH")->subtitle.get_text(), "0 colaboradores");
  EXPECT_EQ(d.coverageText(), "0 de 5 selecionados");
  for (Tab t : {Tab::Sectors, Tab::Regions, Tab::Collaborators}) {
    EXPECT_EQ(d.selectAllButton(t).get_label(), "SELECIONAR TODOS");
  }
  EXPECT_EQ(d.memberTile(1)->title.get_text(), "bruno") << "the user name stands in for a missing full name";
  EXPECT_EQ(d.memberTile(0)->subtitle.get_text(), "ana@acme.demo • Vendas • Sul");
  EXPECT_EQ(d.dueText(), "Sem prazo definido");
  // The video itself is never its own prerequisite.
  EXPECT_EQ(d.prerequisiteEntries(), (std::vector<std::optional<std::string>>{std::nullopt, "B", "C"}));
  EXPECT_EQ(d.prerequisiteBox().get_active_text(), "Nenhum (Vídeo Livre)");

  // Choosing Vendas covers its two members, in the collaborators tab too.
  d.groupTile(Tab::Sectors, "Vendas")->check.clicked();
  EXPECT_EQ(tick(d.groupTile(Tab::Sectors, "Vendas")), "ticked");
  EXPECT_EQ(d.coverageText(), "2 de 5 selecionados");
  EXPECT_EQ(d.memberTile(0)->hint.get_text(), " (Via Setor: Vendas)");
  EXPECT_EQ(tick(d.groupTile(Tab::Regions, "Sul")), "unticked") << "a sector does not count in the regions tab";

  // Unticking Bruno breaks the sector up into a pick of Ana: one fewer covered.
  d.memberTile(1)->check.clicked();
  EXPECT_EQ(d.audience().chosen(), (VideoAudience::Lists{{"e1"}, {}, {}}));
  EXPECT_EQ(d.coverageText(), "1 de 5 selecionados");
  EXPECT_EQ(tick(d.groupTile(Tab::Sectors, "Vendas")), "partial");
  EXPECT_EQ(d.groupTile(Tab::Sectors, "Vendas")->subtitle.get_text(), "2 colaboradores • 1 com acesso");
  EXPECT_TRUE(d.groupTile(Tab::Sectors, "Vendas")->subtitle.get_style_context()->has_class("partial"));

  // A partial region becomes ticked with one tap and Ana's pick stays.
  EXPECT_EQ(tick(d.groupTile(Tab::Regions, "Sul")), "partial");
  d.groupTile(Tab::Regions, "Sul")->check.clicked();
  EXPECT_EQ(tick(d.groupTile(Tab::Regions, "Sul")), "ticked");
  EXPECT_EQ(d.audience().chosen(), (VideoAudience::Lists{{"e1"}, {}, {"Sul"}}));
  EXPECT_EQ(d.memberTile(4)->hint.get_text(), " (Via Região: Sul)");

  // Picked one by one, Vendas shows ticked; its tap unpicks both.
  d.memberTile(1)->check.clicked();
  EXPECT_EQ(tick(d.groupTile(Tab::Sectors, "Vendas")), "ticked");
  EXPECT_EQ(d.groupTile(Tab::Sectors, "Vendas")->subtitle.get_text(), "2 colaboradores");
  d.groupTile(Tab::Sectors, "Vendas")->check.clicked();
  EXPECT_EQ(d.audience().chosen(), (VideoAudience::Lists{{}, {}, {"Sul"}}));
  EXPECT_EQ(tick(d.groupTile(Tab::Sectors, "Vendas")), "unticked");

  // The search narrows the tiles, not what select all picks.
  d.searchEntry().set_text("norte");
  std::vector<bool> visible;
  for (std::size_t i = 0; i < 5; ++i) visible.push_back(d.memberTile(i)->check.get_visible());
  EXPECT_EQ(visible, (std::vector<bool>{false, true, false, true, false}));
  d.selectAllButton(Tab::Collaborators).clicked();
  EXPECT_EQ(d.coverageText(), "Todos selecionados");
  EXPECT_EQ(d.selectAllButton(Tab::Collaborators).get_label(), "DESMARCAR TODOS");
  d.selectAllButton(Tab::Collaborators).clicked();
  EXPECT_EQ(d.audience().chosen(), VideoAudience::Lists{});

  d.selectAllButton(Tab::Regions).clicked();
  EXPECT_EQ(d.selectAllButton(Tab::Regions).get_label(), "DESMARCAR TODOS");
  d.cancelButton().clicked();
  ASSERT_TRUE(closed());
  backend.roundTrip();
  EXPECT_TRUE(patches("A").empty());
}

// The body goes out in the dialog's key order with each entry once, the
// record's comment flag and the chosen prerequisite; the library is read
// again only after the backend took it.
TEST_F(VideoAudienceDialogTest, SaveSendsTheAudienceInKeyOrderThenReloads) {
  backend.on("PATCH", "/api/b2b/video-access/:id", Reply::json(200, Json{{"message", "ok"}}));
  VideosTab& tab = openLibrary();
  struct Case {
    const char* video;
    std::function<void(VideoAudienceDialog&)> edit;
    std::string lists;
    std::string rest;
  } cases[] = {
      {"B",
       [](VideoAudienceDialog& d) {
         d.groupTile(Tab::Sectors, "Vendas")->check.clicked();
         d.chip(7).clicked();
         d.prerequisiteBox().set_active(1);  // "Aula 1"
       },
       R"({"restrictedToUsers":["e3"],"targetedDepartments":["Vendas"],"targetedRegions":[],)",
       R"(,"prerequisiteVideoId":"A","allowComments":true,"isVisible":true})"},
      // Every employee covered goes out as everyone: three empty lists.
      {"A",
       [](VideoAudienceDialog& d) {
         d.selectAllButton(Tab::Sectors).clicked();
         d.memberTile(4)->check.clicked();
       },
       R"({"restrictedToUsers":[],"targetedDepartments":[],"targetedRegions":[],)",
       R"(,"prerequisiteVideoId":null,"allowComments":false,"isVisible":true})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video);
    VideoAudienceDialog* dialog = openFromRow(tab, c.video);
    ASSERT_NE(dialog, nullptr);
    c.edit(*dialog);
    const std::optional<DateTime> due = dialog->dueDate();
    const std::string dueText = due ? "\"" + IsoDateTime::format(*due) + "\"" : "null";
    const size_t reads = requestsTo("GET", "/videos");
    dialog->saveButton().clicked();
    ASSERT_TRUE(snackShows("Direcionamento de público atualizado com sucesso!"));
    ASSERT_TRUE(closed());
    ASSERT_TRUE(test::pumpUntil([&] { return requestsTo("GET", "/videos") == reads + 1; }));
    const auto sent = patches(c.video);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, c.lists + R"("dueDate":)" + dueText + c.rest);
    EXPECT_EQ(sent[0].header("x-api-key"), std::nullopt);
    EXPECT_TRUE(sent[0].header("Authorization").value_or("").rfind("Bearer ", 0) == 0);
    shell->messenger().clearSnackBars();
  }
}

// A refused save keeps the dialog and what was built; the button waits for
// the reply, so one tap sends one request.
TEST_F(VideoAudienceDialogTest, AFailedSaveKeepsTheDialogAndItsAudience) {
  backend.on("PATCH", "/api/b2b/video-access/:id", Reply::never());
  VideosTab& tab = openLibrary();
  VideoAudienceDialog* dialog = openFromRow(tab, "A");
  ASSERT_NE(dialog, nullptr);
  dialog->groupTile(Tab::Regions, "Norte")->check.clicked();
  const VideoAudience::Lists built = dialog->audience().chosen();
  // Reads the opening started are counted before the save.
  backend.roundTrip();
  test::pumpPending();
  const size_t before = backend.requests().size();
  const size_t reads = requestsTo("GET", "/videos");
  dialog->saveButton().clicked();
  ASSERT_TRUE(waitForMore(before));
  EXPECT_FALSE(dialog->saveButton().get_sensitive());
  dialog->saveButton().clicked();
  backend.roundTrip();
  EXPECT_EQ(patches("A").size(), 1u);

  backend.answerHeld(Reply::json(403, Json{{"error", "Acesso negado."}}));
  ASSERT_TRUE(snackShows("Erro: Acesso negado."));
  EXPECT_EQ(topModal(), dialog);
  EXPECT_EQ(dialog->audience().chosen(), built);
  EXPECT_TRUE(dialog->saveButton().get_sensitive());
  backend.roundTrip();
  EXPECT_EQ(requestsTo("GET", "/videos"), reads) << "nothing is reloaded after a failure";
  dialog->cancelButton().clicked();
  ASSERT_TRUE(closed());
}

// Chips count from the injected clock and keep its time of day; the picker
// offers today to a year ahead, opens a past stored date on today and
// changes nothing when dismissed. An unknown prerequisite is kept.
TEST_F(VideoAudienceDialogTest, ChipsCountFromTheClockAndThePickerKeepsToAYear) {
  backend.on("PATCH", "/api/b2b/video-access/:id", Reply::json(200, Json::object()));
  VideosTab& tab = openLibrary();
  async::FakeClock clock;
  clock.advance(std::chrono::hours(3 * 24 + 5));
  VideoAudienceDialog::show(tab, record(tab, "C"), clock);
  VideoAudienceDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  const DateTime stored = *IsoDateTime::parse("2020-02-03T15:00:00Z");
  EXPECT_EQ(dialog->dueDate(), stored);
  EXPECT_EQ(dialog->dueText(), "Até: 3/2/2020");
  EXPECT_FALSE(dialog->chipSelected(7));
  EXPECT_EQ(dialog->prerequisiteEntries().back(), std::optional<std::string>("gone"));
  EXPECT_EQ(dialog->prerequisiteBox().get_active_text(), "gone");

  const DateTime now = std::chrono::time_point_cast<std::chrono::microseconds>(clock.wallNow());
  const auto localDay = [](DateTime t) {
    Glib::DateTime local =
        Glib::DateTime::create_now_local(std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count());
    return std::tuple<int, int, int>{local.get_year(), local.get_month(), local.get_day_of_month()};
  };
  const auto [year, month, day] = localDay(now);
  const auto [lastYear, lastMonth, lastDay] = localDay(now + std::chrono::hours(365 * 24));
  auto openPicker = [&]() -> Gtk::Calendar* {
    dialog->calendarButton().clicked();
    Gtk::Calendar* calendar = nullptr;
    test::pumpUntil([&] {
      calendar = topModal() ? dynamic_cast<Gtk::Calendar*>(named(*topModal(), "audienceCalendar")) : nullptr;
      return calendar != nullptr;
    });
    return calendar;
  };
  auto shownDate = [](Gtk::Calendar& calendar) {
    guint y = 0, m = 0, d = 0;
    calendar.get_date(y, m, d);
    return std::tuple<int, int, int>{int(y), int(m) + 1, int(d)};
  };

  // The stored date lies in the past: the picker opens on today.
  Gtk::Calendar* calendar = openPicker();
  ASSERT_NE(calendar, nullptr);
  auto* pick = dynamic_cast<Gtk::Button*>(named(*topModal(), "audiencePick"));
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(shownDate(*calendar), std::make_tuple(year, month, day));
  EXPECT_TRUE(pick->get_sensitive());
  for (int d = 1; d <= day; ++d) EXPECT_EQ(calendar->get_day_is_marked(d), d < day) << "day " << d;
  calendar->select_month(lastMonth - 1, lastYear);
  calendar->select_day(lastDay);
  EXPECT_TRUE(pick->get_sensitive());
  EXPECT_FALSE(calendar->get_day_is_marked(lastDay));
  calendar->select_month(lastMonth == 12 ? 0 : lastMonth, lastMonth == 12 ? lastYear + 1 : lastYear);
  calendar->select_day(1);
  EXPECT_TRUE(calendar->get_day_is_marked(1));
  EXPECT_FALSE(pick->get_sensitive());
  pick->clicked();
  EXPECT_EQ(modalCount(), 2u) << "a day past a year is refused";
  button(*topModal(), "Cancelar")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return modalCount() == 1; }));
  EXPECT_EQ(dialog->dueDate(), stored) << "dismissing the picker changes nothing";

  // "7d": the clock's now plus seven days, time of day kept.
  dialog->chip(7).clicked();
  EXPECT_EQ(dialog->dueDate(), now + std::chrono::hours(7 * 24));
  EXPECT_TRUE(dialog->chipSelected(7));
  EXPECT_FALSE(dialog->chipSelected(15));

  // A picked day is that day at local midnight; the picker opens on the chosen date.
  calendar = openPicker();
  ASSERT_NE(calendar, nullptr);
  EXPECT_EQ(shownDate(*calendar), localDay(now + std::chrono::hours(7 * 24)));
  const auto [pickYear, pickMonth, pickDay] = localDay(now + std::chrono::hours(24));
  calendar->select_month(pickMonth - 1, pickYear);
  calendar->select_day(pickDay);
  dynamic_cast<Gtk::Button*>(named(*topModal(), "audiencePick"))->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return modalCount() == 1; }));
  const DateTime midnight =
      DateTime(std::chrono::seconds(Glib::DateTime::create_local(pickYear, pickMonth, pickDay, 0, 0, 0).to_unix()));
  EXPECT_EQ(dialog->dueDate(), midnight);
  EXPECT_EQ(dialog->dueText(),
            "Até: " + std::to_string(pickDay) + "/" + std::to_string(pickMonth) + "/" + std::to_string(pickYear));
  EXPECT_FALSE(dialog->chipSelected(7));

  dialog->saveButton().clicked();
  ASSERT_TRUE(closed());
  const auto sent = patches("C");
  ASSERT_EQ(sent.size(), 1u);
  const Json body = Json::parse(sent[0].body);
  EXPECT_EQ(body["dueDate"], IsoDateTime::format(midnight));
  EXPECT_EQ(body["prerequisiteVideoId"], "gone");
}

// A record the dialog cannot read without losing part of it opens nothing.
TEST_F(VideoAudienceDialogTest, AnUnreadableRecordOpensNothingAndSaysSo) {
  VideosTab& tab = openLibrary();
  for (const Json& broken :
       {Json{{"public_id", "X"}, {"dueDate", "ontem"}}, Json{{"public_id", "X"}, {"targetedDepartments", {"TI", 3}}}}) {
    SCOPED_TRACE(broken.dump());
    tab.act("target", std::make_shared<nlohmann::json>(broken));
    ASSERT_TRUE(snackShows("Não foi possível abrir o público deste vídeo: prazo ou listas inválidos."));
    EXPECT_EQ(modalCount(), 0u);
    shell->messenger().clearSnackBars();
  }
}

// A company list that could not be read is said, never shown as an empty
// company; the save then keeps what the record holds.
TEST_F(VideoAudienceDialogTest, AnUnreadCompanyListIsSaidAndTheStoredAudienceKept) {
  backend.on("GET", "/auth/company/users", Reply::json(500, Json{{"error", "x"}}));
  backend.on("GET", "/api/b2b/company/departments", Reply::json(500, Json{{"error", "x"}}));
  backend.on("GET", "/api/b2b/company/regions", Reply::json(200, Json::array()));
  backend.on("PATCH", "/api/b2b/video-access/:id", Reply::json(200, Json::object()));
  VideosTab& tab = openLibrary(0);
  VideoAudienceDialog* dialog = openFromRow(tab, "B");
  ASSERT_NE(dialog, nullptr);
  const std::string unavailable = "Não foi possível carregar esta lista da empresa.";
  EXPECT_EQ(dialog->noticeText(Tab::Sectors), unavailable);
  EXPECT_EQ(dialog->noticeText(Tab::Regions), "Nenhuma região cadastrada na empresa.");
  EXPECT_EQ(dialog->noticeText(Tab::Collaborators), unavailable);
  dialog->saveButton().clicked();
  ASSERT_TRUE(closed());
  const auto sent = patches("B");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(Json::parse(sent[0].body)["restrictedToUsers"], Json::array({"e3"}));
}

// Below 600 pixels the deadline and prerequisite boxes stack and the dialog
// grows taller; the dialog follows the window while open.
TEST_F(VideoAudienceDialogTest, NarrowWindowsStackTheBoxes) {
  VideosTab& tab = openLibrary();
  VideoAudienceDialog* dialog = openFromRow(tab, "B");
  ASSERT_NE(dialog, nullptr);
  int width = 0, height = 0;
  dialog->get_size_request(width, height);
  EXPECT_EQ(height, 550);
  window.resize(599, 600);
  ASSERT_TRUE(test::pumpUntil([&] { return dialog->stacked(); }));
  dialog->get_size_request(width, height);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(450, 650));
}

}  // namespace
}  // namespace quorlen::app
