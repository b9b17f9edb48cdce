#pragma once

#include "Tinyquarter/Palette/CallType.hpp"

#include <QWidget>

namespace glim::app {

// A call type's mark: an 8 × 8 square, or a 42 × 14 tag with the type's label spelled in it.
class TypeMarkView : public QWidget {
public:
    TypeMarkView(CallType type, bool spelled, bool running, QWidget* parent = nullptr);

    CallType type() const { return type_; }
    bool spelled() const { return spelled_; }
    bool running() const { return running_; }
    // "read", …, "not recognised": what the mark reads to assistive technology.
    static std::string spokenName(CallType type);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CallType type_;
    bool spelled_;
    bool running_;
};

}  // namespace glim::app
