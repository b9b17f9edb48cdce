/*
 * Lays out one waiting request as a window: header, optional explanation with its findings,
 * numbered script and a footer of decisions. The constructor builds these in order, then records
 * which children shrink and which move, so that `fitHeight` can shorten the window for a small
 * screen. Key presses of the window and its children pass through one event filter, which gives
 * them to `handleKey` or, once deny-with-reason has handed typing over, to the field `typingField`
 * returns. Decisions leave through callbacks. `lineRanges_`, filled with the script, ties a
 * finding's line numbers to text positions.
 */
#include "Tinyquarter/ScriptReader/ScriptReaderController.hpp"

#include "GlimCore/Queue/ApprovalQueue.hpp"
#include "GlimCore/Text/EscapeControlCharacters.hpp"
#include "GlimDesktop/Appearance/Appearance.hpp"
#include "GlimDesktop/Defaults/UserDefaults.hpp"
#include "GlimSystem/Text/Regex.hpp"
#include "Tinyquarter/ActivityText/DurationText.hpp"
#include "Tinyquarter/AgentIcon/AgentIconRenderer.hpp"
#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Geometry/KeptOnScreen.hpp"
#include "Tinyquarter/Geometry/WhenFramed.hpp"
#include "Tinyquarter/Keys/ForwardKeyPress.hpp"
#include "Tinyquarter/Keys/KeyStrokeFromQt.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/ScriptReader/ReaderBox.hpp"
#include "Tinyquarter/ScriptReader/ReaderColours.hpp"
#include "Tinyquarter/ScriptReader/ReaderDashedView.hpp"
#include "Tinyquarter/ScriptReader/ReaderFindingButton.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/TextLabel.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QWindow>

namespace glim::app {
namespace {

using Kind = ScriptExplanation::Finding::Kind;

// `label` passes a colour on by its address, so this and the two functions below return statics,
// which live on after the call.
const Colour& dimWhite() {
    static const Colour colour = Colour::system(QColor(255, 255, 255, 158), QColor(255, 255, 255, 158));
    return colour;
}
const Colour& amber() {
    static const Colour colour = Colour::fixed(0xE8A33D);
    return colour;
}
const Colour& summaryInk() {
    static const Colour colour = Colour::fixed(0x23213A);
    return colour;
}

// Runs and reads share one static, as they share one value in `findingKindValue`.
const Colour& kindColour(Kind kind) {
    static const Colour deletes = Colour::fixed(findingKindValue(Kind::deletes));
    static const Colour network = Colour::fixed(findingKindValue(Kind::network));
    static const Colour writes = Colour::fixed(findingKindValue(Kind::writes));
    static const Colour other = Colour::fixed(findingKindValue(Kind::reads));
    switch (kind) {
        case Kind::deletes:
            return deletes;
        case Kind::network:
            return network;
        case Kind::writes:
            return writes;
        default:
            return other;
    }
}

// `colour` goes into the style by address, so callers hand in a static or palette colour, not a
// temporary.
TextLabel* label(QWidget* parent, const std::string& text, double points, QFont::Weight weight,
                 const Colour& colour, QRect frame, int lineCap = 1, bool monospaced = false) {
    auto* made = new TextLabel(text,
                               {.points = points,
                                .weight = weight,
                                .monospaced = monospaced,
                                .colour = &colour,
                                .lines = {.lineCap = lineCap}},
                               parent);
    made->setGeometry(frame);
    return made;
}

// Works byte by byte, so it suits ASCII names. The parameter is an unsigned char because `toupper`
// is undefined for negative values, which a plain char above 127 can have.
std::string upper(std::string_view text) {
    std::string result(text);
    std::ranges::transform(result, result.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return result;
}

// "{x, y}", as the desktop's own point strings are written.
std::optional<QPoint> parsePoint(const std::string& text) {
    // Reads what `moveEvent` writes, and fractions too: "{120.6, 48}" gives 121 and 48. Any other
    // text gives no point, and `place` then centres the window.
    static const sys::Regex pattern =
        sys::Regex::compile(R"(^\{\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*\}$)");
    const auto found = pattern.matchesWhole(text);
    if (!found.match) return std::nullopt;
    return QPoint(static_cast<int>(std::lround(std::stod(*found.match->group(1)))),
                  static_cast<int>(std::lround(std::stod(*found.match->group(2)))));
}

}  // namespace

// The set sorts the lines and drops duplicates, then neighbours are joined: 7, 3, 4, 5, 4 gives
// "L3–5 · L7". An empty list gives an empty text.
std::string findingLineList(const std::vector<std::int64_t>& lines) {
    const std::set<std::int64_t> sorted(lines.begin(), lines.end());
    std::vector<std::string> runs;
    for (auto it = sorted.begin(); it != sorted.end();) {
        const std::int64_t first = *it;
        std::int64_t last = first;
        // The iterator moves on here and not in the outer loop's header. It stops at the first
        // line that breaks the run, which then begins the next one.
        for (++it; it != sorted.end() && *it == last + 1; ++it) last = *it;
        runs.push_back(first == last ? fmt::format("L{}", first) : fmt::format("L{}–{}", first, last));
    }
    return fmt::format("{}", fmt::join(runs, " · "));
}

// The screens are given as functions, so `place` and `fitOnItsScreen` ask for those of the moment.
// `defaults` may be null; the position is then neither read nor saved.
ScriptReaderController::Placement ScriptReaderController::Placement::standard(
    desktop::UserDefaults* defaults) {
    return {.defaults = defaults, .availableGeometries = availableAreas, .pointerScreen = [] {
                const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
                if (!screen) screen = QGuiApplication::primaryScreen();
                // With no screen at all the rectangle is null, which `place` takes as a sign to
                // leave the position alone.
                return screen ? screen->availableGeometry() : QRect();
            }};
}

ScriptReaderController::ScriptReaderController(Content content, Placement placement)
    : QWidget(nullptr,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      content_(std::move(content)),
      placement_(std::move(placement)) {
    // With an explanation at hand there is nothing to ask for: no Explain button is built, and the
    // key e goes back to the card instead.
    if (content_.explanation) content_.explainAvailable = false;
    // Closing hides the window but leaves the object alive, so deleting it is up to its owner.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Script reader"));
    setFixedSize(width, height);
    desktop::forceDarkAppearance(*this);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, readerColour(0x232323));
    setPalette(colours);

    buildHeader();
    // Without an explanation the script takes the whole width and the space above as well. Both
    // frames end at 668, so the footer is the same: 132 + 536 and 58 + 610.
    if (content_.explanation) {
        buildExplanation();
        buildFindings();
        buildScript({16, 132, 394, 536});
    } else {
        buildScript({16, 58, 688, 610});
    }
    auto* rule = new QWidget(this);
    rule->setGeometry(16, footerTop, 688, 1);
    rule->setAutoFillBackground(true);
    QPalette ruleColours = rule->palette();
    ruleColours.setColor(QPalette::Window, readerColour(0xFFFFFF, 0.09));
    rule->setPalette(ruleColours);
    buildFooter();
    // Gives the button its first title; `buildFooter` leaves it with the last one it measured,
    // "Try again".
    showExplainState(ExplainState{});

    // A key press goes to whichever child has the focus, so the filter is put on the window and on
    // each descendant. It comes after the builders because a child made later would be missed.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
    // Keeps the heights and tops of the full-size layout. `fitHeight` measures from these and not
    // from the current geometry, so fitting twice does not shrink twice. Header and explanation
    // are in neither list and stay where they are.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == scriptView_ || child == findingsScroll_)
            band_.emplace_back(child, child->height());
        else if (child->y() >= footerTop)
            footer_.emplace_back(child, child->y());
    }
    place();
}

ScriptReaderController::~ScriptReaderController() = default;

void ScriptReaderController::buildHeader() {
    label(this, "SCRIPT READER", 9, QFont::Bold, dimWhite(), {16, 16, 96, 14});
    const std::size_t lines = content_.source.lineCount();
    const std::size_t parts = content_.source.segments().size();
    std::string title =
        content_.source.kind() + " · " + std::to_string(lines) + (lines == 1 ? " line" : " lines");
    // A script can have more segments than lines: 2 lines in 5 segments read "2 lines, shown in 5
    // parts". The numbers beside the script count the parts.
    if (parts > lines) title += ", shown in " + std::to_string(parts) + " parts";
    title_ = label(this, title, 13, QFont::DemiBold, app::palette::label(), {116, 13, 366, 19});

    const QRect pill(487, 14, 66, 16);
    (new ReaderBox(this, pill, Qt::transparent, readerColour(0xE8A33D, 0.6), 2, 4))
        ->setObjectName(QStringLiteral("reader-pill"));
    auto* blocked = new TextLabel(
        "BLOCKED", {.points = 9, .weight = QFont::Bold, .colour = &amber(), .alignment = Qt::AlignHCenter},
        this);
    blocked->setObjectName(QStringLiteral("reader-blocked"));
    // The capitals sit in the middle of the pill: their band, not the line with its descent.
    const QFontMetricsF metrics(uiFont(9, QFont::Bold));
    // Puts the baseline half a capital's height below the pill's middle, then goes up by the
    // ascent to the line's top. With capitals 8 high and an ascent of 11: 14 + (16 + 8) / 2 - 11 =
    // 15.
    const int lineTop = static_cast<int>(
        std::lround(pill.top() + (pill.height() + metrics.capHeight()) / 2 - metrics.ascent()));
    blocked->setGeometry(pill.left(), lineTop, pill.width(), blocked->sizeHint().height());
    blocked->raise();
    wait_ = label(this, "", 11, QFont::Normal, amber(), {557, 16, 147, 14});
    wait_->setObjectName(QStringLiteral("reader-wait"));
    // The window is not visible yet, so this writes the text without starting a timer.
    showWait();

    std::vector<std::string> context;
    if (content_.sessionTitle) context.push_back(*content_.sessionTitle);
    if (!content_.item.harness.displayName.empty()) context.push_back(content_.item.harness.displayName);
    std::optional<std::string> repository = content_.repositoryName;
    if (!repository) {
        const auto* approval = content_.item.request.approvalRequest();
        if (approval && approval->whereToGo && approval->whereToGo->repositoryRoot) {
            const std::string& path = approval->whereToGo->repositoryRoot->path;
            // Takes the last part of the path: "/src/tool" gives "tool". Without a slash `npos +
            // 1` wraps to 0 and the whole path is used; a path that ends in a slash gives an empty
            // name, which is left out.
            const std::string name = path.substr(path.find_last_of('/') + 1);
            if (!name.empty()) repository = name;
        }
    }
    if (repository) context.push_back(*repository);
    label(this, fmt::format("{}", fmt::join(context, " · ")), 11, QFont::Normal, dimWhite(),
          {16, 35, 688, 16});
}

// Needs `content_.explanation`, which it reads without a test; the constructor calls it only when
// that is set.
void ScriptReaderController::buildExplanation() {
    new ReaderBox(this, {16, 58, 48, 48}, readerColour(0x3A3530), Qt::transparent, 0, 8);
    auto* head = new PixelImageView(this);
    head->setGeometry(20, 62, 40, 40);
    const SpriteVariantID variant = content_.providerIdentity ? content_.providerIdentity->spriteVariant
                                                              : content_.item.harness.spriteVariant;
    // The icons are optional; without them the frame is drawn with an empty head.
    if (content_.icons)
        head->setImage(
            content_.icons->character(variant, AgentIconRenderer::Style::head, false, std::nullopt));

    new ReaderBox(this, {76, 58, 628, 62}, readerColour(0xECE8F7), readerColour(0x2D2B45), 2, 8);
    auto* scroll = new QScrollArea(this);
    scroll->setGeometry(88, 66, 604, 46);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    // Model text: plain, with paths and host names in bold.
    static const sys::Regex emphasis =
        sys::Regex::compile(R"((?:[\w.-]+/)+[\w.-]+|\b(?:[A-Za-z0-9-]+\.)+[A-Za-z]{2,}\b)");
    const std::string& summary = content_.explanation->summary;
    std::vector<TextLabel::Run> runs;
    // The first byte not yet in a run. In "reads src/a.txt now" the match begins at 6, so the runs
    // are "reads ", "src/a.txt" in bold and " now", with `at` at 15 after the match.
    std::size_t at = 0;
    for (const auto& match : emphasis.searchAll(summary).matches) {
        if (match.whole.offset > at) runs.push_back({.text = summary.substr(at, match.whole.offset - at)});
        runs.push_back({.text = match.whole.text, .weight = QFont::Bold});
        at = match.whole.offset + match.whole.text.size();
    }
    if (at < summary.size()) runs.push_back({.text = summary.substr(at)});
    auto* text = new TextLabel({}, {.points = 12, .colour = &summaryInk(), .lines = {.lineCap = 0}});
    text->setRuns(std::move(runs));
    // An ignored width hint lets the scroll area set the width, so the text wraps there and does
    // not ask for room for one long line.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The box behind this text is pale while the window is forced dark, so the label is switched
    // back to the light appearance.
    desktop::forceLightAppearance(*text);
    scroll->setWidget(text);
}

// Stacks the cards by hand, with `y` as the top of the next one. A finding with a text height of
// 16 makes a card of 16 + 34 = 50 at 20, and after a gap of 6 the next begins at 76. Like
// `buildExplanation`, it needs an explanation.
void ScriptReaderController::buildFindings() {
    findingsScroll_ = new QScrollArea(this);
    findingsScroll_->setGeometry(424, 132, 280, 536);
    findingsScroll_->setFrameShape(QFrame::NoFrame);
    findingsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    findingsScroll_->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* document = new QWidget;
    label(document, "WHAT IT DOES", 9, QFont::DemiBold, dimWhite(), {0, 0, 250, 16});
    // Measures with a label that is not shown, in the same size and line cap as the real one.
    // Callers pass a width 8 smaller than the real label's, 236 for 244 and 212 for 220, so a slip
    // in wrapping leaves spare room and does not cut the text.
    const auto textHeight = [](const std::string& text, int width) {
        TextLabel measure(text, {.points = 11, .lines = {.lineCap = 0}});
        return measure.heightForWidth(width) + 6;
    };
    int y = 20;
    const auto& findings = content_.explanation->findings;
    for (std::size_t index = 0; index < findings.size(); ++index) {
        const auto& finding = findings[index];
        const int h = std::max(textHeight(finding.text, 236), 16);
        auto* button = new ReaderFindingButton(document, finding.kind);
        button->setGeometry(0, y, 264, h + 34);
        label(button, upper(toString(finding.kind)), 9, QFont::Bold, kindColour(finding.kind),
              {9, 7, 100, 13});
        auto* lines = label(button, findingLineList(finding.lines), 10, QFont::Normal, dimWhite(),
                            {100, 7, 155, 13}, 1, true);
        // The style is given again in full to align the list to the right, for which `label` has
        // no parameter.
        lines->setStyle(
            {.points = 10, .monospaced = true, .colour = &dimWhite(), .alignment = Qt::AlignRight});
        label(button, finding.text, 11, QFont::Normal, app::palette::label(), {9, 23, 244, h}, 0);
        // A label would otherwise be the widget under the mouse; made transparent to it, it lets
        // the press reach the button.
        for (QWidget* child : button->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(button, &QAbstractButton::clicked, this,
                [this, index] { selectFinding(static_cast<int>(index)); });
        // Added in the order of the findings, so one index means the same finding in both lists.
        // `selectFinding` and the click handler above rely on that.
        findingButtons_.push_back(button);
        y += h + 34 + 6;
    }
    const auto& open = content_.explanation->couldntTell;
    if (!open.empty()) {
        label(document, "COULDN'T TELL", 9, QFont::DemiBold, dimWhite(), {0, y + 6, 250, 16});
        y += 20;
        for (const auto& point : open) {
            const int h = std::max(textHeight(point, 212), 18);
            auto* box = new ReaderDashedView(document);
            box->setGeometry(0, y, 264, h + 16);
            auto* note = new PixelImageView(box);
            note->setGeometry(9, 8, 16, 16);
            if (content_.icons) note->setImage(content_.icons->explainNote());
            label(box, point, 11, QFont::Normal, app::palette::label(), {33, 8, 220, h}, 0);
            y += h + 16 + 6;
        }
    }
    // At least as tall as the scroll area, so a short list fills it and a longer one scrolls. The
    // width of 264 leaves 16 of the area's 280 for the scroll bar.
    document->setFixedSize(264, std::max(y, 536));
    findingsScroll_->setWidget(document);
}

// Puts the whole text together first, noting where each row starts and ends and where its number
// stops, then applies the formats by those positions. The text must not change after that, since
// `selectFinding` uses `lineRanges_` for as long as the window lives.
void ScriptReaderController::buildScript(const QRect& frame) {
    scriptView_ = new QTextEdit(this);
    scriptView_->setGeometry(frame);
    scriptView_->setReadOnly(true);
    scriptView_->setLineWrapMode(QTextEdit::NoWrap);
    scriptView_->setFrameShape(QFrame::NoFrame);
    scriptView_->setUndoRedoEnabled(false);
    QPalette colours = scriptView_->palette();
    colours.setColor(QPalette::Base, readerColour(0x1A1A1A));
    colours.setColor(QPalette::Text, readerColour(0xFFFFFF, 0.9));
    scriptView_->setPalette(colours);
    // Filled before the view takes it, so the view lays the rows out once, not after each one.
    auto* document = new QTextDocument(scriptView_);
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);

    // Gathers the rows of all deleting findings, so a row that two of them name is still marked
    // once.
    std::set<std::int64_t> deleted;
    if (content_.explanation)
        for (const auto& finding : content_.explanation->findings)
            if (finding.kind == Kind::deletes) deleted.insert(finding.lines.begin(), finding.lines.end());

    QTextBlockFormat block;
    block.setLineHeight(15, QTextBlockFormat::FixedHeight);
    QTextCharFormat row;
    row.setFont(uiMonospacedFont(10.5));
    row.setForeground(readerColour(0xFFFFFF, 0.9));
    QTextCharFormat number = row;
    number.setForeground(dimWhite().light());

    // The text goes in at once, in the rows' own format; the numbers and the deleted rows are
    // then formatted over their ranges, which costs far less than inserting row by row.
    QString text;
    std::vector<int> numberEnds;
    const auto& segments = content_.source.segments();
    for (std::size_t index = 0; index < segments.size(); ++index) {
        const auto& segment = segments[index];
        if (index > 0) text += QLatin1Char('\n');
        // Positions count the QString's UTF-16 units, as the document's do, with one position for
        // each newline. A first segment "ls" gives "  1  ls": the row spans 0 to 7, its number
        // ends at 3, and the next row starts at 8.
        const int start = static_cast<int>(text.size());
        // Padded to three columns. From row 1000 on the number is wider, so its end is recorded
        // and not worked out from the start.
        text += QStringLiteral("%1").arg(index + 1, 3);
        numberEnds.push_back(static_cast<int>(text.size()));
        // Both choices are two characters wide, so the text after them starts in the same column.
        text += segment.continues ? QStringLiteral(" ↳") : QStringLiteral("  ");
        // Escaping can change a segment's length, so the end of the row is taken after it.
        text += QString::fromStdString(escapeControlCharacters(segment.text, TabsAndLineFeeds::keep));
        lineRanges_.emplace_back(start, static_cast<int>(text.size()));
    }
    // Worked out before the omission row is added: the 1 steps over the newline that separates it
    // from the rows. With no rows there is no newline, and it starts at 0.
    const int omittedStart = static_cast<int>(text.size()) + (segments.empty() ? 0 : 1);
    if (content_.omittedBytes > 0) {
        if (!segments.empty()) text += QLatin1Char('\n');
        text += QString::fromStdString(fmt::format("… {} more bytes not shown", content_.omittedBytes));
    }
    document->setPlainText(text);
    // Set after the text, which resets the frame.
    QTextFrameFormat inset = document->rootFrame()->frameFormat();
    inset.setLeftMargin(10);
    inset.setRightMargin(10);
    inset.setTopMargin(6);
    inset.setBottomMargin(6);
    document->rootFrame()->setFrameFormat(inset);

    QTextCursor cursor(document);
    // Groups the many format changes into one edit, so the document reports and lays them out
    // once, at the end.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.setBlockFormat(block);
    cursor.setCharFormat(row);
    // The first call drops the anchor at the start, and the second moves the position only, which
    // selects the range between them.
    const auto format = [&](int start, int end, const QTextCharFormat& chosen) {
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.setCharFormat(chosen);
    };
    // Copied from `row` because `setCharFormat` replaces the whole format; one started from
    // nothing would lose the font and the text colour.
    QTextCharFormat deletedRow = row;
    deletedRow.setBackground(readerColour(0xF08A7A, 0.22));
    QTextCharFormat deletedNumber = deletedRow;
    deletedNumber.setForeground(readerColour(0xF0A89A));
    for (std::size_t index = 0; index < lineRanges_.size(); ++index) {
        const auto [start, end] = lineRanges_[index];
        // A finding's lines count from 1, as the numbers shown do, while `lineRanges_` counts from
        // 0: index 0 is looked up as 1.
        const bool gone = deleted.contains(static_cast<std::int64_t>(index + 1));
        if (gone) format(numberEnds[index], end, deletedRow);
        format(start, numberEnds[index], gone ? deletedNumber : number);
    }
    if (content_.omittedBytes > 0) format(omittedStart, static_cast<int>(text.size()), number);
    cursor.endEditBlock();
    scriptView_->setDocument(document);
    scriptView_->moveCursor(QTextCursor::Start);
}

void ScriptReaderController::buildFooter() {
    int noticeLeft = 16;
    if (content_.explainAvailable) {
        explainButton_ = new PaneButton(QStringLiteral("Try again  e"), PaneButton::Size::regular, this);
        explainButton_->setTone(PaneButton::Tone::explain);
        explainButton_->setObjectName(QStringLiteral("reader-explain"));
        // Tries each title `showExplainState` can set and keeps the widest, so a change of state
        // moves nothing beside the button. A new title there belongs in this list too.
        int widest = 0;
        for (const auto* title : {"Explain  e", "Reading…", "Try again  e"}) {
            explainButton_->setTitle(QString::fromUtf8(title));
            widest = std::max(widest, explainButton_->sizeHint().width());
        }
        explainButton_->setGeometry(16, 690, widest, 28);
        explainButton_->setFixedSize(widest, 28);
        explainButton_->onPress = [this] { explain(); };
        // `QRect::right` is the last column inside, so 1 makes it the edge and 8 is the gap. A
        // button 90 wide puts the notice at 16 + 90 + 8 = 114.
        noticeLeft = explainButton_->geometry().right() + 1 + 8;
    }
    std::string notice;
    if (content_.provider)
        notice =
            "Read by " + content_.provider->name + " · " + content_.provider->model +
            ". Written by a model; it can be wrong. The risk level comes from the command, never from this.";
    else if (content_.explainAvailable)
        notice = "Explain sends the command and included scripts to your chosen provider.";
    else
        notice = "The command exactly as the agent sent it.";
    // The notice ends at 353 wherever it starts, so a wider button makes it narrower; `fitNotice`
    // then finds the height.
    notice_ = label(this, notice, 10, QFont::Normal, dimWhite(), {noticeLeft, 690, 353 - noticeLeft, 32}, 0);
    fitNotice();

    const QueueItem& item = content_.item;
    const bool destructive = item.risk == OperationRisk::destructive;
    // `answers` is true for the two buttons that decide the request at once, Approve and Deny. The
    // others lead on to the card or to a reason.
    const auto addButton = [&](const QString& title, PaneButton::Tone tone, bool answers,
                               std::function<void()> press) {
        auto* button = new PaneButton(title, PaneButton::Size::regular, this);
        button->setTone(tone);
        button->answersRequest = answers;
        button->onPress = std::move(press);
        decisionButtons_.push_back(button);
    };
    // At most one of these two is added. A request that one tap may approve gets Approve; a
    // destructive one that may be approved here, but not by one tap, gets the way back to the
    // card.
    if (item.allowsOneTapApproval()) {
        addButton(QStringLiteral("Approve  y"), PaneButton::Tone::approve, true, [this] { approve(); });
    } else if (item.canApproveHere() && destructive) {
        addButton(QStringLiteral("Review on card"), PaneButton::Tone::caution, false, [this] { back(); });
    }
    if (item.canApproveHere())
        addButton(QStringLiteral("Deny  n"), PaneButton::Tone::deny, true, [this] { deny(); });
    if (item.canDenyWithReason())
        addButton(QStringLiteral("Deny with reason  r"), PaneButton::Tone::neutral, false,
                  [this] { denyReason(); });
    // The row ends at the content's right edge, however wide its titles; the notice gives way.
    int x = width - 16;
    // Going backwards places the last button first, against the right edge, so from left to right
    // they stand in the order they were added.
    for (auto button = decisionButtons_.rbegin(); button != decisionButtons_.rend(); ++button) {
        const QSize size = (*button)->sizeHint();
        x -= size.width();
        (*button)->setGeometry(x, 690, size.width(), size.height());
        x -= 6;
    }
    // After the loop `x` lies 6 left of the first button. With `x` at 300 and the notice at 114,
    // the notice is cut to 178 and ends at 292; it is then fitted again, as narrower text needs
    // more lines.
    if (!decisionButtons_.empty() && notice_->geometry().right() + 8 >= x) {
        notice_->resize(std::max(0, x - 8 - noticeLeft), notice_->height());
        fitNotice();
    }

    std::string hint;
    // These texts describe what `handleKey` does with e and v in each case, so a change there
    // calls for one here.
    if (content_.explanation)
        hint = "↑↓ step through what it does · e back to the card · esc close";
    else if (content_.explainAvailable)
        hint = "e explain · v back to the card · esc close";
    else
        hint = "v back to the card · esc close";
    keyHint_ = label(this, hint, 10, QFont::Normal, dimWhite(), {16, 735, 680, 14});
}

// Uses the saved position when enough of the window's top would be on a screen, and otherwise the
// middle of the pointer's screen.
void ScriptReaderController::place() {
    const QRect pointer = placement_.pointerScreen ? placement_.pointerScreen() : QRect();
    if (placement_.defaults) {
        if (const auto stored = placement_.defaults->text(positionKey))
            if (const auto point = parsePoint(*stored)) {
                // Only the top 28 pixels are tested, so a window whose body alone is on a screen
                // does not count. At least 80 of the width must lie on one screen: on a screen
                // from 0 to 1000, a saved x of 920 passes and 921 does not.
                const QRect strip(point->x(), point->y(), width, 28);
                const auto geometries =
                    placement_.availableGeometries ? placement_.availableGeometries() : std::vector<QRect>{};
                const bool onScreen = std::ranges::any_of(geometries, [&](const QRect& screen) {
                    const QRect shared = screen.intersected(strip);
                    return !shared.isEmpty() && shared.width() >= 80;
                });
                if (onScreen) {
                    const QRect frame(*point, frameGeometry().size().expandedTo(QSize(width, height)));
                    // The area is used without a test, which relies on `landingArea` finding one
                    // whenever a screen shares this much of the strip.
                    move(movedInto(frame, *landingArea(strip, geometries)).topLeft());
                    placed_ = true;
                    return;
                }
            }
    }
    if (!pointer.isNull())
        move(pointer.x() + (pointer.width() - width) / 2, pointer.y() + (pointer.height() - height) / 2);
    // Set after the move, so that `moveEvent` does not take the window's first placing for one
    // made by the user.
    placed_ = true;
}

// Needs the native window, whose margins tell how much the frame adds. The height is fitted before
// the move, because moving the frame into the area depends on its final size.
void ScriptReaderController::fitOnItsScreen() {
    if (windowHandle() == nullptr || !placement_.availableGeometries) return;
    const QMargins margins = windowHandle()->frameMargins();
    const std::optional<QRect> area =
        landingArea(geometry().marginsAdded(margins), placement_.availableGeometries());
    if (!area) return;
    // The room is for the content alone: an area 700 high with a title bar of 30 and no bottom
    // margin leaves 670.
    fitHeight(area->height() - margins.top() - margins.bottom());
    move(movedInto(geometry().marginsAdded(margins), *area).topLeft());
}

// Takes the missing height out of the script and findings alone and moves the footer up by the
// same amount. The taller of them is not cut below `shortestBand`, even if the window then stays
// higher than the room.
void ScriptReaderController::fitHeight(int room) {
    int tallest = 0;
    for (const auto& [widget, tall] : band_) tallest = std::max(tallest, tall);
    // With 30 too few, a script of 536 becomes 506 and the footer rises by 30. Room to spare gives
    // 0, which brings back the full size.
    const int shorter = std::clamp(height - room, 0, std::max(0, tallest - shortestBand));
    for (const auto& [widget, top] : footer_) widget->move(widget->x(), top - shorter);
    for (const auto& [widget, tall] : band_) widget->resize(widget->width(), tall - shorter);
    setFixedSize(width, height - shorter);
}

// Stores the frame's corner and not the content's: `move` places the frame, so the window returns
// to the same spot and does not creep down by its title bar.
void ScriptReaderController::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (!placed_ || !isVisible() || !placement_.defaults) return;
    const QPoint corner = frameGeometry().topLeft();
    // A doubled brace prints as one, so a corner at 120 and 48 is written "{120, 48}", the form
    // `parsePoint` reads.
    placement_.defaults->setText(positionKey, fmt::format("{{{}, {}}}", corner.x(), corner.y()));
}

// Writes the text and sets one timer for the moment it next changes, which calls this again. A
// hidden window sets none; `showEvent` takes the chain up again.
void ScriptReaderController::showWait() {
    const double waited = content_.item.request.waitTime(content_.clock->now());
    wait_->setText("waiting " + compactDurationText(waited));
    waitTimer_.reset();
    if (!isVisible()) return;
    const std::optional<double> change = compactDurationTextChangesAfter(waited);
    // With no further change to wait for, the chain of timers ends here.
    if (!change) return;
    // A little late, so a timer that fires early still finds the text moved on; the wait runs
    // on through a suspend, as the bar's does.
    waitTimer_ = content_.timers->deadline(*change + 0.01, [this] { showWait(); });
}

void ScriptReaderController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showWait();
    // `fitOnItsScreen` subtracts the frame's margins, which are known only once the window manager
    // has framed the window.
    whenFramed(*this, [this] { fitOnItsScreen(); });
}

void ScriptReaderController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The label can grow stale while hidden, since `showEvent` works it out anew.
    waitTimer_.reset();
}

// Without a host that has a native window, the reader is shown on its own, with no transient
// parent.
void ScriptReaderController::present(QWidget* over) {
    if (QWidget* host = over ? over->window() : nullptr; host && host->windowHandle()) {
        // A transient child stays in its parent's layer: in front of a panel kept on top, so is the reader.
        setWindowFlag(Qt::WindowStaysOnTopHint, host->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Called for its effect: it creates the native window, without which `windowHandle` is
        // null on the next line. The flag is set before this because changing flags can replace
        // the native window.
        winId();
        windowHandle()->setTransientParent(host->windowHandle());
    }
    // Needed for a reader that is already open too, since changing its window flags hides it.
    show();
    raise();
    activateWindow();
}

// A window without the button, such as one built with an explanation, has nothing to update. Idle
// and Ready both keep the plain title.
void ScriptReaderController::showExplainState(const ExplainState& state) {
    if (!explainButton_) return;
    QString title = QStringLiteral("Explain  e");
    bool enabled = true;
    if (state.isReading()) {
        title = QStringLiteral("Reading…");
        enabled = false;
    } else if (const auto* failed = std::get_if<ExplainState::Failed>(&state.value)) {
        title = QStringLiteral("Try again  e");
        notice_->setText(failed->message);
        // A failure message can take more lines than the notice it replaces.
        fitNotice();
    }
    explainButton_->setTitle(title);
    explainButton_->setEnabled(enabled);
    explainButton_->setAccessibleName(title);
}

// The notice wraps over as many lines as its text needs, from its top down.
void ScriptReaderController::fitNotice() {
    // The width must be set before this is called, as the height is worked out from it; it does
    // not go below 32.
    notice_->resize(notice_->width(), std::max(32, notice_->heightForWidth(notice_->width())));
}

// This and the two tests below are those by which `buildFooter` chooses its buttons, so keys and
// buttons offer the same actions.
bool ScriptReaderController::canApprove() const {
    return content_.item.allowsOneTapApproval();
}
// Denying depends on `canApproveHere` and not on one-tap approval, so a request can take n while y
// does nothing.
bool ScriptReaderController::canDeny() const {
    return content_.item.canApproveHere();
}
bool ScriptReaderController::canDenyReason() const {
    return content_.item.canDenyWithReason();
}

// Tests again what `handleKey` and the footer have tested, so no way in gets past it. The window
// is not closed here; that is left to whoever receives the decision.
void ScriptReaderController::approve() {
    if (canApprove() && onDecide) onDecide(ApprovalDecision{ApprovalDecision::Approve{}});
}

void ScriptReaderController::deny() {
    // No text was typed, so the queue's default reason goes with the decision.
    if (canDeny() && onDecide)
        onDecide(ApprovalDecision{ApprovalDecision::Deny{std::string(ApprovalQueue::defaultDenyReason)}});
}

void ScriptReaderController::denyReason() {
    if (!canDenyReason() || !onDenyWithReason) return;
    // Set before the callback, so keys pressed while the field is still on its way are already
    // held for it by the event filter.
    handedOverTyping_ = true;
    onDenyWithReason();
}

void ScriptReaderController::back() {
    closeReturning();
}

// The flag makes `closeEvent` call `onBack` where a plain close calls `onClose`.
void ScriptReaderController::closeReturning() {
    returning_ = true;
    close();
}

// `handleKey` comes here without looking at the button, so the enabled test is what keeps e from
// asking again while a reading runs.
void ScriptReaderController::explain() {
    if (explainButton_ && explainButton_->isEnabled() && onExplain) onExplain();
}

// True means the key is used up. False lets it go on to the widget with the focus, so without
// findings the arrows still move through the script.
bool ScriptReaderController::handleKey(const KeyStroke& key) {
    const int findings = static_cast<int>(findingButtons_.size());
    if (key.named == KeyStroke::Named::down || key.named == KeyStroke::Named::up) {
        if (findings == 0) return false;
        const bool down = key.named == KeyStroke::Named::down;
        int next = 0;
        // The first Down picks the first finding and the first Up the last. After that the
        // selection stops at the ends: with 3 findings, Down from index 2 stays at 2.
        if (!selectedFinding_)
            next = down ? 0 : findings - 1;
        else
            next = std::clamp(*selectedFinding_ + (down ? 1 : -1), 0, findings - 1);
        selectFinding(next);
        return true;
    }
    if (key.named == KeyStroke::Named::escape) {
        close();
        return true;
    }
    const auto& held = key.modifiers;
    // Arrows and Escape are handled above this test, so they work with a modifier held. The
    // letters do not, which leaves combinations such as Ctrl+E to others.
    if (held.shift || held.ctrl || held.alt || held.super || !key.characters) return false;
    const std::string& typed = *key.characters;
    // Must come before the next test, which takes e as the way back. The key is used up even while
    // the button is disabled, so pressing e during a reading does not close the window.
    if (typed == "e" && content_.explainAvailable) {
        explain();
        return true;
    }
    if (typed == "e" || typed == "v") {
        closeReturning();
        return true;
    }
    if (typed == "y" && canApprove()) {
        approve();
        return true;
    }
    if (typed == "n" && canDeny()) {
        deny();
        return true;
    }
    if (typed == "r" && canDenyReason()) {
        denyReason();
        return true;
    }
    // A letter whose action is not allowed ends up here and is not used up.
    return false;
}

// Shows one finding in its button's frame, over its rows in the script and in the scroll position
// of both panes. An index out of range leaves the selection as it was.
void ScriptReaderController::selectFinding(int index) {
    // The conditional yields a temporary, a copy when there are findings, and the reference keeps
    // it alive to the end of the method.
    const auto& findings =
        content_.explanation ? content_.explanation->findings : std::vector<ScriptExplanation::Finding>{};
    if (index < 0 || index >= static_cast<int>(findings.size()) ||
        index >= static_cast<int>(findingButtons_.size()))
        return;
    selectedFinding_ = index;
    // Goes over all the buttons, so the one selected before gets its plain frame back.
    for (int j = 0; j < static_cast<int>(findingButtons_.size()); ++j)
        static_cast<ReaderFindingButton*>(findingButtons_[static_cast<std::size_t>(j)])
            ->setSelected(j == index);
    const auto& finding = findings[static_cast<std::size_t>(index)];
    std::set<std::int64_t> lines;
    // Lines outside the script are dropped, as they would index past `lineRanges_`: with 12 rows,
    // 0 and 13 go. The set also puts the rest in order for `rbegin` below.
    for (const auto line : finding.lines)
        if (line >= 1 && line <= static_cast<std::int64_t>(lineRanges_.size())) lines.insert(line);
    // Extra selections are laid over the text without changing its formats, so a deleted row has
    // its own colour back when the selection moves on.
    QList<QTextEdit::ExtraSelection> highlights;
    for (const auto line : lines) {
        const auto [start, end] = lineRanges_[static_cast<std::size_t>(line - 1)];
        QTextEdit::ExtraSelection highlight;
        highlight.cursor = QTextCursor(scriptView_->document());
        highlight.cursor.setPosition(start);
        highlight.cursor.setPosition(end, QTextCursor::KeepAnchor);
        highlight.format.setBackground(readerColour(findingKindValue(finding.kind), 0.28));
        highlights.push_back(highlight);
    }
    // Replaces the highlights of the finding before; an empty list just clears them.
    scriptView_->setExtraSelections(highlights);
    if (!lines.empty()) {
        QTextCursor lowest(scriptView_->document());
        // The last line in the set is the highest number, so a finding on 4 to 9 scrolls to row 9.
        // The cursor goes to the row's start, which keeps the view at the left.
        lowest.setPosition(lineRanges_[static_cast<std::size_t>(*lines.rbegin() - 1)].first);
        scriptView_->setTextCursor(lowest);
        scriptView_->ensureCursorVisible();
    }
    if (findingsScroll_)
        findingsScroll_->ensureWidgetVisible(findingButtons_[static_cast<std::size_t>(index)], 0, 0);
}

// Each key after r goes to the field in the order typed; those typed before it was there wait.
void ScriptReaderController::typeIntoField(const QKeyEvent* pressed) {
    // A null `pressed` adds no key and only hands over those that waited.
    QWidget* field = typingField ? typingField() : nullptr;
    if (!field) {
        // Cloned because the event lasts only for its delivery, while the queue keeps it until
        // there is a field.
        if (pressed) typedAhead_.emplace_back(pressed->clone());
        return;
    }
    // Forwarding a key can run code that destroys the field; the pointer then turns null, and the
    // keys left are dropped.
    const QPointer<QWidget> target(field);
    // The queue is emptied before the first key goes out, so a call that comes back in here cannot
    // send the same keys twice.
    for (const auto& waiting : std::exchange(typedAhead_, {}))
        if (target) forwardKeyPress(*waiting, *target);
    if (pressed && target) forwardKeyPress(*pressed, *target);
}

bool ScriptReaderController::eventFilter(QObject* watched, QEvent* event) {
    // After the handover no key press reaches `handleKey`, so a y typed as part of a reason cannot
    // approve the request.
    if (event->type() == QEvent::KeyPress && handedOverTyping_) {
        auto* pressed = static_cast<QKeyEvent*>(event);
        // With no field to type into, Esc still closes the window.
        if (pressed->key() == Qt::Key_Escape && !(typingField && typingField())) {
            // No field came to take the waiting keys, so they are dropped with the window.
            typedAhead_.clear();
            close();
            return true;
        }
        typeIntoField(pressed);
        return true;
    }
    // Another window took the keyboard, the field's as a rule: what waited goes into the field
    // first, and the reader can go without moving the keyboard again.
    if (watched == this && event->type() == QEvent::WindowDeactivate && handedOverTyping_) {
        typeIntoField(nullptr);
        if (onHandedOver) {
            // Called through a copy, so the callback may replace `onHandedOver` while it runs. The
            // window itself must outlive the call, as the return below still uses it.
            const auto handedOver = onHandedOver;
            handedOver();
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::KeyPress && handleKey(keyStrokeFor(*static_cast<QKeyEvent*>(event))))
        return true;
    return QWidget::eventFilter(watched, event);
}

void ScriptReaderController::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Reads and clears the flag in one step, so if the window is shown again, a plain close is
    // once more reported as `onClose`.
    const bool wasReturning = std::exchange(returning_, false);
    // A copy, so the callback may replace either member while it runs.
    const auto callback = wasReturning ? onBack : onClose;
    if (callback) callback();
}

std::string ScriptReaderController::titleText() const {
    return title_->text().toStdString();
}
// After a failed reading this is the failure message, since `showExplainState` writes it to the
// same label.
std::string ScriptReaderController::noticeText() const {
    return notice_->text().toStdString();
}
std::string ScriptReaderController::keyHintText() const {
    return keyHint_->text().toStdString();
}

// In the order `buildFooter` added them, which is also left to right on screen. The Explain button
// is not among them.
std::vector<std::string> ScriptReaderController::decisionTitles() const {
    std::vector<std::string> titles;
    for (const auto* button : decisionButtons_) titles.push_back(button->text().toStdString());
    return titles;
}

}  // namespace glim::app
