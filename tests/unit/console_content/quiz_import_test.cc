/*
 * Feeds small quiz files, given as a name and raw bytes, to the importer and compares the
 * questions it returns or the failure it raises. importOf turns both results into an Outcome, so
 * one table can hold good and bad files side by side. The two checks after the table look at the
 * wording of a failure.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/console_content/quiz_import.h"

namespace quorlen::app {
namespace {

// What a parse gave: the questions as one JSON array, or the failure.
struct Outcome {
  // An empty array is a success without questions; only nullopt means the import failed.
  std::optional<nlohmann::ordered_json> questions;
  std::string failure;
};

Outcome importOf(const std::string& name, const std::string& bytes) {
  try {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (auto& question : QuizImport::parse(name, bytes)) list.push_back(question);
    return {list, ""};
  } catch (const std::runtime_error& e) {
    return {std::nullopt, e.what()};
  }
}

// Sets the keys in the order the comparison expects, since ordered_json objects with the same keys
// in another order are not equal.
nlohmann::ordered_json q(std::string text, std::vector<std::string> options, long long correct) {
  nlohmann::ordered_json question;
  question["text"] = std::move(text);
  question["options"] = std::move(options);
  question["correctIndex"] = correct;
  return question;
}

TEST(QuizImportTest, ReadsEachFileKindAndKeepsOnlyWhatIsShown) {
  // Two questions of six filled lines each, plus one left over: 2 * 6 + 1 = 13. The blank lines in
  // between must be skipped, the leftover ignored, and the answer "xyz" read as 0.
  std::string thirteen;
  for (int i = 0; i < 2; ++i) thirteen += "P" + std::to_string(i) + "\nA\nB\n\n  \nC\nD\n" + (i ? "xyz" : "3") + "\n";
  thirteen += "sobra\n";
  const auto ok = [](std::vector<nlohmann::ordered_json> list) {
    return std::optional<nlohmann::ordered_json>(nlohmann::ordered_json(std::move(list)));
  };
  struct Case {
    std::string name;
    std::string bytes;
    std::optional<nlohmann::ordered_json> questions;  // none: a failure
  };
  // CSV rows with fewer than six fields are dropped, fields are trimmed and a seventh is ignored.
  // A name without an extension is read like the text file. The correct index is not checked
  // against the options: 9 is kept, and so is 5 after six JSON options are cut to four.
  const std::vector<Case> cases = {
      {"quiz.csv", "curta;a;b;c;d\n Pergunta ; a ; b ; c ; d ; 2 \nSete;a;b;c;d;1;extra\n\n",
       ok({q("Pergunta", {"a", "b", "c", "d"}, 2), q("Sete", {"a", "b", "c", "d"}, 1)})},
      {"quiz.csv", "Pergunta;A;B;C;D;Correta\nQ;a;b;c;d;0\n", std::nullopt},
      {"quiz.csv", "Q;a;b;c;d;0\r\n", ok({q("Q", {"a", "b", "c", "d"}, 0)})},
      {"notas.txt", thirteen, ok({q("P0", {"A", "B", "C", "D"}, 3), q("P1", {"A", "B", "C", "D"}, 0)})},
      {"semextensao", "T\n1\n2\n3\n4\n9\n", ok({q("T", {"1", "2", "3", "4"}, 9)})},
      {"quiz.json", R"({"text": "x", "options": ["a","b","c","d"], "correctIndex": 0})", std::nullopt},
      {"quiz.json", R"([{"text": "x", "options": ["a","b","c","d","e","f"], "correctIndex": 5, "hint": "h"}])",
       ok({q("x", {"a", "b", "c", "d"}, 5)})},
      {"quiz.json", R"([{"text": "x", "options": ["a","b","c"]}])", std::nullopt},
      {"quiz.json", R"([{"text": 3, "options": ["a","b","c","d"]}])", std::nullopt},
      {"quiz.json", R"([1])", std::nullopt},
      {"quiz.JSON", R"([{"text": "x"}])", ok({})},
      {"quiz.json", "\xEF\xBB\xBF[]", ok({})},
      // Latin-1 bytes: not UTF-8.
      {"quiz.csv", "Quest\xE3o;a;b;c;d;0\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.bytes);
    const Outcome outcome = importOf(c.name, c.bytes);
    if (c.questions) {
      // Stops the test here on a failure, because the next line dereferences the questions.
      ASSERT_TRUE(outcome.questions) << outcome.failure;
      EXPECT_EQ(*outcome.questions, *c.questions);
    } else {
      EXPECT_FALSE(outcome.questions);
      EXPECT_FALSE(outcome.failure.empty());
    }
  }
  // The message has to quote the cell that could not be read as a number, so that the user can
  // find the header row.
  EXPECT_NE(importOf("quiz.csv", "Pergunta;A;B;C;D;Correta\n").failure.find("Correta"), std::string::npos);
  EXPECT_NE(importOf("q.txt", "Quest\xE3o\n").failure.find("UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace quorlen::app
