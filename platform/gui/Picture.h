#pragma once

#include <QPixmap>
#include <QWidget>

// A picture of the frame: drawn at its place, optionally repeated to fill the control (a strip).
// A picture that reacts to a click is a PictureButton.
class Picture : public QWidget
{
    Q_OBJECT

public:
    explicit Picture(const QPixmap &pixmap, bool tiled = false, QWidget *parent = nullptr);

    const QPixmap &pixmap() const { return m_pixmap; }
    bool isTiled() const { return m_tiled; }

    // The picture of the program's resources (an SVG drawn at the given size); an empty picture
    // when there is none.
    static QPixmap fromResource(const QString &name, QSize size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_pixmap;
    bool m_tiled;
};
