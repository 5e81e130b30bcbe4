#pragma once

#include <QCheckBox>

// A check box whose caption wraps to the width of the control, as a long caption needs in a
// narrow place.
class WrappedCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit WrappedCheckBox(const QString &text, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override;
};
