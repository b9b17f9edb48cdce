/*
 * Shows an excerpt of the file a finding refers to, read afresh each time it is revealed. toggle
 * and reveal switch the label, and load reads off the main thread through readPreview, which works
 * without widget state. readPreview accepts just files below the given directory, within a size
 * limit and in valid UTF-8 text. generation_ ties each result to the request that started it, so
 * late results are dropped.
 */
#include "Tinyquarter/Watch/WatchFindingSource.hpp"

#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "GlimSystem/Files/PathInfo.hpp"
#include "GlimSystem/Files/RegularFile.hpp"
#include "GlimSystem/Text/Graphemes.hpp"
#include "GlimSystem/Text/Utf8.hpp"
#include "GlimSystem/Url/Url.hpp"
#include "Tinyquarter/Tasks/MainTask.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"

#include <algorithm>
#include <filesystem>
#include <set>

#include <QPointer>
#include <QVBoxLayout>

namespace glim::app {
namespace {

constexpr std::int64_t linesBefore = 3;
constexpr std::int64_t linesAfter = 12;
constexpr std::size_t lineCharacters = 200;

// Drops the root and the empty piece a trailing slash leaves, so "/home/a/" gives "home" and "a"
// and two paths can be compared name by name.
std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    for (const auto& part : std::filesystem::path(path)) {
        if (part != "/" && !part.empty()) parts.push_back(part.string());
    }
    return parts;
}

// Every line break the text may use: LF, VT, FF, CR, CR LF as one, NEL, LS and PS.
std::vector<std::string_view> splitLines(std::string_view text) {
    // The views point into `text`, which must outlive them. Empty text has no lines, while "a"
    // followed by a line feed has two, the second empty.
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        // Made unsigned because plain char may be signed, and the comparisons with bytes above
        // 0x7F would then fail.
        const auto byte = static_cast<unsigned char>(text[index]);
        std::size_t width = 0;
        if (byte == '\n' || byte == '\v' || byte == '\f')
            width = 1;
        else if (byte == '\r')
            width = index + 1 < text.size() && text[index + 1] == '\n' ? 2 : 1;
        else if (byte == 0xC2 && index + 1 < text.size() &&
                 static_cast<unsigned char>(text[index + 1]) == 0x85)
            width = 2;
        else if (byte == 0xE2 && index + 2 < text.size() &&
                 static_cast<unsigned char>(text[index + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[index + 2]) == 0xA8 ||
                  static_cast<unsigned char>(text[index + 2]) == 0xA9))
            width = 3;
        if (width == 0) {
            ++index;
            continue;
        }
        lines.push_back(text.substr(start, index - start));
        index += width;
        start = index;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Gives nothing for a file that cannot be opened, is too large, contains a NUL byte or is not
// valid UTF-8; the caller does not learn which.
std::optional<std::string> readBoundedText(const std::string& base, const std::vector<std::string>& parts) {
    const std::optional<sys::RegularFile> file = sys::RegularFile::openLinkFree(base, parts);
    if (!file || file->stamp().size > WatchFindingSource::maximumBytes) return std::nullopt;
    // The limit is passed again because the file may have grown since its size was taken.
    std::optional<std::string> bytes = file->readAll(WatchFindingSource::maximumBytes);
    if (!bytes || bytes->find('\0') != std::string::npos || !sys::isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

std::optional<std::string> WatchFindingSource::readPreview(const std::string& path,
                                                           const std::vector<std::int64_t>& lines,
                                                           const std::string& directoryURL) {
    const std::optional<std::string> directory = sys::pathFromFileURL(directoryURL);
    if (!directory || path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    // Base and target are both resolved before they are compared, so links and ".." in the
    // recorded path cannot hide where it really leads.
    const std::optional<std::string> base = sys::realpathIfAny(*directory);
    if (!base) return std::nullopt;
    const std::string candidate = path.front() == '/' ? path : *base + "/" + path;
    const std::optional<std::string> target = sys::realpathIfAny(candidate);
    if (!target) return std::nullopt;
    const std::vector<std::string> baseParts = components(*base);
    const std::vector<std::string> targetParts = components(*target);
    // Compared by whole names: with base /src/app, the target /src/app2/x is refused although its
    // text begins the same. The directory itself is refused for having no further part, and a base
    // of "/" because it has no parts at all.
    if (baseParts.empty() || targetParts.size() <= baseParts.size() ||
        !std::equal(baseParts.begin(), baseParts.end(), targetParts.begin()))
        return std::nullopt;

    // Opened again from the base's descriptor, one component at a time: a folder swapped for a link
    // since the check above is refused, not followed out of the base.
    const std::optional<std::string> text = readBoundedText(
        *base, std::vector<std::string>(targetParts.begin() + static_cast<std::ptrdiff_t>(baseParts.size()),
                                        targetParts.end()));
    if (!text) return std::nullopt;

    const std::vector<std::string_view> fileLines = splitLines(*text);
    const auto count = static_cast<std::int64_t>(std::max<std::size_t>(fileLines.size(), 1));
    std::set<std::int64_t> recorded;
    for (const std::int64_t line : lines)
        if (line >= 1 && line <= count) recorded.insert(line);
    const std::int64_t first = recorded.empty() ? 1 : *recorded.begin();
    const std::int64_t start = std::max<std::int64_t>(first - linesBefore, 1);
    const std::int64_t end =
        std::min<std::int64_t>(first + linesAfter, static_cast<std::int64_t>(fileLines.size()));
    // Happens for an empty file, where `first` is 1 and `end` is 0.
    if (end < start) return "Current file is empty.";

    std::string preview = recorded.empty() ? "Current file" : "Current file · recorded lines marked";
    for (std::int64_t line = start; line <= end; ++line) {
        preview += '\n';
        preview += recorded.contains(line) ? "›" : " ";
        preview += ' ' + std::to_string(line) + "  ";
        // Cut before escaping, so the cut cannot fall inside an escape; the shown line may
        // therefore be longer than 200 characters.
        preview += escapeControlCharacters(
            sys::prefixGraphemes(fileLines[static_cast<std::size_t>(line - 1)], lineCharacters),
            TabsAndLineFeeds::escape);
    }
    return preview;
}

WatchFindingSource::WatchFindingSource(int index, std::string path, std::vector<std::int64_t> lines,
                                       std::string directoryURL, bool showsButton, const Colour& textColour,
                                       QWidget* parent)
    : QWidget(parent),
      index_(index),
      path_(std::move(path)),
      lines_(std::move(lines)),
      directory_(std::move(directoryURL)) {
    setObjectName(QStringLiteral("watch-finding-source-%1").arg(index));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    // Without a button the whole widget stays hidden until reveal() is called from outside.
    if (showsButton) {
        button_ = new PaneButton(QStringLiteral("Show %1").arg(index), PaneButton::Size::regular, this);
        QPointer<WatchFindingSource> self(this);
        button_->onPress = [self] {
            if (self) self->toggle();
        };
        layout->addWidget(button_, 0, Qt::AlignLeft);
    }
    TextLabel::Style style{.points = 11,
                           .monospaced = true,
                           .colour = &textColour,
                           .lines = {.lineCap = 0, .wrap = TextLabel::Wrap::character}};
    preview_ = new TextLabel("", style, this);
    preview_->setObjectName(QStringLiteral("watch-finding-preview"));
    preview_->hide();
    layout->addWidget(preview_);
    if (!showsButton) hide();
}

WatchFindingSource::~WatchFindingSource() = default;

bool WatchFindingSource::isPreviewShown() const {
    // isHidden reflects the label's own state, so the answer holds even while a parent is not on
    // screen, where isVisible would be false.
    return !preview_->isHidden();
}

void WatchFindingSource::toggle() {
    if (isPreviewShown()) {
        // Makes a read still under way out of date, so its result is not written into the hidden
        // label.
        ++generation_;
        preview_->hide();
        if (button_) button_->setTitle(QStringLiteral("Show %1").arg(index_));
        return;
    }
    reveal();
}

// Does nothing while the preview is shown, so repeated calls start no second read. The loading
// text replaces the previous excerpt, which may no longer match the file.
void WatchFindingSource::reveal() {
    if (isPreviewShown()) return;
    preview_->setText(loadingText);
    show();
    preview_->show();
    if (button_) button_->setTitle(QStringLiteral("Hide %1").arg(index_));
    load();
}

void WatchFindingSource::load() {
    // Show, hide and show again gives generations 1, 2 and 3; the first read then finds 3 instead
    // of 1 and is dropped.
    const std::uint64_t generation = ++generation_;
    // The lambda captures nothing and takes everything as parameters, because parameters are
    // copied into the coroutine's frame, while captures would vanish with the temporary lambda at
    // its first suspension.
    [](WatchFindingSource* self, std::uint64_t generation, std::string path, std::vector<std::int64_t> lines,
       std::string directory) -> MainTask {
        auto reading =
            offMain(self, [path, lines, directory] { return readPreview(path, lines, directory); });
        const std::optional<std::string> text = co_await reading;
        if (self->generation_ != generation) co_return;
        // Every refusal in readPreview comes back empty and shows as the same text.
        self->preview_->setText(text.value_or(unavailableText));
        // The new text can need a different height, so the layout is told to ask again.
        self->updateGeometry();
    }(this, generation, path_, lines_, directory_);
}

}  // namespace glim::app
