#pragma once

#include <optional>
#include <string>

namespace glim::desktop {

// The clipboard as the views use it: plain text only, on the GUI thread.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual void setString(const std::string& text) = 0;
    // None when the clipboard holds no text.
    virtual std::optional<std::string> string() const = 0;

    // The desktop's clipboard. Under X11 what we copied is served by this process, so it is gone
    // once the program exits unless a clipboard manager took it over.
    static Pasteboard& general();
};

// A clipboard of the process's own, for tests and for a build without a display.
class MemoryPasteboard final : public Pasteboard {
public:
    void setString(const std::string& text) override { text_ = text; }
    std::optional<std::string> string() const override { return text_; }

private:
    std::optional<std::string> text_;
};

}  // namespace glim::desktop
