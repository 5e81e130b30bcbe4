#pragma once

#include <QAbstractButton>
#include <QColor>

// A side bar label: text on a transparent background with a halo, drawn first in the halo colour
// shifted by one pixel in each diagonal direction and then in its own colour (the palette's Link)
// on top. The halo lights up while the mouse is over the label. It is a button: a click, Space,
// Enter (KeyboardHabits) or its shortcut emits clicked(); it takes the focus and shows it with a
// dotted frame. A checkable label stands for a page, checked while its page is shown: a screen
// reader meets it as a page tab, selected then; any other as a push button. Both carry the caption
// as their name and a press action.
class HaloLabel : public QAbstractButton
{
    Q_OBJECT

public:
    explicit HaloLabel(const QString &text, QWidget *parent = nullptr);

    QColor haloColor() const;
    bool isHot() const { return m_hot; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hot = false;
};
