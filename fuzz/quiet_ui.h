// A user interface for fuzz targets: shows nothing and answers every
// question with `answer`, or with the question's default while it is unset.
#pragma once
#include <optional>
#include <string>

#include "core/ui/ui_services.h"

class QuietUi : public UiServices {
 public:
  void message(const std::string&, const std::string&, MessageIcon) override {}
  bool ask_yes_no(const std::string&, const std::string&, bool d) override { return answer.value_or(d); }
  void status_text(int, const std::string&) override {}
  void log(LogLevel, const std::string&) override {}
  std::optional<bool> answer;
};
