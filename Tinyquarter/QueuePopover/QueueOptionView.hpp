#pragma once

#include <functional>
#include <string>

#include <QWidget>

namespace glim::app {

class TextLabel;

// One numbered option of a question in its row. An option that cannot be answered from here
// takes no clicks, so they reach the row.
class QueueOptionView : public QWidget {
    Q_OBJECT

public:
    QueueOptionView(int number, const std::string& label, const std::string& detail, bool answerable,
                    QWidget* parent = nullptr);

    bool isAnswerable() const { return answerable_; }
    std::function<void()> onClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool answerable_;
};

}  // namespace glim::app
