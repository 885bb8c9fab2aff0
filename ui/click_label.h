// A static text that reports clicks, for the title label.
#pragma once

#include <QLabel>

#include <functional>

// A QLabel that calls OnClick when the left button is pressed and released
// over it, and otherwise looks and behaves like plain text.
class TClickLabel : public QLabel {
public:
    using QLabel::QLabel;

    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool LeftButtonDown = false;
};
