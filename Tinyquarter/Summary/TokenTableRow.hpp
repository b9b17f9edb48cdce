#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <QAbstractButton>
#include <QColor>

namespace glim::app {

class TextLabel;

// The part colour beside a token row: a filled square, or its 2-point outline while the part is
// hidden (painted as an outline, so nothing behind an opaque window shows through).
class SwatchView : public QWidget {
public:
    explicit SwatchView(QColor colour, QWidget* parent = nullptr);
    bool isHollow() const { return hollow_; }
    void setHollow(bool hollow);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
    bool hollow_ = false;
};

// One line of the token table: a name, the last request's count and the session's. A row whose
// part the bars show is a check box that hides or shows that part; any other row lets clicks
// through to what lies behind it.
class TokenTableRow : public QAbstractButton {
public:
    TokenTableRow(const std::string& name, std::optional<QColor> swatch, bool showsSession, int latestFactor);

    void setValues(std::optional<std::string> latest, std::optional<std::string> session);
    void setShown(bool shown);
    void setOnToggle(std::function<void()> onToggle);
    // Both value labels in the header's small secondary style.
    void useHeaderStyle();

    bool isToggle() const { return isToggle_; }
    bool isShown() const { return isShown_; }
    SwatchView* swatch() const { return swatch_; }
    TextLabel* nameLabel() const { return nameLabel_; }
    TextLabel* latestLabel() const { return latestLabel_; }
    TextLabel* sessionLabel() const { return sessionLabel_; }
    double shownOpacity() const { return isShown_ ? 1.0 : 0.45; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    TextLabel* nameLabel_;
    TextLabel* latestLabel_;
    TextLabel* sessionLabel_;
    SwatchView* swatch_ = nullptr;
    bool isToggle_ = false;
    bool isShown_ = true;
    std::function<void()> onToggle_;
    std::string name_;
    std::pair<std::optional<std::string>, std::optional<std::string>> values_;
};

}  // namespace glim::app
