#pragma once

#include <QColor>
#include <QWidget>

// A side bar label: text on a transparent background with a halo, drawn first in the halo colour
// shifted by one pixel in each diagonal direction and then in its own colour on top. The halo
// lights up while the mouse is over the label. A click emits clicked().
class HaloLabel : public QWidget
{
    Q_OBJECT

public:
    explicit HaloLabel(const QString &text, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QColor haloColor() const;
    bool isHot() const { return m_hot; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_text;
    bool m_hot = false;
};
