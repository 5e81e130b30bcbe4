/*
 * Paints the caption over four shifted copies that form its halo, and gives the label a screen
 * reader interface of its own. The mouse entering or leaving flips m_hot and asks for a repaint,
 * and haloColor() picks the colour from it when the paint comes. The first label made installs the
 * factory through which Qt obtains SideBarItemAccessible, which keeps no copy of the label's
 * caption, shortcut or checked state but reads them when asked.
 */
#include "platform/gui/HaloLabel.h"

#include "platform/gui/Look.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by the halo and the caption, which must wrap at the same places to stay aligned.
constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// A side bar label as a screen reader meets it: a page tab, selected while its page is shown, when
// it stands for a page (it is checkable), else a push button; pressed, it does what a click does.
// Asked each time, since the interface is made once, maybe before the label is made checkable.
class SideBarItemAccessible : public QAccessibleWidget
{
public:
    explicit SideBarItemAccessible(HaloLabel *label)
        : QAccessibleWidget(label, QAccessible::Button)
    { }

    HaloLabel *label() const { return static_cast<HaloLabel *>(widget()); }

    QAccessible::Role role() const override
    {
        return label()->isCheckable() ? QAccessible::PageTab : QAccessible::Button;
    }

    QString text(QAccessible::Text kind) const override
    {
        // An accessible name set on the label wins over its caption.
        if (kind == QAccessible::Name && label()->accessibleName().isEmpty())
            return label()->text();
        if (kind == QAccessible::Accelerator)
            return label()->shortcut().toString(QKeySequence::NativeText);
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (label()->isCheckable()) {
            state.selectable = true;
            state.selected = label()->isChecked();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList { pressAction() } + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == pressAction() && label()->isEnabled())
            label()->click();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == pressAction() && !label()->shortcut().isEmpty())
            return { label()->shortcut().toString(QKeySequence::NativeText) };
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

QAccessibleInterface *sideBarItemFactory(const QString &className, QObject *object)
{
    auto *label = qobject_cast<HaloLabel *>(object);
    // Qt asks by class name, going up through the base classes, so a class derived from HaloLabel
    // is served too; null leaves the object to other factories.
    if (className == u"HaloLabel"_s && label)
        return new SideBarItemAccessible(label);
    return nullptr;
}

} // namespace

HaloLabel::HaloLabel(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    // A static local is initialised once, so later labels do not install the factory again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(sideBarItemFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setText(text);
    QFont labelFont(u"Arial"_s);
    labelFont.setPixelSize(19);
    setFont(labelFont);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
}

QColor HaloLabel::haloColor() const
{
    return m_hot ? Look::hotHaloColour : Look::haloColour;
}

void HaloLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    // One pixel is kept free on each side, so that the shifted copies have room within the label.
    const QRect area = rect().adjusted(1, 1, -1, -1);
    painter.setPen(haloColor());
    for (const QPoint shift : { QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1), QPoint(1, 1) })
        painter.drawText(area.translated(shift), textFlags, text());
    painter.setPen(palette().color(QPalette::Link));
    QRect drawn;
    // Also gives back the rectangle the wrapped text takes, which the focus frame needs.
    painter.drawText(area, textFlags, text(), &drawn);
    if (hasFocus()) {
        // Around the caption, not the whole label, whose lower part may stay empty.
        QPen dotted(palette().color(QPalette::Link), 1, Qt::DotLine);
        painter.setPen(dotted);
        // The frame is kept one pixel short of the label's width and height, or its right and
        // bottom lines could fall outside and not be seen.
        painter.drawRect(drawn.adjusted(-1, 0, 1, 1).intersected(rect().adjusted(0, 0, -1, -1)));
    }
}

void HaloLabel::enterEvent(QEnterEvent *event)
{
    m_hot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HaloLabel::leaveEvent(QEvent *event)
{
    m_hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}
