#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A picture of the frame that reacts to a click: a push button for the keyboard and for a screen
// reader, named by its accessible name. It shows the focus, when it takes it, with a dotted frame.
class PictureButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PictureButton(const QPixmap &pixmap, QWidget *parent = nullptr);

    const QPixmap &pixmap() const { return m_pixmap; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_pixmap;
};
