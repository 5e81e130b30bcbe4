#pragma once

#include <QPalette>
#include <QWidget>

// A rectangle of the window's design, in a colour of the window's palette: filled, or a one-pixel
// outline (the frame around a list).
class RectShape : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { Filled, Outline };

    RectShape(Kind kind, QPalette::ColorRole colour, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QPalette::ColorRole colourRole() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    QPalette::ColorRole m_colour;
};
