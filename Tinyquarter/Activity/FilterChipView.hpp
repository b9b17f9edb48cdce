#pragma once

#include "Tinyquarter/Palette/CallType.hpp"

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

namespace glim::app {

// A call type's chip on the turn card: its swatch, label and count; struck through while the
// type is hidden from the log. Pressed on mouse-down.
class FilterChipView : public QWidget {
public:
    FilterChipView(CallType type, std::size_t count, bool shown, std::optional<int> number,
                   QWidget* parent = nullptr);

    // What the chip shows: "0|4|false" for four read calls, shown.
    static std::string keyFor(CallType type, std::size_t count, bool hidden);

    CallType type() const { return type_; }
    const std::string& key() const { return key_; }
    const std::string& title() const { return title_; }
    bool shown() const { return shown_; }
    std::function<void()> onPress;

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    QFont countFont() const;

    CallType type_;
    std::string key_;
    std::string title_;
    std::string count_;
    bool shown_;
};

}  // namespace glim::app
