/*
 * Exercises the offline library from stored files to cards, deletion and playback. Tests fill the
 * store by real downloads or by writing its metadata directly, open the page on the navigator, and
 * run the main loop until the cards catch up, since loads, dialogs and file work finish later than
 * the call that starts them. The state holder sits between store and page and keeps its list
 * across page openings, so what a page shows first may be older than the files. Where timing
 * matters, a named pipe takes the place of a stored file and holds a load or a decryption until
 * the test writes to it.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <giomm/file.h>
#include <giomm/filemonitor.h>
#include <gtest/gtest.h>

#include "app/core/l10n/localization_scope.h"
#include "app/core/locator/service_locator.h"
#include "app/core/services/api_service.h"
#include "app/feed/offline_file_names.h"
#include "app/feed/offline_library_screen.h"
#include "app/feed/offline_player_screen.h"
#include "app/feed/offline_video_card.h"
#include "app/feed/offline_video_provider.h"
#include "app/feed/offline_video_service.h"
#include "tests/ui/feed/player_item_fixture.h"

namespace quorlen::app {
namespace {

using services::ConnectivityResult;
using services::OfflineFileNames;

// A file that cannot be opened reads as an empty string, so a comparison with real content fails
// instead of throwing. Binary mode keeps the bytes as they are.
std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The library page over the real offline store (files in this process's
// home, the key in the memory secure store) and the real state holder.
class OfflineLibraryTest : public PlayerItemTest {
 protected:
  OfflineLibraryTest() { clearFolders(); }
  ~OfflineLibraryTest() override {
    // Pages are popped and their pending work is run before the folders go, so a closing page does
    // not work on files that have just been removed. The shell belongs to the base fixture and
    // still exists at this point.
    shell->navigator().popUntil([](const ui::Route& route) { return route.isFirst(); });
    test::pumpPending();
    clearFolders();
  }

  static void clearFolders() {
    // remove_all accepts a path that does not exist, so this also works before anything was
    // stored. It removes pipes and nested folders that a failed test left behind as well.
    std::filesystem::remove_all(OfflineFileNames::videosDirectory());
    std::filesystem::remove_all(OfflineFileNames::plainDirectory());
  }

  OfflineVideoProvider& holder() {
    OfflineVideoProvider& state = scope->get<OfflineVideoProvider>();
    // Waiting for the start keeps callers from reading the list before the holder is ready.
    EXPECT_TRUE(test::pumpUntil([&] { return state.isStarted(); }));
    return state;
  }

  // Downloads `bytes` as video `id` through the store, with `details`.
  void store(const std::string& id, const std::string& bytes, const nlohmann::ordered_json& details) {
    // The reply has to be registered before the download asks for it.
    backend.on("GET", "/media/" + id + ".mp4", test::Reply::bytes(200, bytes, "video/mp4"));
    // Goes straight to the service, so a holder that is already running does not learn of the new
    // entry until something reloads it.
    test::await(sl().get<services::OfflineVideoService>()->downloadAndEncryptVideo(id, mediaUrl(id), details));
  }

  std::string mediaUrl(const std::string& id) const { return backend.baseUrl() + "/media/" + id + ".mp4"; }

  // Bypasses the downloads, which lets a test store entries with missing or wrongly typed fields
  // and no video file. The ordered JSON type keeps the entries in the order written, and the card
  // order is checked against it. The stream is a temporary, so the file is flushed and closed when
  // the statement ends.
  static void writeMetadata(const nlohmann::ordered_json& entries) {
    std::filesystem::create_directories(OfflineFileNames::videosDirectory());
    std::ofstream(OfflineFileNames::metadataFile(OfflineFileNames::videosDirectory())) << entries.dump();
  }

  OfflineLibraryScreen& openLibrary() {
    auto page = std::make_unique<OfflineLibraryScreen>();
    OfflineLibraryScreen& library = *page;
    // The navigator takes ownership, so the returned reference holds until the page is popped. The
    // list may still be loading on return; callers wait for cards or the empty state.
    shell->navigator().push(std::move(page));
    test::pumpPending();
    return library;
  }

  // The first button in the window whose label is `text` (dialogs included).
  Gtk::Button* buttonLabelled(const std::string& text) {
    // Hidden buttons are skipped, so a null result also tells that a dialog has gone. The delete
    // tests use this to wait for both its opening and its closing.
    for (Gtk::Button* button : buttonsIn(window))
      if (button->get_label() == text && button->is_visible()) return button;
    return nullptr;
  }

  // Keeps the order of the cards, so comparing the result checks their order too.
  static std::vector<std::string> titles(const OfflineLibraryScreen& library) {
    std::vector<std::string> out;
    for (OfflineVideoCard* card : library.cards()) out.push_back(card->titleLabel().get_text());
    return out;
  }
};

TEST_F(OfflineLibraryTest, CardsShowTitleSizeAndQuizEvenForEntriesWithoutDetails) {
  // "full" carries another id inside its details, "bare" has nothing but its id, and "broken" has
  // a number where the title should be. All three must still give a card.
  writeMetadata({{"full",
                  {{"id", "full"},
                   {"fileSize", 1572864},
                   {"downloadedAt", "2026-01-02T10:00:00.000"},
                   {"details", {{"public_id", "other"}, {"titulo", "<b>NR-12</b> Máquinas"}, {"hasQuiz", true}}}}},
                 {"bare", {{"id", "bare"}}},
                 {"broken", {{"id", "broken"}, {"fileSize", 104857}, {"details", {{"titulo", 42}}}}}});
  OfflineLibraryScreen& library = openLibrary();
  ASSERT_TRUE(test::pumpUntil([&] { return library.cards().size() == 3; }));

  ASSERT_NE(library.countLabel(), nullptr);
  EXPECT_EQ(library.countLabel()->get_text(), "3 vídeos baixados");
  EXPECT_EQ(library.titleLabel().get_text(), "Biblioteca Offline");
  // A label's text comes back without its markup, so seeing the tags here shows that the title was
  // set as plain text. A missing title and a numeric one fall back to the same words.
  EXPECT_EQ(titles(library), (std::vector<std::string>{"<b>NR-12</b> Máquinas", "Sem título", "Sem título"}));
  // 1572864 bytes are 1.5 times 1048576; 104857 bytes are just under a tenth of it and round up to
  // 0.1; an absent size counts as 0.
  const struct {
    std::string id;
    std::string size;
    bool quiz;
  } expected[] = {{"full", "1.5 MB", true}, {"bare", "0.0 MB", false}, {"broken", "0.1 MB", false}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].id);
    OfflineVideoCard& card = *library.cards()[i];
    // The entry's id wins over the one inside the details.
    EXPECT_EQ(card.video().id(), expected[i].id);
    EXPECT_EQ(card.sizeLabel().get_text(), expected[i].size);
    EXPECT_EQ(card.quizTag().get_visible(), expected[i].quiz);
    EXPECT_TRUE(card.deleteButton().get_sensitive());
    EXPECT_FALSE(card.deleteButton().get_accessible()->get_name().empty());
    EXPECT_FALSE(card.playButton().get_accessible()->get_name().empty());
  }
  EXPECT_FALSE(library.showsSpinner());
  EXPECT_EQ(library.errorLabel(), nullptr);
}

TEST_F(OfflineLibraryTest, SizesAreMebibytesWithOneDecimalPoint) {
  // Rounding turns at 0.05 MB, which is 52428.8 bytes: 52428 reads 0.0 and 52429 reads 0.1. One
  // byte short of ten mebibytes still reads 10.0.
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {{0, "0.0 MB"},       {52428, "0.0 MB"},     {52429, "0.1 MB"},      {1048576, "1.0 MB"},
               {1572864, "1.5 MB"}, {10485759, "10.0 MB"}, {524288000, "500.0 MB"}};
  for (const auto& c : cases) EXPECT_EQ(OfflineVideoCard::formatSize(c.bytes), c.text) << c.bytes;
  // A size that is not a count reads as none.
  for (const nlohmann::ordered_json& entry :
       {nlohmann::ordered_json{{"fileSize", "12"}}, nlohmann::ordered_json{{"fileSize", -5}},
        nlohmann::ordered_json{{"fileSize", 1.5}}})
    EXPECT_EQ(OfflineVideoCard::fileSizeOf(entry), 0u) << entry.dump();
}

TEST_F(OfflineLibraryTest, EmptyStoreShowsZeroAndTheEmptyStateInTheActiveLanguage) {
  // Set before the library opens, so that the page builds its texts in English.
  LocalizationScope language(*shell, Locale("en"));
  OfflineLibraryScreen& library = openLibrary();
  ASSERT_TRUE(test::pumpUntil([&] { return library.showsEmptyState(); }));
  EXPECT_EQ(library.countLabel()->get_text(), "0 videos downloaded");
  EXPECT_EQ(library.titleLabel().get_text(), "Offline Library");
  EXPECT_TRUE(library.cards().empty());
}

TEST_F(OfflineLibraryTest, OpensWithTheHeldListAtOnceThenReloadsFromTheStore) {
  store("first", "first bytes", {{"public_id", "first"}, {"titulo", "Primeiro"}});
  OfflineVideoProvider& state = holder();
  ASSERT_EQ(state.downloadedVideos().size(), 1u);
  // Stored behind the holder's back: only the library's own reload finds it.
  store("second", "second bytes", {{"public_id", "second"}, {"titulo", "Segundo"}});
  ASSERT_EQ(state.downloadedVideos().size(), 1u);

  // Pushed by hand because openLibrary runs the main loop, which could let the reload finish
  // before the held list is looked at.
  auto page = std::make_unique<OfflineLibraryScreen>();
  OfflineLibraryScreen& library = *page;
  shell->navigator().push(std::move(page));
  // Builds the body without the main loop, so these checks see the first state the page has to
  // show: one held card and no spinner.
  library.body().ensureBuilt();
  EXPECT_FALSE(library.showsSpinner());
  EXPECT_EQ(titles(library), std::vector<std::string>{"Primeiro"});
  ASSERT_TRUE(test::pumpUntil([&] { return library.cards().size() == 2; }));
  EXPECT_EQ(titles(library), (std::vector<std::string>{"Primeiro", "Segundo"}));
  EXPECT_EQ(library.countLabel()->get_text(), "2 vídeos baixados");
}

TEST_F(OfflineLibraryTest, SpinnerShowsOnlyWhileAnEmptyListLoads) {
  const struct {
    const char* name;
    bool heldEntry;
  } cases[] = {{"empty", false}, {"held", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clearFolders();
    if (c.heldEntry) store("held", "held bytes", {{"public_id", "held"}, {"titulo", "Guardado"}});
    OfflineVideoProvider& state = holder();
    // The holder outlives each round, so it has to read the changed folder before its list is used
    // as the starting point.
    test::await(state.loadDownloadedVideos());
    ASSERT_EQ(state.downloadedVideos().size(), c.heldEntry ? 1u : 0u);
    // The metadata file becomes a pipe: the library's reload stays under way
    // until the test writes it.
    const auto metadata = OfflineFileNames::metadataFile(OfflineFileNames::videosDirectory());
    std::filesystem::create_directories(OfflineFileNames::videosDirectory());
    // mkfifo fails when the path already exists, so the real metadata file has to go first.
    std::filesystem::remove(metadata);
    ASSERT_EQ(mkfifo(metadata.c_str(), 0600), 0);

    OfflineLibraryScreen& library = openLibrary();
    int writer = -1;
    ASSERT_TRUE(test::pumpUntil([&] {
      // A non-blocking open for writing fails while no reader has the pipe open. Success therefore
      // means that the reload has reached the file and now waits for its content.
      writer = open(metadata.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return writer >= 0;
    }));
    // Waits for the rebuild too, since the flag can change before the page shows it.
    ASSERT_TRUE(test::pumpUntil([&] { return state.isLoading() && !library.body().rebuildPending(); }));
    EXPECT_EQ(library.showsSpinner(), !c.heldEntry);
    EXPECT_EQ(library.cards().size(), c.heldEntry ? 1u : 0u);

    const std::string empty = "{}";
    // An empty object is metadata without entries, so the held card must go as well: the page
    // follows what was read, not what it held.
    ASSERT_EQ(write(writer, empty.data(), empty.size()), static_cast<ssize_t>(empty.size()));
    // Closing the write end gives the reader its end of file; without it a read to the end would
    // keep waiting.
    close(writer);
    ASSERT_TRUE(test::pumpUntil([&] { return !state.isLoading() && library.showsEmptyState(); }));
    EXPECT_FALSE(library.showsSpinner());
    EXPECT_EQ(library.countLabel()->get_text(), "0 vídeos baixados");
    shell->navigator().pop();
    test::pumpPending();
    // A later read of a leftover pipe would block, as nothing writes to it any more.
    std::filesystem::remove(metadata);
  }
}

TEST_F(OfflineLibraryTest, DownloadFinishedElsewhereAppearsWithoutRebuildsForItsProgress) {
  OfflineVideoProvider& state = holder();
  OfflineLibraryScreen& library = openLibrary();
  // The first load has to be over, and its rebuilds done, before builds are counted. A late one
  // would look like a rebuild caused by the download.
  ASSERT_TRUE(test::pumpUntil([&] { return library.showsEmptyState() && !state.isLoading(); }));
  test::pumpPending();
  const unsigned builds = library.body().buildCount();

  // The request is held without an answer, which keeps the download under way for as long as the
  // test needs.
  backend.on("GET", "/media/late.mp4", test::Reply::never());
  auto download = state.downloadVideo("late", mediaUrl("late"), {{"public_id", "late"}, {"titulo", "Depois"}});
  ASSERT_TRUE(test::pumpUntil([&] {
    for (const auto& request : backend.requests())
      if (request.path == "/media/late.mp4") return true;
    return false;
  }));
  // Confirms that progress is being tracked, so an unchanged build count means it was ignored and
  // not that there was none.
  ASSERT_TRUE(state.getProgress("late").has_value());
  test::pumpPending();
  EXPECT_EQ(library.body().buildCount(), builds);

  backend.answerHeld(test::Reply::bytes(200, "late bytes", "video/mp4"));
  test::await(download);
  ASSERT_TRUE(test::pumpUntil([&] { return library.cards().size() == 1; }));
  EXPECT_EQ(titles(library), std::vector<std::string>{"Depois"});
  EXPECT_EQ(library.countLabel()->get_text(), "1 vídeos baixados");
}

TEST_F(OfflineLibraryTest, DeleteAsksFirstAndRemovesTheCard) {
  store("keep", "keep bytes", {{"public_id", "keep"}, {"titulo", "Fica"}});
  store("gone", "gone bytes", {{"public_id", "gone"}, {"titulo", "Sai"}});
  OfflineLibraryScreen& library = openLibrary();
  ASSERT_TRUE(test::pumpUntil([&] { return library.cards().size() == 2; }));

  // Cards follow the order of storing, so index 1 is "gone". The first pass cancels and must leave
  // both cards; the second confirms.
  library.cards()[1]->deleteButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return buttonLabelled("Cancelar") != nullptr; }));
  EXPECT_NE(buttonLabelled("Excluir"), nullptr);
  buttonLabelled("Cancelar")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return buttonLabelled("Cancelar") == nullptr; }));
  ASSERT_EQ(library.cards().size(), 2u);

  library.cards()[1]->deleteButton().clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return buttonLabelled("Excluir") != nullptr; }));
  buttonLabelled("Excluir")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return library.cards().size() == 1; }));
  EXPECT_EQ(titles(library), std::vector<std::string>{"Fica"});
  EXPECT_EQ(library.countLabel()->get_text(), "1 vídeos baixados");
  EXPECT_EQ(buttonLabelled("Excluir"), nullptr);
  const auto videos = OfflineFileNames::videosDirectory();
  // The encrypted file has to go with the card, and the other video's file must stay.
  EXPECT_FALSE(std::filesystem::exists(OfflineFileNames::encryptedFile(videos, "gone")));
  EXPECT_TRUE(std::filesystem::exists(OfflineFileNames::encryptedFile(videos, "keep")));
}

TEST_F(OfflineLibraryTest, FailedDeleteKeepsTheCardAndShowsABannerThatCloses) {
  store("stuck", "stuck bytes", {{"public_id", "stuck"}, {"titulo", "Preso"}});
  // A folder where the encrypted file should be cannot be deleted as one.
  const auto file = OfflineFileNames::encryptedFile(OfflineFileNames::videosDirectory(), "stuck");
  std::filesystem::remove(file);
  // The inner folder matters: a plain remove can delete an empty folder but not one with something
  // in it.
  std::filesystem::create_directories(file / "inside");
  OfflineLibraryScreen& library = openLibrary();
  ASSERT_TRUE(test::pumpUntil([&] { return library.cards().size() == 1; }));

  library.confirmDelete("stuck");
  ASSERT_TRUE(test::pumpUntil([&] { return buttonLabelled("Excluir") != nullptr; }));
  buttonLabelled("Excluir")->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return library.errorLabel() != nullptr; }));
  // The start of the message is compared and the rest left open, as it depends on the failure.
  EXPECT_TRUE(library.errorLabel()->get_text().raw().starts_with("Erro ao deletar download: "))
      << library.errorLabel()->get_text();
  EXPECT_EQ(titles(library), std::vector<std::string>{"Preso"});
  ASSERT_NE(library.closeErrorButton(), nullptr);
  EXPECT_FALSE(library.closeErrorButton()->get_accessible()->get_name().empty());

  library.closeErrorButton()->clicked();
  ASSERT_TRUE(test::pumpUntil([&] { return library.errorLabel() == nullptr; }));
  // The error is cleared in the holder and not just hidden on the page, so a rebuild does not
  // bring the banner back.
  EXPECT_EQ(holder().errorMessage(), std::nullopt);
  EXPECT_EQ(library.cards().size(), 1u);
}

TEST_F(OfflineLibraryTest, PlayOpensThePlainCopyOfflineAndStreamsOnline) {
  const std::string bytes = "not really an mp4, but these exact bytes";
  const struct {
    const char* name;
    ConnectivityResult network;
  } cases[] = {{"offline", ConnectivityResult::None}, {"online", ConnectivityResult::Wifi}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round has its own id, so a copy or card from the first cannot pass for one from the
    // second.
    const std::string id = std::string("clip-") + c.name;
    store(id, bytes, {{"public_id", id}, {"titulo", "Aula " + id}, {"url", mediaUrl(id)}});
    connectivity->set(c.network);
    OfflineLibraryScreen& library = openLibrary();
    ASSERT_TRUE(test::pumpUntil([&] { return !library.cards().empty() && holder().isDownloaded(id); }));
    OfflineVideoCard* card = nullptr;
    // The second round finds both clips in the library, so the card is looked up by id and not by
    // position.
    for (OfflineVideoCard* candidate : library.cards())
      if (candidate->video().id() == id) card = candidate;
    ASSERT_NE(card, nullptr);

    // Players add up over the rounds; the count before the click tells when a new one has been
    // made.
    const std::size_t playersBefore = players->created().size();
    card->playButton().clicked();
    test::pumpPending();
    auto* page = dynamic_cast<OfflinePlayerScreen*>(&shell->navigator().top()->page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->titleLabel().get_text(), "Aula " + id);
    EXPECT_TRUE(page->item().isActive());
    EXPECT_FALSE(page->item().showIntro());
    ASSERT_TRUE(test::pumpUntil(
        [&] { return players->created().size() > playersBefore && !players->created().back()->calls().empty(); }));
    // The first call on the new player shows its source: the decrypted local copy when offline,
    // the optimized address when online.
    const std::string opened = players->created().back()->calls().front();
    const std::filesystem::path copy = OfflineFileNames::plainCopy(OfflineFileNames::plainDirectory(), id);
    if (c.network == ConnectivityResult::None) {
      EXPECT_EQ(opened, "openLocalFile " + copy.string() + " play=1");
      EXPECT_EQ(readAll(copy), bytes);
    } else {
      EXPECT_EQ(opened, "open " + sl().get<services::ApiService>()->getOptimizedVideoUrl(mediaUrl(id)) + " play=1");
      EXPECT_FALSE(std::filesystem::exists(copy));
    }

    page->backButton().clicked();
    // The copy holds the video unencrypted, so it must not outlast the player page. Online there
    // was none, and this passes at once.
    ASSERT_TRUE(test::pumpUntil([&] { return !std::filesystem::exists(copy); }));
    EXPECT_EQ(&shell->navigator().top()->page(), static_cast<Gtk::Widget*>(&library));
    shell->navigator().pop();
    test::pumpPending();
  }
}

TEST_F(OfflineLibraryTest, PlayerClosedWhileDecryptingLeavesNoPlainCopy) {
  store("slow", "slow bytes", {{"public_id", "slow"}, {"titulo", "Devagar"}});
  connectivity->set(ConnectivityResult::None);
  ASSERT_TRUE(holder().isDownloaded("slow"));
  // The stored file becomes a pipe: the decryption waits in its open until
  // the test writes the real bytes, after the page has closed.
  const auto encrypted = OfflineFileNames::encryptedFile(OfflineFileNames::videosDirectory(), "slow");
  // The encrypted bytes are saved before the file is replaced, because the pipe has to deliver
  // exactly these for the decryption to work.
  const std::string bytes = readAll(encrypted);
  std::filesystem::remove(encrypted);
  ASSERT_EQ(mkfifo(encrypted.c_str(), 0600), 0);
  int writer = -1;
  // Releases the decryption if an assertion ends the test early: opening and closing the write end
  // lets a reader that waits on the pipe go on. It refers to the test's own descriptor, so it also
  // closes one that is still open.
  struct Unblock {
    const std::filesystem::path& pipe;
    int& fd;
    ~Unblock() {
      if (fd < 0) fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
    }
  } unblock{encrypted, writer};

  const std::filesystem::path copy = OfflineFileNames::plainCopy(OfflineFileNames::plainDirectory(), "slow");
  std::vector<std::pair<std::string, Gio::FileMonitorEvent>> events;
  // Watching starts before the player page is pushed, so that the copy's whole life is seen.
  auto monitor = Gio::File::create_for_path(OfflineFileNames::plainDirectory().string())->monitor_directory();
  monitor->signal_changed().connect(
      [&](const Glib::RefPtr<Gio::File>& file, const Glib::RefPtr<Gio::File>&, Gio::FileMonitorEvent event) {
        events.emplace_back(file->get_basename(), event);
      });
  // Absence alone proves little, since the copy might not have been written yet. A deletion event
  // shows that it existed and was then removed.
  auto seen = [&](Gio::FileMonitorEvent event) {
    for (const auto& [name, e] : events)
      if (name == copy.filename().string() && e == event) return true;
    return false;
  };

  VideoModel video =
      OfflineVideoCard::videoOf({{"id", "slow"}, {"details", {{"titulo", "Devagar"}, {"url", mediaUrl("slow")}}}});
  shell->navigator().push(std::make_unique<OfflinePlayerScreen>(video));
  // Opening the pipe for writing succeeds once the decryption has it open.
  ASSERT_TRUE(test::pumpUntil([&] {
    writer = open(encrypted.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return writer >= 0;
  }));
  // The page closes while the decryption still waits for its input, so the copy is written for a
  // page that is already gone.
  shell->navigator().pop();
  test::pumpPending();
  ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(writer);
  // Marks the descriptor as closed, so that the guard does not close the same number a second
  // time.
  writer = -1;
  ASSERT_TRUE(test::pumpUntil([&] { return seen(Gio::FILE_MONITOR_EVENT_DELETED); }));
  EXPECT_FALSE(std::filesystem::exists(copy));
}

}  // namespace
}  // namespace quorlen::app
