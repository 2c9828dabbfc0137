#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/services/fake_file_chooser.h"
#include "platform/services/fake_image_picker.h"
#include "platform/services/file_chooser_image_picker.h"
#include "tests/support/test_support.h"

namespace quorlen::services {
namespace {

using std::filesystem::path;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

TEST(FakeFileChooser, AnswersInCallOrderAndRecordsWhatWasAsked) {
  FakeFileChooser chooser;
  chooser.queueAnswer(path("/tmp/funcionarios.csv"));
  chooser.queueCancel();
  chooser.queueAnswer(std::vector<path>{"/tmp/a.mp4", "/tmp/b.mp4"});
  chooser.queueAnswer(path("/tmp/relatório.pdf"));

  OpenFileOptions csv;
  csv.title = "Importar funcionários";
  csv.filters.push_back(FileFilter{"CSV", {"*.csv"}, {"text/csv"}});
  EXPECT_EQ(test::await(chooser.openFile(csv)), path("/tmp/funcionarios.csv"));
  EXPECT_EQ(test::await(chooser.openFile(OpenFileOptions())), std::nullopt);
  EXPECT_THAT(test::await(chooser.openFiles(OpenFileOptions())), ElementsAre("/tmp/a.mp4", "/tmp/b.mp4"));

  SaveFileOptions save;
  save.suggestedName = "relatório.pdf";
  EXPECT_EQ(test::await(chooser.saveFile(save)), path("/tmp/relatório.pdf"));
  // Nothing queued any more: the user cancels.
  EXPECT_EQ(test::await(chooser.saveFile(SaveFileOptions())), std::nullopt);
  EXPECT_THAT(test::await(chooser.openFiles(OpenFileOptions())), IsEmpty());

  ASSERT_EQ(chooser.openRequests().size(), 4u);
  EXPECT_EQ(chooser.openRequests()[0].options.title, "Importar funcionários");
  EXPECT_EQ(chooser.openRequests()[0].options.filters[0].mimeTypes, std::vector<std::string>{"text/csv"});
  EXPECT_FALSE(chooser.openRequests()[0].multiple);
  EXPECT_TRUE(chooser.openRequests()[2].multiple);
  ASSERT_EQ(chooser.saveRequests().size(), 2u);
  EXPECT_EQ(chooser.saveRequests()[0].suggestedName, "relatório.pdf");
  EXPECT_EQ(chooser.pendingAnswers(), 0u);
}

TEST(FakeFileChooser, AHeldDialogWaitsForReleaseAndNeverResumesADestroyedCaller) {
  FakeFileChooser chooser;
  chooser.queueAnswer(path("/tmp/queued.csv"));
  chooser.holdNextAnswer();
  async::Task<std::optional<path>> save = chooser.saveFile(SaveFileOptions());
  EXPECT_TRUE(chooser.held());
  EXPECT_FALSE(save.done());
  chooser.release(path("/tmp/chosen.csv"));
  EXPECT_FALSE(chooser.held());
  EXPECT_EQ(test::await(save), path("/tmp/chosen.csv"));
  // The queue waits for the next dialog.
  EXPECT_EQ(test::await(chooser.saveFile(SaveFileOptions())), path("/tmp/queued.csv"));

  chooser.holdNextAnswer();
  std::optional<async::Task<std::optional<path>>> caller(chooser.openFile(OpenFileOptions()));
  EXPECT_TRUE(chooser.held());
  caller.reset();
  EXPECT_FALSE(chooser.held());
  // Runs under ASan: a resumed dead frame would show here.
  chooser.release(path("/tmp/late.csv"));
  EXPECT_EQ(chooser.openRequests().size(), 1u);
}

TEST(FileChooserImagePicker, OpensOneFileLimitedToImages) {
  FakeFileChooser chooser;
  FileChooserImagePicker picker(chooser);
  chooser.queueAnswer(path("/home/ana/foto.webp"));

  ImagePickOptions options;
  options.title = "Foto do produto";
  options.maxWidth = 512;
  EXPECT_EQ(test::await(picker.pickImage(options)), path("/home/ana/foto.webp"));
  EXPECT_EQ(test::await(picker.pickImage(options)), std::nullopt);

  ASSERT_EQ(chooser.openRequests().size(), 2u);
  const auto& asked = chooser.openRequests()[0];
  EXPECT_FALSE(asked.multiple);
  EXPECT_EQ(asked.options.title, "Foto do produto");
  ASSERT_EQ(asked.options.filters.size(), 1u);
  const auto& filter = asked.options.filters[0];
  EXPECT_THAT(filter.mimeTypes, UnorderedElementsAre("image/png", "image/jpeg", "image/webp", "image/gif"));
  EXPECT_THAT(filter.patterns, Contains("*.JPG"));
  EXPECT_THAT(filter.patterns, Contains("*.jpeg"));
}

TEST(FakeImagePicker, AnswersFromItsQueue) {
  FakeImagePicker picker;
  picker.queueAnswer(path("/tmp/logo.png"));
  ImagePickOptions options;
  options.quality = 80;
  EXPECT_EQ(test::await(picker.pickImage(options)), path("/tmp/logo.png"));
  EXPECT_EQ(test::await(picker.pickImage(options)), std::nullopt);
  ASSERT_EQ(picker.requests().size(), 2u);
  EXPECT_EQ(picker.requests()[0].quality, 80);
}

}  // namespace
}  // namespace quorlen::services
