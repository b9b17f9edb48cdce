#pragma once

#include <string>
#include <string_view>

class QPushButton;

namespace glim::app {

// Whether a link may be opened: https only, so a stored or built-in address can start nothing else.
bool isOpenableLink(std::string_view url);

// A flat button that opens `url` in the browser when it is an https address.
QPushButton* linkButton(const std::string& title, const std::string& url, bool underlined);

}  // namespace glim::app
