#pragma once

#include "Tinyquarter/Widgets/PixelBar.hpp"

#include <cstdint>
#include <optional>

#include <QWidget>

namespace glim::app {

// Letter attempts against a limit, 6 points high.
class WatchBudgetBar : public QWidget {
public:
    explicit WatchBudgetBar(QWidget* parent = nullptr);

    std::int64_t amount() const { return amount_; }
    std::int64_t limit() const { return limit_; }
    void setAmount(std::int64_t amount);
    void setLimit(std::int64_t limit);

    // What the bar draws: `amount` clamped to 0…`limit` (nothing for a limit of 0 or below)
    // against a capacity of at least 1.
    pixelbar::Part part() const;
    double capacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t amount_ = 0;
    std::int64_t limit_ = 0;
};

}  // namespace glim::app
