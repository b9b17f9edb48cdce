/*
 * Shows a block of text either cut to a few lines or in full, with a toggle and a notice placed
 * below it. Heights drive the work: fullHeight measures the text for a width, layoutFor turns the
 * result into a ProseLayout, and place applies that to the child widgets on each resize. The
 * parent layout asks for the height through heightForWidth and sizeHint, and place tells it when
 * the answer has changed.
 */
#include "Tinyquarter/Team/TeamProseView.hpp"

#include "GlimDesktop/Appearance/Appearance.hpp"
#include "Tinyquarter/Palette/Palette.hpp"
#include "Tinyquarter/Team/ProseMeasure.hpp"
#include "Tinyquarter/Widgets/PaneButton.hpp"
#include "Tinyquarter/Widgets/UiFont.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <QFontMetricsF>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>

namespace glim::app {
namespace {

const QChar ellipsis(0x2026);

QLabel* wrappingLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Tasks and speech are the harness's text: markup in them is shown, never rendered.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

void clearBackground(QWidget& widget) {
    QPalette colours = widget.palette();
    colours.setColor(QPalette::Window, Qt::transparent);
    colours.setColor(QPalette::Base, Qt::transparent);
    widget.setPalette(colours);
    widget.setAutoFillBackground(false);
}

}  // namespace

// The initialisers read text_ and not the moved-from parameter. That works because text_ is
// declared before field_, and members are built in declaration order.
TeamProseView::TeamProseView(QString text, bool expanded, bool isTask, int foldedLines, bool linksWhenFolded,
                             std::function<void()> onToggle, QWidget* parent)
    : QWidget(parent),
      text_(std::move(text)),
      expanded_(expanded),
      isTask_(isTask),
      foldedLines_(foldedLines),
      linksWhenFolded_(linksWhenFolded),
      onToggle_(std::move(onToggle)),
      scroll_(new QScrollArea(this)),
      // Folded, the field gets its text when placed, cut to the lines that show.
      field_(wrappingLabel(expanded ? text_ : QString(), uiFont(12), nullptr)),
      toggle_(new PaneButton(expanded ? QStringLiteral("Show less") : QStringLiteral("Show all of it"),
                             PaneButton::Size::regular, this)),
      notice_(wrappingLabel(QString::fromUtf8(noticeText), uiFont(10.5), this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    field_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The field was made without a parent; the scroll area takes ownership of it here.
    scroll_->setWidget(field_);
    scroll_->setWidgetResizable(false);
    clearBackground(*scroll_);
    clearBackground(*scroll_->viewport());
    // Has to follow setWidget, which switches the field's automatic background fill on.
    clearBackground(*field_);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(expanded_ && !isTask_ ? Qt::ScrollBarAsNeeded
                                                              : Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    toggle_->setPlain(true);
    toggle_->onPress = [this] {
        if (onToggle_) onToggle_();
    };
    QObject::connect(&desktop::Appearance::shared(), &desktop::Appearance::changed, this,
                     [this] { refreshColours(); });
    // A task that ends in an ellipsis is taken to be cut short. noticeHeight relies on this call
    // to know whether the notice takes up room.
    notice_->setVisible(expanded_ && isTask_ && text_.endsWith(ellipsis));
    // Provisional, so that isFoldable and layout have an answer before the first resize; place
    // replaces both this and the height of 60.
    layout_ = layoutFor(1, 0);
    measuredHeight_ = 60;
}

double TeamProseView::fullHeight(double width) const {
    // Layouts ask again and again for the same few widths; the text and its font never change.
    constexpr std::size_t keptWidths = 16;
    if (const auto found = fullHeights_.find(width); found != fullHeights_.end()) return found->second;
    // The 4 comes off the limit because it is added to the measured height below. Expanded text
    // needs its whole height, so it has no limit.
    const double enough =
        expanded_ ? std::numeric_limits<double>::infinity() : ProseLayout::foldsAbove(foldedLines_) - 4;
    const double height = proseHeight(text_, field_->font(), std::max(width - 4, 1.0), enough) + 4;
    if (fullHeights_.size() >= keptWidths) fullHeights_.clear();
    fullHeights_.emplace(width, height);
    return height;
}

double TeamProseView::noticeHeight(double width) const {
    // isHidden reflects the constructor's setVisible call. isVisible would stay false until the
    // ancestors are shown, and the notice would be measured as 0 before then.
    if (notice_->isHidden()) return 0;
    return proseHeight(notice_->text(), notice_->font(), width);
}

ProseLayout TeamProseView::layoutFor(double width, double boundsHeight) const {
    return ProseLayout::of({fullHeight(width), expanded_, isTask_, foldedLines_, linksWhenFolded_,
                            noticeHeight(width), boundsHeight});
}

int TeamProseView::heightForWidth(int width) const {
    // The bounds height of 1e6 keeps the view's present height out of the answer. Rounding up
    // leaves room for a fractional last line: 40.2 gives 41.
    return static_cast<int>(std::ceil(layoutFor(std::max(width, 1), 1e6).measuredHeight));
}

QSize TeamProseView::sizeHint() const {
    return {-1, static_cast<int>(std::ceil(measuredHeight_))};
}

void TeamProseView::refreshColours() {
    const auto paint = [this](QLabel& label, const Colour& colour) {
        QPalette colours = label.palette();
        colours.setColor(QPalette::WindowText, colour.in(this));
        label.setPalette(colours);
    };
    paint(*field_, palette::label());
    paint(*notice_, palette::secondaryLabel());
}

void TeamProseView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshColours();
}

void TeamProseView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void TeamProseView::place() {
    const double width = std::max(static_cast<double>(this->width()), 1.0);
    const double textWidth = std::max(width - 4, 1.0);
    layout_ = layoutFor(width, height());
    const int scrollHeight = static_cast<int>(std::ceil(layout_.scrollHeight));
    scroll_->setGeometry(0, 0, static_cast<int>(width), scrollHeight);
    const double full = fullHeight(width);
    // Expanded, the field has the full text height and can be taller than the scroll area; folded,
    // the two are equally high. A view 300 wide measures and cuts its text at 296 in a field of
    // 300.
    field_->setFixedSize(static_cast<int>(textWidth + 4),
                         static_cast<int>(std::ceil(expanded_ ? full : layout_.scrollHeight)));
    // The cut depends on the width, so it is made anew from text_ each time, never from the
    // shortened text in the label.
    if (!expanded_) field_->setText(foldedProse(text_, field_->font(), textWidth, foldedLines_));
    toggle_->setVisible(layout_.showsToggle);
    toggle_->setGeometry(0, scrollHeight + 3, static_cast<int>(width), layout_.showsToggle ? 18 : 0);
    // bottom() is the last row inside the rectangle, hence the + 1. A toggle at 53 that is 18 high
    // has its bottom at 70, so the notice starts at 74.
    const int noticeTop = toggle_->geometry().bottom() + 1 + 3;
    notice_->setGeometry(0, noticeTop, static_cast<int>(width),
                         static_cast<int>(std::ceil(noticeHeight(width))));
    // updateGeometry can lead to another resize and so back to place; comparing first ends that
    // round once the height has settled.
    if (layout_.measuredHeight != measuredHeight_) {
        measuredHeight_ = layout_.measuredHeight;
        updateGeometry();
    }
}

}  // namespace glim::app
