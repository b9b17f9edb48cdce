/*
 * Shows one session's summary as a column of widgets and rebuilds that column only when its
 * structure changes. showCard builds the summary and condenses everything that shapes the widgets
 * into a key: an equal key just refreshes values, a different one goes to rebuild. While building,
 * each section registers stampers, closures that write a summary's values into their widgets, and
 * rebuild ends by running them, so the first fill and later updates take the same path. Whatever
 * is fixed at build time without a stamper therefore has to be part of the key. The set of hidden
 * token parts is also kept here and is cleared when the session changes.
 */
#include "Tinyquarter/Summary/SessionSummaryView.hpp"

#include "Tinyquarter/AgentIcon/PixelImageView.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Pane/PanePortraitView.hpp"
#include "Tinyquarter/SessionPane/ContextPressure.hpp"
#include "Tinyquarter/SessionPane/PaneRows.hpp"
#include "Tinyquarter/SessionPane/PortraitOfCard.hpp"
#include "Tinyquarter/Summary/SummaryCardWidgets.hpp"
#include "Tinyquarter/Summary/TokenTableRow.hpp"
#include "Tinyquarter/Widgets/PixelBarView.hpp"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <cmath>
#include <utility>

namespace glim::app {

namespace {

using Part = SessionSummary::Part;

// Joined without a separator, the parts "ab", "c" and "a", "bc" would give the same key.
constexpr char unitSeparator = '\x1F';

// Returned by reference because callers take its address.
const Colour& warningColour() {
    return palette::caution();
}

// The label starts without a parent; adding it to an installed layout gives it one.
TextLabel* makeLabel(std::string_view text, TextLabel::Style style) {
    return new TextLabel(text, style);
}

// The view at stretchIndex takes the spare width; the default of -1 matches no index, so nothing
// stretches. The views become children of the returned row.
QWidget* hbox(const std::vector<QWidget*>& views, int spacing, int stretchIndex = -1) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (std::size_t i = 0; i < views.size(); ++i)
        layout->addWidget(views[i], static_cast<int>(i) == stretchIndex ? 1 : 0);
    return row;
}

QWidget* makeSection(const std::string& title, const std::vector<QWidget*>& views, int spacing) {
    auto* section = new QWidget;
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    auto* heading =
        makeLabel(title, {.points = 9, .weight = QFont::DemiBold, .colour = &palette::secondaryLabel()});
    heading->setObjectName("summarySectionHeading");
    layout->addWidget(heading);
    // The layout still adds its own spacing between the heading and the first view, so the spacer
    // holds only the difference. With a spacing of 3 it is 3 high, and the gap comes to 6.
    layout->addSpacing(6 - spacing);
    for (QWidget* view : views) layout->addWidget(view);
    return section;
}

// The empty middle widget takes the slack and the right label is fixed to its hint, which pushes
// the two texts to opposite ends.
QWidget* makeValueLine(TextLabel* left, TextLabel* right) {
    auto* line = hbox({left, new QWidget, right}, 8, 1);
    right->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return line;
}

// Old views go by deleteLater: one of them may be running the click that asked for this.
void emptyColumn(QVBoxLayout& column) {
    while (QLayoutItem* item = column.takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The widget remains a child until the event loop deletes it, so it is hidden now to
            // keep it from showing among its replacements.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the layout item, which has to be deleted separately from its widget.
        // Spacers have no widget and end here.
        delete item;
    }
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

// The number goes into the shape key and is compared with keys from the same run, so it need not
// stay stable between builds.
std::string toneText(SessionCard::Tone tone) {
    return std::to_string(static_cast<int>(tone));
}

// 999 is read as "999", 1,500 as "1.5k" and 2,500,000 as "2.5M". The magnitude is taken as a
// double because the absolute value of the lowest 64-bit integer does not fit in that type.
std::string spokenCount(std::int64_t count) {
    const double magnitude = std::abs(static_cast<double>(count));
    if (magnitude > 999'999) return fmt::format("{:.1f}M", static_cast<double>(count) / 1'000'000);
    if (magnitude > 999) return fmt::format("{:.1f}k", static_cast<double>(count) / 1000);
    return std::to_string(count);
}

// These words go into the bar's accessible name and stay the same whether or not the table
// shortens "uncached input" to "input".
const char* partWords(Part part) {
    switch (part) {
        case Part::cacheRead:
            return "cache read";
        case Part::cacheWrite:
            return "cache write";
        case Part::uncachedInput:
            return "uncached input";
        case Part::output:
            return "output";
    }
    return "";
}

}  // namespace

const Colour& partColour(Part part) {
    // Built on the first call and kept for the life of the program, so the returned references
    // stay valid.
    static const Colour cacheRead = Colour::adaptive(0x2A78D6, 0x3987E5);
    static const Colour cacheWrite = Colour::adaptive(0xE87BA4, 0xD55181);
    static const Colour uncached = Colour::adaptive(0x6250D6, 0x9085E9);
    static const Colour output = Colour::adaptive(0x1BAF7A, 0x199E70);
    switch (part) {
        case Part::cacheRead:
            return cacheRead;
        case Part::cacheWrite:
            return cacheWrite;
        case Part::uncachedInput:
            return uncached;
        case Part::output:
            return output;
    }
    return uncached;
}

std::vector<TextLabel::Run> sentenceRuns(const SessionSummary::Sentence& sentence) {
    std::vector<TextLabel::Run> runs;
    for (const auto& fragment : sentence.fragments) {
        // A warning colours the whole sentence and overrides emphasis. The weight is separate:
        // emphasised text is medium, except for monospaced runs, which stay normal.
        const Colour* colour = sentence.warning      ? &warningColour()
                               : fragment.emphasised ? &palette::label()
                                                     : &palette::secondaryLabel();
        runs.push_back({fragment.text, colour,
                        fragment.emphasised && !fragment.mono ? QFont::Medium : QFont::Normal,
                        fragment.mono});
    }
    return runs;
}

// The renderer may be null, and the header is then built without a portrait or a state badge.
SessionSummaryView::SessionSummaryView(AgentIconRenderer* iconRenderer, QWidget* parent)
    : QWidget(parent), iconRenderer_(iconRenderer) {
    stack_ = new QVBoxLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(14);
    stack_->setAlignment(Qt::AlignTop);
}

// Lists what decides which widgets exist, together with any text or style they receive at build
// time. Values that stampers write are left out: a new title keeps the key, whereas one more memo
// sentence changes it.
std::string SessionSummaryView::shapeKey(const SessionCard& card, const SessionSummary& summary,
                                         bool hasRenderer) {
    // The card fields near the top are here because the portrait and its badge are made once from
    // the card and have no stamper. The optional header fields count by presence and the state
    // also by tone, not by their text.
    std::vector<std::string> parts{
        card.session.description(),
        card.variant.description(),
        card.model ? card.model->provider.value_or("") + "/" + card.model->model.value_or("") : "none",
        std::to_string(static_cast<int>(card.glyph)),
        boolText(card.sleeping),
        boolText(card.isRecorded),
        fmt::format("{}", card.characterOpacity),
        boolText(card.isPassthrough),
        boolText(hasRenderer),
        summary.header.harness,
        summary.header.accentHex,
        boolText(summary.header.shortID.has_value()),
        boolText(summary.header.state.has_value()),
        boolText(summary.header.state && summary.header.state->qualifier),
        summary.header.state ? toneText(summary.header.state->tone) : "none"};
    // Each of the three cases builds different widgets, and the stampers of one do nothing for
    // another.
    const auto& context = summary.header.context;
    parts.push_back(!context                                                                 ? "no context"
                    : std::holds_alternative<SessionSummary::Context::Window>(context->kind) ? "window"
                                                                                             : "unbounded");
    // makeFactRow fixes the label, font and colour when it builds a row, so label and tone belong
    // in the key. The row's value is stamped and stays out.
    for (const auto* rows : {&summary.toneRows, &summary.otherRows})
        for (const auto& row : *rows) parts.push_back(row.label + "|" + toneText(row.tone));
    // Emphasised text is replaced by a marker, so a new time does not force a rebuild while new
    // wording does. "Clocked in at 09:12, 5m ago." becomes "Clocked in at <false>, <false>.false",
    // ending with the warning flag.
    for (const auto& sentence : summary.memo) {
        std::string shape;
        for (const auto& fragment : sentence.fragments)
            shape += fragment.emphasised ? "<" + boolText(fragment.mono) + ">" : fragment.text;
        parts.push_back(shape + boolText(sentence.warning));
    }
    if (const auto& tokens = summary.tokens) {
        for (const auto& bar : tokens->bars) {
            // A bar counts by its name and the parts it has, such as "session:cacheRead,output",
            // and not by their values.
            std::string shape = bar.name + ":";
            for (std::size_t i = 0; i < bar.parts.size(); ++i)
                shape += (i == 0 ? "" : ",") + std::string(toString(bar.parts[i].part));
            parts.push_back(shape);
        }
        // The part belongs here because it decides at build time whether the row can be clicked
        // and which colour it has.
        for (const auto& line : tokens->lines)
            parts.push_back(line.name + "|" + (line.part ? std::string(toString(*line.part)) : "none"));
        parts.push_back(boolText(tokens->showsSession));
        parts.push_back(boolText(tokens->cost.has_value()));
        parts.push_back(boolText(tokens->sessionCost.has_value()));
    } else {
        parts.push_back("no tokens");
    }
    // A command is stamped, so its text stays out of the key. A reason is written once when the
    // label is made, so its full text goes in.
    parts.push_back(!summary.reopen                                                 ? "no reopen"
                    : summary.reopen->kind == SessionSummary::Reopen::Kind::command ? "command"
                                                                                    : summary.reopen->text);
    std::string key;
    for (std::size_t i = 0; i < parts.size(); ++i)
        key += (i == 0 ? "" : std::string(1, unitSeparator)) + parts[i];
    return key;
}

void SessionSummaryView::showCard(const std::optional<SessionCard>& card) {
    const std::optional<SessionID> session = card ? std::optional<SessionID>(card->session) : std::nullopt;
    // Hidden parts belong to one session. Another session, or no card at all, starts with
    // everything shown.
    if (session != session_) {
        hiddenParts_.clear();
        session_ = session;
    }
    // togglePart passes card_ itself, so card may be this very member. Do not clear or move card_
    // before the last use of card.
    card_ = card;
    // Without a card the key is dropped along with the widgets; otherwise showing the same card
    // again would match the old key and stamp into an empty column.
    if (!card) {
        summary_.reset();
        shapeKey_.reset();
        stampers_.clear();
        emptyColumn(*stack_);
        return;
    }
    SessionSummary summary = SessionSummary::build(*card, hiddenParts_);
    std::string key = shapeKey(*card, summary, iconRenderer_ != nullptr);
    summary_ = summary;
    // An empty optional equals no string, so the first card goes to rebuild.
    if (key == shapeKey_) {
        stamp(summary);
        return;
    }
    shapeKey_ = std::move(key);
    rebuild(*card, summary);
}

void SessionSummaryView::togglePart(Part part) {
    // erase returns how many entries it removed: 1 means the part was hidden and is now shown, 0
    // means it has to be added.
    if (!hiddenParts_.erase(part)) hiddenParts_.insert(part);
    if (!card_) return;
    // Hiding a part changes nothing that the key covers, since bars list their hidden parts too.
    // The same card is therefore only stamped, and the clicked row stays in place.
    showCard(card_);
    // Called after the new values are in, as the caption may have appeared, vanished or changed
    // length.
    if (onDidResize) onDidResize();
}

void SessionSummaryView::stamp(const SessionSummary& summary) {
    for (const Stamper& stamper : stampers_) stamper(summary);
}

// Expects the summary built from this same card. Rows go in by section order: header, tone rows,
// passthrough note, other rows, memo, tokens, reopen.
void SessionSummaryView::rebuild(const SessionCard& card, const SessionSummary& summary) {
    ++buildCount_;
    // The old stampers point at widgets that are about to go, so they are dropped before new ones
    // are registered.
    stampers_.clear();
    emptyColumn(*stack_);
    // Each number is the gap below its view; 0 stands for the column's own spacing of 14.
    std::vector<std::pair<QWidget*, int>> views{{makeHeader(card, summary), 0}};
    for (std::size_t i = 0; i < summary.toneRows.size(); ++i)
        views.push_back({makeFactRow(true, i, summary.toneRows[i]), 4});
    // The header moves closer only if a tone row follows it; otherwise it keeps the 14.
    if (!summary.toneRows.empty()) views.front().second = 8;
    if (card.isPassthrough) {
        auto* note =
            makeLabel("Passthrough · answer in the original harness", {.points = 10.5,
                                                                       .weight = QFont::Medium,
                                                                       .colour = &palette::secondaryLabel(),
                                                                       .lines = {.lineCap = 2}});
        // Ignoring the width hint keeps a long text from pushing the column wider. The other long
        // labels in this view do the same.
        note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        views.push_back({note, 4});
    }
    for (std::size_t i = 0; i < summary.otherRows.size(); ++i)
        views.push_back({makeFactRow(false, i, summary.otherRows[i]), 4});
    // The last row (or the header) keeps the column's own 14.
    if (views.size() > 1) views.back().second = 0;
    if (!summary.memo.empty()) views.push_back({makeMemoSection(summary), 0});
    if (summary.tokens) views.push_back({makeTokensSection(*summary.tokens), 0});
    if (summary.reopen) views.push_back({makeReopenSection(*summary.reopen), 0});
    for (std::size_t i = 0; i < views.size(); ++i) {
        stack_->addWidget(views[i].first);
        // The layout adds its 14 as well, so the spacer carries the difference and may be
        // negative: a gap of 4 needs a spacer of -10.
        if (i + 1 < views.size() && views[i].second > 0)
            stack_->addSpacing(views[i].second - stack_->spacing());
    }
    // Most labels were created empty and get their first text here.
    stamp(summary);
}

QWidget* SessionSummaryView::makeHeader(const SessionCard& card, const SessionSummary& summary) {
    auto* surface = new SummaryCardSurface;
    surface->setObjectName("summaryHeader");
    auto* sides = new QHBoxLayout(surface);
    sides->setContentsMargins(12, 12, 12, 12);
    sides->setSpacing(12);
    // Taken from the card at build time and not stamped later, which is why the key includes the
    // card's looks.
    const PortraitCard portrait = portraitCard(card);
    if (iconRenderer_) {
        auto* view = new PanePortraitView(portrait, *iconRenderer_, std::nullopt);
        view->setObjectName("summaryPortrait");
        sides->addWidget(view, 0, Qt::AlignTop);
    }
    auto* content = new QWidget;
    if (iconRenderer_) content->setMinimumHeight(80);
    sides->addWidget(content, 1);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* title = makeLabel("", {.points = 13, .weight = QFont::Bold, .colour = &summaryink::ink()});
    title->setObjectName("summaryTitle");
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* shortID = makeLabel("", {.points = 10, .monospaced = true, .colour = &summaryink::mutedInk()});
    shortID->setObjectName("summaryShortID");
    // Stretch on the title gives it all the width the ID leaves over.
    column->addWidget(hbox({title, shortID}, 8, 0));

    auto* harness = new SummaryChipView(SummaryChipView::Style::filled);
    harness->setObjectName("summaryHarnessChip");
    auto* state = new SummaryChipView(SummaryChipView::Style::outlined);
    state->setObjectName("summaryStateChip");
    auto* detail = makeLabel("", {.points = 11});
    detail->setObjectName("summaryStateDetail");
    detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* glyph = new PixelImageView;
    glyph->setFixedSize(16, 16);
    glyph->setObjectName("summaryStateGlyph");
    const std::optional<PortraitState> portraitState = PanePortraitView::state(portrait);
    std::optional<PixelImage> badge;
    if (iconRenderer_ && portraitState) badge = iconRenderer_->stateBadge(*portraitState);
    // Read before the badge is moved into the glyph view on the next line.
    const bool badged = badge.has_value();
    glyph->setImage(std::move(badge));
    // The detail text, at index 3, takes the remaining width; chips and glyph keep theirs.
    column->addWidget(hbox({harness, state, glyph, detail}, 6, 3));
    // Only once it has a parent: a widget shown without one maps as a window of its own.
    glyph->setVisible(badged);
    // Beside a portrait the content has a minimum height, and this stretch takes up the spare
    // space so that the context rows sit at the bottom.
    if (iconRenderer_) column->addStretch(1);

    // A QPointer turns null when its widget is deleted, so a stamper run after that skips the
    // widget instead of touching freed memory.
    QPointer<TextLabel> titleRef(title), idRef(shortID), detailRef(detail);
    QPointer<SummaryChipView> harnessRef(harness), stateRef(state);
    QPointer<PixelImageView> glyphRef(glyph);
    stampers_.push_back([=](const SessionSummary& s) {
        if (!titleRef || !idRef || !harnessRef || !stateRef || !detailRef) return;
        const auto& header = s.header;
        titleRef->setText(header.title);
        titleRef->setToolTipText(header.title);
        idRef->setText(header.shortID ? "ID " + *header.shortID : "");
        idRef->setVisible(header.shortID.has_value());
        harnessRef->setText(QString::fromStdString(header.harness).toUpper().toStdString());
        // The accent is accepted with or without the hash: "1A2B3C" and "#1A2B3C" give the same
        // colour.
        QColor accent(QString::fromStdString(header.accentHex.starts_with('#') ? header.accentHex
                                                                               : "#" + header.accentHex));
        // The length test turns away short forms such as "#abc", which QColor would accept. These
        // and invalid strings fall back to the muted ink.
        harnessRef->setSquare(accent.isValid() && header.accentHex.size() >= 6
                                  ? accent
                                  : summaryink::mutedInk().in(harnessRef));
        // One variable colours both the chip and the detail text. Without a state the detail keeps
        // the muted ink.
        const Colour* tone = &summaryink::mutedInk();
        if (header.state) {
            stateRef->setText(header.state->word);
            tone = header.state->tone == SessionCard::Tone::warning ? &palette::caution()
                   : header.state->tone == SessionCard::Tone::alert ? &palette::negative()
                                                                    : &summaryink::ink();
            stateRef->setInk(*tone);
            // A state with neither warning nor alert has full ink on its chip but muted ink for
            // its detail. The test compares addresses, so it depends on ink() returning the same
            // object on each call.
            if (tone == &summaryink::ink()) tone = &summaryink::mutedInk();
        }
        stateRef->setVisible(header.state.has_value());
        if (glyphRef)
            glyphRef->setAccessibleName(QString::fromStdString(header.state ? header.state->word : ""));
        // A missing state and a missing qualifier both end as an empty string, which hides the
        // detail label.
        const std::string qualifier = header.state ? header.state->qualifier.value_or("") : "";
        detailRef->setText(qualifier);
        detailRef->setToolTipText(qualifier);
        detailRef->setColour(*tone);
        detailRef->setVisible(!qualifier.empty());
    });

    if (const auto& context = summary.header.context) {
        // The branch is taken once per build. That holds for later stamps because the key tells a
        // window from an unbounded context.
        if (std::holds_alternative<SessionSummary::Context::Window>(context->kind)) {
            auto* bar = new PixelBarView({.frame = 2, .fill = 8});
            bar->setObjectName("summaryContextBar");
            column->addWidget(new InkStripView("CONTEXT", bar));
            auto* used = makeLabel("", {.points = 11, .colour = &summaryink::mutedInk()});
            auto* left =
                makeLabel("", {.points = 11, .weight = QFont::DemiBold, .colour = &summaryink::ink()});
            left->setObjectName("summaryContextLeft");
            column->addWidget(makeValueLine(used, left));
            QPointer<PixelBarView> barRef(bar);
            QPointer<TextLabel> usedRef(used), leftRef(left);
            stampers_.push_back([=](const SessionSummary& s) {
                if (!barRef || !usedRef || !leftRef || !s.header.context) return;
                const auto* window = std::get_if<SessionSummary::Context::Window>(&s.header.context->kind);
                if (!window) return;
                // The bar shows what is left, not what is used. A pressure of 0.8 fills about 0.2
                // of a capacity of 1, and lround turns the inexact 19.99… into "20 percent".
                const double left = 1 - window->pressure;
                barRef->setCapacity(1);
                barRef->setParts({{left, contextPressureColour(window->pressure).in(barRef)}});
                barRef->setAccessibleName(QString::fromStdString("Context left: " + window->left + ", " +
                                                                 std::to_string(std::lround(left * 100)) +
                                                                 " percent"));
                usedRef->setText(window->used + " used");
                leftRef->setText(window->left + " left");
                leftRef->setColour(window->warning ? warningColour() : summaryink::ink());
            });
        } else {
            // The note is the same for every session, so it has no stamper; just the used count on
            // the right is refreshed.
            auto* note = makeLabel("This harness reports no context window.",
                                   {.points = 11, .colour = &summaryink::mutedInk()});
            note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto* used =
                makeLabel("", {.points = 11, .weight = QFont::DemiBold, .colour = &summaryink::ink()});
            used->setObjectName("summaryContextUsed");
            column->addWidget(makeValueLine(note, used));
            QPointer<TextLabel> usedRef(used);
            stampers_.push_back([=](const SessionSummary& s) {
                if (!usedRef || !s.header.context) return;
                if (const auto* unbounded =
                        std::get_if<SessionSummary::Context::Unbounded>(&s.header.context->kind))
                    usedRef->setText(unbounded->used + " in context");
            });
        }
    }
    return surface;
}

// The stamper finds its value again by list and index. This works because the key holds the labels
// in order, so an equal key means the same row at the same place.
QWidget* SessionSummaryView::makeFactRow(bool tone, std::size_t index, const SessionCard::Row& row) {
    auto* key = makeLabel(
        row.label, {.points = 10.5, .colour = &palette::secondaryLabel(), .alignment = Qt::AlignRight});
    key->setFixedWidth(62);
    const bool code = row.tone == SessionCard::Tone::code;
    // Plain and quiet rows may take two lines, the rest three.
    const bool short_ = row.tone == SessionCard::Tone::plain || row.tone == SessionCard::Tone::quiet;
    // Code wraps at any character, since a path or command may have no space to break at.
    auto* value =
        makeLabel("", {.points = code ? 10.5 : 11,
                       .monospaced = code,
                       .colour = &toneColour(row.tone),
                       .lines = {.lineCap = short_ ? 2 : 3,
                                 .wrap = code ? TextLabel::Wrap::character : TextLabel::Wrap::word}});
    value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    value->setObjectName("summaryFactValue");
    QPointer<TextLabel> valueRef(value);
    stampers_.push_back([=](const SessionSummary& s) {
        if (!valueRef) return;
        const auto& rows = tone ? s.toneRows : s.otherRows;
        // An index beyond the list clears the text instead of reading outside it.
        valueRef->setText(index < rows.size() ? rows[index].value : "");
    });
    auto* line = hbox({key, value}, 6, 1);
    line->setObjectName("summaryFactRow");
    return line;
}

QWidget* SessionSummaryView::makeMemoSection(const SessionSummary& summary) {
    std::vector<QWidget*> labels;
    // There is one label for each sentence, matched by position. Each sentence adds an entry to
    // the key, so a change in their number leads to a rebuild.
    for (std::size_t i = 0; i < summary.memo.size(); ++i) {
        auto* label = makeLabel("", {.points = 11, .lines = {.lineCap = 2}});
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label->setObjectName("summaryMemo");
        QPointer<TextLabel> ref(label);
        stampers_.push_back([=](const SessionSummary& s) {
            if (ref && i < s.memo.size()) ref->setRuns(sentenceRuns(s.memo[i]));
        });
        labels.push_back(label);
    }
    return makeSection("MEMO", labels, 3);
}

QWidget* SessionSummaryView::makeTokensSection(const SessionSummary::Tokens& tokens) {
    // The closures hold the view through a QPointer, so a click handler that runs after the view
    // is gone does nothing.
    QPointer<SessionSummaryView> self(this);
    std::vector<QWidget*> views;
    for (std::size_t i = 0; i < tokens.bars.size(); ++i) {
        auto* name = makeLabel(tokens.bars[i].name, {.points = 11, .colour = &palette::secondaryLabel()});
        name->setFixedWidth(70);
        auto* bar = new PixelBarView({.frame = 2, .fill = 10});
        bar->setObjectName("summaryTokenBar");
        auto* value = makeLabel("", {.points = 11, .weight = QFont::DemiBold, .alignment = Qt::AlignRight});
        value->setFixedWidth(52);
        value->setObjectName("summaryTokenValue");
        views.push_back(hbox({name, bar, value}, 10, 1));
        QPointer<PixelBarView> barRef(bar);
        QPointer<TextLabel> valueRef(value);
        stampers_.push_back([=](const SessionSummary& s) {
            // The index is checked against the summary being stamped, not the one the bar was
            // built from.
            if (!self || !barRef || !valueRef || !s.tokens || i >= s.tokens->bars.size()) return;
            const auto& shown = s.tokens->bars[i];
            std::vector<pixelbar::Part> blocks;
            std::string spoken;
            for (const auto& block : shown.parts) {
                // The summary lists hidden parts as well, so they are filtered here, using the set
                // as it stands at stamping time.
                if (self->hiddenParts_.contains(block.part)) continue;
                // A corrupt negative count draws as nothing rather than pulling the bar back.
                blocks.push_back({static_cast<double>(std::max<std::int64_t>(block.value, 0)),
                                  partColour(block.part).in(barRef)});
                // The result reads like "Session, 40.0k tokens: cache read 30.0k, output 10.0k".
                // The count is spoken as reported, without the floor of zero used for drawing.
                spoken += (spoken.empty() ? "" : ", ") + std::string(partWords(block.part)) + " " +
                          spokenCount(block.value);
            }
            barRef->setCapacity(std::nullopt);
            barRef->setParts(std::move(blocks));
            QString name = QString::fromStdString(shown.name);
            if (!name.isEmpty()) name[0] = name[0].toUpper();
            barRef->setAccessibleName(name +
                                      QString::fromStdString(", " + shown.shown + " tokens: " + spoken));
            valueRef->setText(shown.shown);
        });
    }
    if (!tokens.bars.empty()) {
        auto* caption = makeLabel("", {.points = 11, .lines = {.lineCap = 2}});
        caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        caption->setObjectName("summaryTokenCaption");
        QPointer<TextLabel> ref(caption);
        stampers_.push_back([=](const SessionSummary& s) {
            if (!ref || !s.tokens) return;
            // The hiding sentence comes first and the cache share is the fallback. With neither,
            // the caption is hidden.
            const auto& sentence = s.tokens->hiding ? s.tokens->hiding : s.tokens->cacheShare;
            ref->setVisible(sentence.has_value());
            if (sentence) ref->setRuns(sentenceRuns(*sentence));
        });
        views.push_back(caption);
    }
    if (tokens.showsSession || !tokens.lines.empty()) {
        auto* header = new TokenTableRow("", std::nullopt, tokens.showsSession, 1);
        header->useHeaderStyle();
        header->setValues("last request", "session");
        views.push_back(header);
        for (std::size_t i = 0; i < tokens.lines.size(); ++i) {
            const auto& line = tokens.lines[i];
            // A row can be clicked only if it stands for a block and there is a bar to change, so
            // raw counters and reasoning stay plain rows.
            const bool toggles = line.part && !tokens.bars.empty();
            auto* row = new TokenTableRow(
                line.name, toggles ? std::optional<QColor>(partColour(*line.part).in(this)) : std::nullopt,
                tokens.showsSession, 1);
            row->setObjectName(QString::fromStdString("summaryTokenRow-" + line.name));
            QPointer<TokenTableRow> ref(row);
            if (toggles) {
                // Copied, because the summary that tokens refers to may be gone by the time of a
                // click.
                const Part part = *line.part;
                row->setOnToggle([self, part] {
                    if (self) self->togglePart(part);
                });
                stampers_.push_back([=](const SessionSummary&) {
                    // Shows the row as on or off after a toggle, and as on again once the hidden
                    // set has been cleared.
                    if (ref) ref->setShown(!self || !self->hiddenParts_.contains(part));
                });
            }
            stampers_.push_back([=](const SessionSummary& s) {
                if (ref && s.tokens && i < s.tokens->lines.size())
                    ref->setValues(s.tokens->lines[i].latest, s.tokens->lines[i].session);
            });
            views.push_back(row);
        }
    }
    if (tokens.cost || tokens.sessionCost) {
        // Fixed at build time and captured below. It cannot go stale, because the key holds the
        // flags it is derived from.
        const bool sessionColumn = tokens.showsSession && tokens.sessionCost;
        auto* row = new TokenTableRow("cost", std::nullopt, sessionColumn,
                                      tokens.showsSession && !tokens.sessionCost ? 2 : 1);
        row->setObjectName("summaryTokenRow-cost");
        QPointer<TokenTableRow> ref(row);
        stampers_.push_back([=](const SessionSummary& s) {
            if (!ref || !s.tokens) return;
            ref->setValues(s.tokens->cost, sessionColumn ? s.tokens->sessionCost : std::nullopt);
        });
        views.push_back(row);
    }
    auto* section = makeSection("TOKENS", views, 3);
    // The bars and caption stand 6 apart, and the table 10 below them.
    auto* layout = static_cast<QVBoxLayout*>(section->layout());
    // The caption exists only alongside bars and counts as one more view.
    const int barViews = static_cast<int>(tokens.bars.size()) + (tokens.bars.empty() ? 0 : 1);
    // Runs from the last gap to the first, so an insertion does not shift the places still to
    // come. Two bars and a caption give 3: a spacer of 7 goes in at 5, then spacers of 3 at 4 and
    // 3. The layout's own 3 brings these to 10 and 6.
    for (int i = barViews; i > 0; --i) {
        const int at = 2 + i;  // heading and its spacing come first
        // If nothing follows the caption, the position equals the item count and no spacer is
        // added.
        if (at < layout->count()) layout->insertSpacing(at, (i == barViews ? 10 : 6) - 3);
    }
    return section;
}

QWidget* SessionSummaryView::makeReopenSection(const SessionSummary::Reopen& reopen) {
    QWidget* view = nullptr;
    // The reason is written straight into the label with no stamper; a new reason changes the key
    // and leads to a new label.
    if (reopen.kind == SessionSummary::Reopen::Kind::unavailable) {
        auto* label = makeLabel(
            reopen.text, {.points = 11, .colour = &palette::secondaryLabel(), .lines = {.lineCap = 2}});
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        view = label;
    } else {
        auto* inset = new MonoInsetView;
        inset->setObjectName("summaryReopenCommand");
        QPointer<MonoInsetView> ref(inset);
        stampers_.push_back([=](const SessionSummary& s) {
            // The kind is checked again so that a reason is not written into the command box.
            if (ref && s.reopen && s.reopen->kind == SessionSummary::Reopen::Kind::command)
                ref->setText(s.reopen->text);
        });
        view = inset;
    }
    return makeSection("REOPEN", {view}, 6);
}

}  // namespace glim::app
