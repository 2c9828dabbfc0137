/*
 * Tests the encrypted video store against real files and a local HTTP backend. A download is
 * encrypted while it streams into the videos folder and entered in metadata.json; opening a video
 * decrypts it to a private copy in a separate folder, which is cleaned up afterwards. The tests
 * compare the stored bytes with an independent encryption of the same text, and then cover damaged
 * files, failed transfers, unusual ids, operations running together, and links planted in the way.
 * Listings of both folders reveal any file left behind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/feed/offline_stream_encryption.h"
#include "tests/backend/sample_data_media.h"
#include "tests/unit/offline/offline_fixture.h"

namespace quorlen::services::offline_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Every regular file and link under `root`, as paths relative to it.
std::set<std::string> filesUnder(const std::filesystem::path& root) {
  // The is_symlink test is needed because is_directory follows links: without it a link to a
  // folder would be left out. The iterator does not descend into such links by default.
  std::set<std::string> found;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    if (!it->is_directory() || it->is_symlink()) found.insert(std::filesystem::relative(it->path(), root).string());
  }
  return found;
}

// Returns the exception's text, or an empty string when the task succeeds. The callers' expected
// texts are not empty, so a success fails their comparison.
std::string thrownBy(async::Task<std::filesystem::path>&& task) {
  try {
    test::await(task);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

class OfflineVideoServiceTest : public OfflineStoreFixture {};

TEST_F(OfflineVideoServiceTest, StoresEveryLengthAsIvAndPaddedCiphertextAndGivesTheSameBytesBack) {
  // Around the block size, one read of the stream, and one batch handed to the
  // worker (plus one byte) to cross every boundary of the streaming path.
  const std::vector<std::size_t> sizes = {
      0, 15, 16, 17, OfflineStreamEncryption::kReadSize, OfflineStreamEncryption::kBatchSize + 1};
  for (std::size_t n : sizes) {
    SCOPED_TRACE("size " + std::to_string(n));
    const std::string id = "video-" + std::to_string(n);
    // The length is also the seed, so each size gets its own content and the same text can be
    // produced again.
    const std::string plain = randomText(n, static_cast<std::uint32_t>(n));
    std::vector<double> progress;
    download(id, serve(id + ".mp4", plain), &progress);

    const std::string stored = readWholeFile(encryptedFile(id));
    // The file is a 16-byte IV followed by whole blocks, and padding is added even when the text
    // already fills its last block. Lengths 0 and 15 give 32 bytes in all, while 16 and 17 give
    // 48.
    ASSERT_EQ(stored.size(), 16 + 16 * (n / 16 + 1));
    const std::string key = test::await(service.getOrCreateEncryptionKey());
    // The IV is taken from the file itself, so encrypting the whole text in one call must give the
    // same bytes as the streamed path did in pieces.
    EXPECT_EQ(stored.substr(16), encryptInOnePiece(key, stored.substr(0, 16), plain));

    // A declared length of 0 reports nothing; otherwise the last report is 1.
    if (n == 0) {
      EXPECT_TRUE(progress.empty());
    } else {
      ASSERT_FALSE(progress.empty());
      EXPECT_DOUBLE_EQ(progress.back(), 1.0);
      // Equal neighbours are allowed; a report that goes backwards is not.
      EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
    const std::filesystem::path copy = test::await(service.decryptVideoToTemp(id));
    EXPECT_EQ(readWholeFile(copy), plain);
  }
  EXPECT_EQ(storedKey().size(), 44u);
  // The encryption key must not appear in the log.
  EXPECT_FALSE(logs.contains(storedKey()));
  // Media is fetched without the learner's token or the tenant key.
  ASSERT_EQ(backend.requests().size(), sizes.size());
  for (const auto& request : backend.requests()) {
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
    EXPECT_EQ(request.header("x-api-key"), std::nullopt);
  }
}

TEST_F(OfflineVideoServiceTest, ReplyWithoutDeclaredLengthCompletesWithoutProgress) {
  const std::string plain = randomText(700000, 7);
  std::vector<double> progress;
  // The last argument leaves the length undeclared, so there is no total from which a fraction
  // could be worked out.
  download("chunked", serve("chunked.mp4", plain, true), &progress);
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(readWholeFile(test::await(service.decryptVideoToTemp("chunked"))), plain);
}

TEST_F(OfflineVideoServiceTest, MetadataKeepsFirstAddedOrderAndARedownloadGetsANewIv) {
  download("a", serve("a.mp4", randomText(40, 1)));
  download("b", serve("b.mp4", randomText(50, 2)));
  // The first 16 bytes of the file are the IV. They are kept here because the second download of
  // the same id overwrites them.
  const std::string firstIv = readWholeFile(encryptedFile("a")).substr(0, 16);
  download("a", serve("a2.mp4", randomText(60, 3)));

  EXPECT_NE(readWholeFile(encryptedFile("a")).substr(0, 16), firstIv);
  EXPECT_EQ(readWholeFile(test::await(service.decryptVideoToTemp("a"))), randomText(60, 3));
  const auto entries = test::await(service.getDownloadedVideos());
  // The second download of a replaces its entry in place: there are still two entries, and a stays
  // ahead of b.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["id"], "a");
  EXPECT_EQ(entries[1]["id"], "b");
  std::vector<std::string> members;
  for (auto& [name, value] : entries[0].items()) members.push_back(name);
  EXPECT_THAT(members, ElementsAre("id", "fileSize", "downloadedAt", "details"));
  // The size is that of the encrypted file: 60 bytes are padded to 64, and the IV adds 16, which
  // makes 80. It also shows that the entry describes the second download and not the first.
  EXPECT_EQ(entries[0]["fileSize"], 16 + 64);
  // The fraction of a second may have three or six digits, and no time zone follows it.
  EXPECT_THAT(entries[0]["downloadedAt"].get<std::string>(),
              MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.([0-9]{3}|[0-9]{6})"));
  EXPECT_EQ(entries[0]["details"]["title"], "Vídeo a");
  // Compact UTF-8, written as a whole.
  const std::string text = readWholeFile(videosDirectory() / "metadata.json");
  // Parsing and dumping again gives the same text only if the file has no extra white space and
  // leaves non-ASCII letters unescaped.
  EXPECT_EQ(text, nlohmann::ordered_json::parse(text).dump());
  EXPECT_THAT(text, HasSubstr("Vídeo"));
}

TEST_F(OfflineVideoServiceTest, FailedDownloadWritesNothingAndKeepsTheEarlierCopy) {
  const std::string plain = randomText(1000, 9);
  download("kept", serve("kept.mp4", plain));
  const std::string before = readWholeFile(encryptedFile("kept"));
  const std::string metadata = readWholeFile(videosDirectory() / "metadata.json");

  struct Case {
    const char* name;
    test::Reply reply;
    // Empty means that the error text is not compared, only that the download throws.
    const char* error;
  };
  // A 206 is refused although it is a success status, because its body is only part of the video.
  const std::vector<Case> cases = {
      {"404", test::Reply::json(404, {{"error", "Not found"}}), "Failed to download video: Status code 404"},
      {"206", test::Reply::bytes(206, "partial", "video/mp4"), "Failed to download video: Status code 206"},
      {"no reply", test::Reply::closeConnection(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend.on("GET", "/media/failing.mp4", c.reply);
    std::vector<double> progress;
    // Each failing download uses the id of the good copy, so a partial write would damage that
    // copy or leave an extra file beside it.
    auto task = service.downloadAndEncryptVideo("kept", backend.baseUrl() + "/media/failing.mp4", {{"id", "kept"}},
                                                [&](double f) { progress.push_back(f); });
    try {
      test::await(task);
      ADD_FAILURE() << "the download succeeded";
    } catch (const std::exception& e) {
      if (*c.error) {
        EXPECT_STREQ(e.what(), c.error);
      }
    }
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(readWholeFile(encryptedFile("kept")), before);
    EXPECT_EQ(readWholeFile(videosDirectory() / "metadata.json"), metadata);
    // The exact listing also rules out temporary files left by the failed transfer.
    EXPECT_EQ(filesUnder(videosDirectory()), (std::set<std::string>{"kept.enc", "metadata.json"}));
  }
  EXPECT_EQ(readWholeFile(test::await(service.decryptVideoToTemp("kept"))), plain);
}

TEST_F(OfflineVideoServiceTest, DamagedStoredFilesFailWithTheirOwnErrorAndLeaveNoPlainCopy) {
  download("v", serve("v.mp4", randomText(100, 4)));
  const std::string good = readWholeFile(encryptedFile("v"));
  // The byte before the last block flips the last plain byte, the padding's
  // length (1 to 16), by the same bits: always out of range, whatever the key.
  // Damage to the last block itself left valid padding about one run in 256.
  std::string badPadding = good;
  // The 100 bytes are padded with twelve bytes of value 12, so the file has 16 + 112 = 128 bytes
  // and this changes byte 111. The last decrypted byte becomes 12 ^ 0x5A = 86, which is more than
  // a block and so cannot be a padding length.
  badPadding[badPadding.size() - 17] ^= 0x5A;

  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file at all
    std::string error;
  };
  // The lengths step through the checks: 15 bytes cannot hold an IV, 16 hold an IV and no block,
  // and 36 leave one block and four bytes over.
  const std::vector<Case> cases = {
      {"missing", std::nullopt, "Encrypted video file not found."},
      {"15 bytes", good.substr(0, 15), "Invalid encrypted file size."},
      {"only the IV", good.substr(0, 16), "wrong final block length"},
      {"not whole blocks", good.substr(0, 16 + 20), "wrong final block length"},
      {"bad padding", badPadding, "bad decrypt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy left from an earlier opening must not survive the failure.
    std::filesystem::path copy = test::await(service.decryptVideoToTemp("v"));
    // Without this the later check that the copy is gone would pass even if it had never been
    // made.
    ASSERT_TRUE(std::filesystem::exists(copy));
    if (c.content) {
      writeWholeFile(encryptedFile("v"), *c.content);
    } else {
      std::filesystem::remove(encryptedFile("v"));
    }
    EXPECT_THAT(thrownBy(service.decryptVideoToTemp("v")), HasSubstr(c.error));
    EXPECT_FALSE(std::filesystem::exists(copy));
    // The whole folder must be empty, which also covers a partly written copy under another name.
    EXPECT_TRUE(filesUnder(plainDirectory()).empty());
    // Puts the good file back, because the next case starts with a decryption that must succeed.
    writeWholeFile(encryptedFile("v"), good);
  }
}

TEST_F(OfflineVideoServiceTest, DamagedMetadataListsNothingAndTheNextDownloadRewritesIt) {
  download("old", serve("old.mp4", randomText(20, 5)));
  // The texts are cut-off JSON, an array, a plain string, and bytes that are not valid UTF-8. None
  // of them is an object keyed by id.
  for (const char* damaged : {"{\"old\":", "[1,2]", "\"text\"", "\xff\xfe"}) {
    SCOPED_TRACE(damaged);
    writeWholeFile(videosDirectory() / "metadata.json", damaged);
    EXPECT_TRUE(listedIds().empty());
  }
  download("new", serve("new.mp4", randomText(20, 6)));
  EXPECT_THAT(listedIds(), ElementsAre("new"));
  // Losing the list does not delete any video: the old encrypted file stays on disk although it is
  // no longer listed.
  EXPECT_TRUE(std::filesystem::exists(encryptedFile("old")));
  // Silently.
  EXPECT_FALSE(logs.contains("metadata")) << logs.joined();
}

TEST_F(OfflineVideoServiceTest, IdsNeverShareAFileNorReachOutsideTheFolders) {
  const std::filesystem::path home = g_get_home_dir();
  const std::set<std::string> before = filesUnder(home);
  // The first and third ids would collide if only the slash were escaped. Because the percent sign
  // is escaped too, a/b becomes a%2Fb while a%2Fb becomes a%252Fb.
  const std::vector<std::string> ids = {"a/b", "../x", "a%2Fb", "tab\there"};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    download(ids[i], serve("odd-" + std::to_string(i) + ".mp4", randomText(30 + i, 10 + i)));
  }
  EXPECT_EQ(filesUnder(videosDirectory()),
            (std::set<std::string>{"a%2Fb.enc", "..%2Fx.enc", "a%252Fb.enc", "tab%09here.enc", "metadata.json"}));
  // The list gives back the ids as they were passed in, not in their escaped form.
  EXPECT_EQ(listedIds(), ids);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    std::filesystem::path copy = test::await(service.decryptVideoToTemp(ids[i]));
    // The copy lies directly in the plain folder, so the dots and slash in ../x did not act as a
    // path.
    EXPECT_EQ(copy.parent_path(), plainDirectory());
    EXPECT_EQ(readWholeFile(copy), randomText(30 + i, 10 + i));
  }
  // One copy for each id, so no two ids share a plain file either.
  EXPECT_EQ(filesUnder(plainDirectory()).size(), ids.size());
  for (const auto& id : ids) test::await(service.deleteDownload(id));
  EXPECT_TRUE(listedIds().empty());
  EXPECT_EQ(filesUnder(videosDirectory()), (std::set<std::string>{"metadata.json"}));
  EXPECT_TRUE(filesUnder(plainDirectory()).empty());
  // Nothing new anywhere else in the home folder.
  std::set<std::string> after = filesUnder(home);
  for (const auto& name : before) after.erase(name);
  for (const auto& name : after) {
    EXPECT_TRUE(name.starts_with(std::filesystem::relative(videosDirectory(), home).string()) ||
                name.starts_with(std::filesystem::relative(plainDirectory(), home).string()))
        << name;
  }
}

TEST_F(OfflineVideoServiceTest, DownloadsAndADeleteFinishingTogetherKeepEveryOtherEntry) {
  download("a", serve("a.mp4", randomText(10, 1)));
  download("b", serve("b.mp4", randomText(10, 2)));
  // The tasks are started together and awaited afterwards, so their updates of the shared metadata
  // can overlap. An update based on an outdated list would lose another task's entry.
  std::vector<async::Task<void>> running;
  for (const char* id : {"c", "d", "e"}) {
    std::string url = serve(std::string(id) + ".mp4", randomText(300000, id[0]));
    running.push_back(service.downloadAndEncryptVideo(id, url, {{"id", id}}));
  }
  running.push_back(service.deleteDownload("a"));
  for (auto& task : running) test::await(task);
  std::vector<std::string> ids = listedIds();
  // Compared as a set because the three downloads may finish in any order.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()), (std::set<std::string>{"b", "c", "d", "e"}));
  // The entry for b was there before the others, so it comes first once a is gone.
  EXPECT_EQ(ids.front(), "b");
}

TEST_F(OfflineVideoServiceTest, PlainCopyIsPrivateAndAPlantedLinkIsReplacedNotFollowed) {
  const std::string plain = randomText(5000, 11);
  download("v", serve("v.mp4", plain));
  // Someone plants a link where the copy will go, aiming at a file of theirs.
  std::filesystem::create_directories(plainDirectory());
  const std::filesystem::path victim = std::filesystem::path(g_get_home_dir()) / "victim.txt";
  writeWholeFile(victim, "untouched");
  std::filesystem::create_symlink(victim, plainDirectory() / "temp_v.mp4");

  const std::filesystem::path copy = test::await(service.decryptVideoToTemp("v"));
  // Writing through the link would have changed this file.
  EXPECT_EQ(readWholeFile(victim), "untouched");
  EXPECT_FALSE(std::filesystem::is_symlink(copy));
  EXPECT_EQ(readWholeFile(copy), plain);
  struct stat folder {};
  struct stat file {};
  ASSERT_EQ(stat(plainDirectory().c_str(), &folder), 0);
  ASSERT_EQ(stat(copy.c_str(), &file), 0);
  // The mask keeps the permission and special bits and drops the file type, so the comparison is
  // exact: the owner has access and nobody else does.
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  EXPECT_TRUE(copy.string().starts_with(g_get_user_cache_dir()));
  // The copies belong in the user's own cache folder, not in the temporary folder that other users
  // may share.
  EXPECT_NE(copy.parent_path(), std::filesystem::path(g_get_tmp_dir()) / "offline_temp");

  test::await(service.cleanTempVideo("v"));
  EXPECT_FALSE(std::filesystem::exists(copy));
  // Cleaning an id that has no copy is not an error; the log check at the end of the test covers
  // this call too.
  test::await(service.cleanTempVideo("never-opened"));

  // A copy left behind by a run that ended abnormally goes at the next start.
  test::await(service.decryptVideoToTemp("v"));
  // A static call, so it can run at startup before a store object exists.
  test::await(OfflineVideoService::sweepPlainCopies());
  EXPECT_TRUE(filesUnder(plainDirectory()).empty());
  EXPECT_FALSE(logs.contains("Error")) << logs.joined();
}

TEST_F(OfflineVideoServiceTest, ACopyThatCannotBeRemovedIsLoggedNotThrown) {
  // The plain folder cannot be made: a file stands where it goes.
  std::filesystem::create_directories(plainDirectory().parent_path());
  writeWholeFile(plainDirectory(), "not a folder");
  // The await would rethrow an exception here and fail the test, so the log line is the only sign
  // of the failure.
  test::await(service.cleanTempVideo("v"));
  EXPECT_TRUE(logs.contains("Error cleaning temp video v: ")) << logs.joined();
}

TEST_F(OfflineVideoServiceTest, DeletingAnUnknownIdRewritesTheListUnchanged) {
  download("a", serve("a.mp4", randomText(10, 1)));
  const std::string before = readWholeFile(videosDirectory() / "metadata.json");
  test::await(service.deleteDownload("unknown"));
  // The comparison is byte for byte, so the order of the entries and their timestamps must be
  // unchanged as well.
  EXPECT_EQ(readWholeFile(videosDirectory() / "metadata.json"), before);
}

TEST_F(OfflineVideoServiceTest, MediaRouteServesLargeClipsWithAndWithoutALength) {
  test::installMediaSampleData(backend);
  const std::string url = backend.baseUrl() + "/media/vid-1.mp4?size=3000000";
  std::vector<double> withLength;
  std::vector<double> withoutLength;
  download("sized", url, &withLength);
  // The same clip sent without a declared length, which is why no progress is expected for it.
  download("chunked", url + "&chunked=1", &withoutLength);
  EXPECT_FALSE(withLength.empty());
  EXPECT_TRUE(withoutLength.empty());
  const std::string sized = readWholeFile(test::await(service.decryptVideoToTemp("sized")));
  EXPECT_EQ(sized.size(), 3000000u);
  // Both transfers must give identical bytes, so the way the body is framed has no effect on what
  // is stored.
  EXPECT_EQ(readWholeFile(test::await(service.decryptVideoToTemp("chunked"))), sized);
  // The exception comes out through the fixture's download helper, since that helper awaits the
  // task.
  EXPECT_THROW(download("unknown", backend.baseUrl() + "/media/unknown.bin"), std::runtime_error);
}

}  // namespace
}  // namespace quorlen::services::offline_test
