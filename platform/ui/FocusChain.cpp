#include "FocusChain.h"

#include <QWidget>

namespace ui {

namespace {

// Makes a widget that takes no focus take it by Tab while it lives.
class TabFocusFor {
public:
    explicit TabFocusFor(QWidget *widget) : m_widget(widget), m_policy(widget->focusPolicy())
    {
        if (m_policy == Qt::NoFocus)
            m_widget->setFocusPolicy(Qt::TabFocus);
    }
    ~TabFocusFor()
    {
        if (m_policy == Qt::NoFocus)
            m_widget->setFocusPolicy(m_policy);
    }
    TabFocusFor(const TabFocusFor &) = delete;
    TabFocusFor &operator=(const TabFocusFor &) = delete;

private:
    QWidget *m_widget;
    Qt::FocusPolicy m_policy;
};

} // namespace

void takeFocusChainPlace(QWidget *anchor, QWidget *block)
{
    // setTabOrder moves a widget together with what follows it in the chain
    // up to the last focusable child that its focus proxy leads to, and only
    // between widgets that take focus. A focusable marker made now comes
    // last of the block's children and leads, so the whole block moves; the
    // marker goes again after the move, the rest as it was.
    QWidget *const proxy = block->focusProxy();
    {
        const TabFocusFor anchorFocus(anchor);
        const TabFocusFor blockFocus(block);
        QWidget marker(block);
        marker.setFocusPolicy(Qt::TabFocus);
        block->setFocusProxy(&marker);
        QWidget::setTabOrder(anchor, block);
        block->setFocusProxy(proxy);
    }
}

} // namespace ui
