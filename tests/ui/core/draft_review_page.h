#pragma once

#include <memory>

#include <gtkmm/widget.h>

namespace quorlen::test {

// A generated draft's review page, with its quiz or without one, sharing the
// curation state holder above `context`.
std::unique_ptr<Gtk::Widget> draftReviewPage(bool quiz, const Gtk::Widget& context);

}  // namespace quorlen::test
