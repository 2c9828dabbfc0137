#pragma once

#include <any>
#include <string>

namespace quorlen::ui {

// What a page is pushed with besides its widget.
struct RouteSettings {
  std::string name;
  std::any arguments;
};

}  // namespace quorlen::ui
