/*
 * Builds the error message from the kind, path and expectation, and lengthens the path as the
 * error passes outward through enclosing records.
 */
#include "app/core/models/model_decode_error.h"

namespace quorlen::app {
namespace {

std::string describe(ModelDecodeError::Kind kind, const std::string& path, const std::string& expected) {
  std::string where = path.empty() ? "the record" : "\"" + path + "\"";
  const char* what = kind == ModelDecodeError::Kind::type ? "wrong type at " : "bad format at ";
  return what + where + ": expected " + expected;
}

}  // namespace

ModelDecodeError::ModelDecodeError(Kind kind, std::string path, std::string expected)
    : std::runtime_error(describe(kind, path, expected)),
      kind_(kind),
      path_(std::move(path)),
      expected_(std::move(expected)) {}

// Builds a new error so that the message matches the longer path. A dot joins the parts except
// before an index: "unlockedAt" within "badges[0]" gives "badges[0].unlockedAt", "[1]" within
// "tags" gives "tags[1]".
ModelDecodeError ModelDecodeError::within(std::string_view parent) const {
  std::string joined(parent);
  if (!path_.empty()) {
    if (path_.front() != '[') joined += '.';
    joined += path_;
  }
  return ModelDecodeError(kind_, std::move(joined), expected_);
}

}  // namespace quorlen::app
