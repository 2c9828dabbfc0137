/*
 * Turns WebVTT text into a list of timed cues and finds the cue for a playback position. The
 * parser cuts the text into blocks of trimmed, non-empty lines, passes over the blocks that never
 * show, and walks the rest while carrying the current start, end and text from line to line and
 * block to block. A cue is stored only when the next timing line or the end of the input closes
 * it. An Error from a time leaves the whole parse, so the cues gathered until then are lost with
 * it.
 */
#include "app/feed/web_vtt_parser.h"

#include <charconv>
#include <optional>

#include "platform/text/text_trim.h"

namespace quorlen::app {
namespace {

std::int64_t vttWholeNumber(std::string_view text, std::string_view whole) {
  std::int64_t value = 0;
  // Nine digits keep every sum of the parts far from overflowing.
  const bool digitsOnly = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == text.npos;
  // The digit test comes first because from_chars takes a minus sign and stops quietly at the
  // first other character: "000 align" would otherwise read as 0.
  if (digitsOnly) std::from_chars(text.data(), text.data() + text.size(), value);
  if (!digitsOnly) throw WebVttParser::Error("Invalid time \"" + std::string(whole) + "\"");
  return value;
}

bool isVttTimingLine(std::string_view line) { return line.find("-->") != line.npos; }

// Blocks whose content never shows: comments, style sheets, region settings.
bool isSkippedVttBlock(std::string_view first) {
  for (std::string_view keyword : {std::string_view("NOTE"), std::string_view("STYLE"), std::string_view("REGION")}) {
    if (first.starts_with(keyword) &&
        (first.size() == keyword.size() || first[keyword.size()] == ' ' || first[keyword.size()] == '\t')) {
      return true;
    }
  }
  return false;
}

// Starts with one empty block and opens another only after a non-empty one, so a run of blank
// lines splits once. The last block can still be empty, for empty input or trailing blank lines.
std::vector<std::vector<std::string>> vttBlocksOf(std::string_view text) {
  std::vector<std::vector<std::string>> blocks(1);
  while (true) {
    const size_t end = text.find('\n');
    std::string line = text::trimBlanks(text.substr(0, end));
    if (line.empty()) {
      if (!blocks.back().empty()) blocks.emplace_back();
    } else {
      blocks.back().push_back(std::move(line));
    }
    if (end == text.npos) break;
    text.remove_prefix(end + 1);
  }
  return blocks;
}

}  // namespace

SubtitleCue::Milliseconds WebVttParser::parseTime(std::string_view text) {
  std::vector<std::string_view> parts;
  for (size_t at = 0;;) {
    const size_t colon = text.find(':', at);
    parts.push_back(text.substr(at, colon == text.npos ? text.npos : colon - at));
    if (colon == text.npos) break;
    at = colon + 1;
  }
  if (parts.size() < 3) throw Error("Invalid time \"" + std::string(text) + "\"");
  const size_t dot = parts[2].find('.');
  if (dot == parts[2].npos) throw Error("Invalid time \"" + std::string(text) + "\"");
  const std::int64_t hours = vttWholeNumber(parts[0], text);
  const std::int64_t minutes = vttWholeNumber(parts[1], text);
  const std::int64_t seconds = vttWholeNumber(parts[2].substr(0, dot), text);
  const std::int64_t millis = vttWholeNumber(parts[2].substr(dot + 1), text);
  // "01:02:03.045" gives ((1 * 60 + 2) * 60 + 3) * 1000 + 45 = 3723045.
  return SubtitleCue::Milliseconds(((hours * 60 + minutes) * 60 + seconds) * 1000 + millis);
}

std::vector<SubtitleCue> WebVttParser::parse(std::string_view text) {
  std::vector<SubtitleCue> cues;
  std::optional<SubtitleCue::Milliseconds> start;
  std::optional<SubtitleCue::Milliseconds> end;
  std::string buffer;
  auto emit = [&] {
    // A timing line without text yields no cue. The times stay set after this; the next timing
    // line overwrites them.
    if (start && end && !buffer.empty()) cues.emplace_back(*start, *end, text::trimBlanks(buffer));
    buffer.clear();
  };
  for (const auto& block : vttBlocksOf(text)) {
    if (block.empty()) continue;
    size_t first = 0;
    // Checked before the skip, so a cue whose identifier is "NOTE 1" is still read as a cue.
    const bool cueBlock = isVttTimingLine(block[0]) || (block.size() > 1 && isVttTimingLine(block[1]));
    if (!cueBlock && isSkippedVttBlock(block[0])) continue;
    // The line before a block's timing line names the cue; it is not text.
    if (cueBlock && !isVttTimingLine(block[0])) first = 1;
    for (size_t i = first; i < block.size(); ++i) {
      const std::string& line = block[i];
      if (line == "WEBVTT") continue;
      if (isVttTimingLine(line)) {
        emit();
        const size_t arrow = line.find("-->");
        start = parseTime(text::trimBlanks(std::string_view(line).substr(0, arrow)));
        end = parseTime(text::trimBlanks(std::string_view(line).substr(arrow + 3)));
      } else if (start && end) {
        if (!buffer.empty()) buffer += '\n';
        buffer += line;
      }
    }
  }
  emit();
  return cues;
}

// The result points into `cues` and holds only while that vector lives unchanged.
const SubtitleCue* WebVttParser::cueAt(const std::vector<SubtitleCue>& cues, SubtitleCue::Milliseconds position) {
  for (const SubtitleCue& cue : cues) {
    if (cue.covers(position)) return &cue;
  }
  return nullptr;
}

}  // namespace quorlen::app
