#pragma once

#include "Tinyquarter/Palette/Colour.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

namespace glim::app {

class PaneButton;
class TextLabel;

// The local file a Watch finding points at, as it is now: a short window of it around the recorded
// lines, read off the GUI thread each time it is shown. The reading never leaves the session's
// folder, follows no link and shows only plain text files of bounded size.
class WatchFindingSource : public QWidget {
public:
    static constexpr std::size_t maximumBytes = 262'144;
    static constexpr const char* loadingText = "Loading local source…";
    static constexpr const char* unavailableText =
        "The recorded file is no longer available as local text in this folder.";

    // With `showsButton` (a letter inside a hand-off card) a "Show n" button toggles the preview and
    // the view shows; without it (the letter dialog) the view starts hidden until `reveal`.
    WatchFindingSource(int index, std::string path, std::vector<std::int64_t> lines, std::string directoryURL,
                       bool showsButton, const Colour& textColour, QWidget* parent = nullptr);
    ~WatchFindingSource() override;

    void toggle();
    // Shows the preview when hidden; never hides it.
    void reveal();
    bool isPreviewShown() const;
    const TextLabel* preview() const { return preview_; }
    const PaneButton* button() const { return button_; }

    // The preview text of `path` (relative to the folder or absolute) in the folder the file URL
    // `directoryURL` names; none when the file cannot be shown. Blocking; any thread.
    static std::optional<std::string> readPreview(const std::string& path,
                                                  const std::vector<std::int64_t>& lines,
                                                  const std::string& directoryURL);

private:
    void load();

    int index_;
    std::string path_;
    std::vector<std::int64_t> lines_;
    std::string directory_;
    PaneButton* button_ = nullptr;
    TextLabel* preview_ = nullptr;
    // Bumped by every show and hide, so a read that finishes after either is dropped.
    std::uint64_t generation_ = 0;
};

}  // namespace glim::app
