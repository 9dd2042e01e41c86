/*
 * Builds a pale yellow strip with a selectable message, a show button and a close button. It
 * starts hidden; showText fills it and brings it up, and either button hides it again, the show
 * button also running the onShow callback.
 */
#include "SavedOperationNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

SavedOperationNotice::SavedOperationNotice(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("SavedOperationNotice"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    QPalette look = palette();
    // Background and text colours are set as a pair, so the message stays readable when the
    // desktop theme has light text.
    look.setColor(QPalette::Window, QColor(255, 255, 200));
    look.setColor(QPalette::WindowText, Qt::black);
    setPalette(look);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 2, 2);
    m_text = new QLabel(this);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ShowButton = new QPushButton(QStringLiteral("Показать"), this);
    ShowButton->setObjectName(QStringLiteral("ShowSavedOperation"));
    ShowButton->setToolTip(QStringLiteral("Показать сохраненную операцию в журнале"));
    CloseButton = new QToolButton(this);
    CloseButton->setText(QStringLiteral("✕"));
    CloseButton->setAutoRaise(true);
    CloseButton->setToolTip(QStringLiteral("Закрыть"));
    row->addWidget(m_text, 1);
    row->addWidget(ShowButton);
    row->addWidget(CloseButton);
    // The strip hides before the callback runs, so a callback that calls showText leaves the new
    // message visible. An unset onShow is skipped, as calling an empty std::function throws.
    connect(ShowButton, &QPushButton::clicked, this, [this] {
        hide();
        if (onShow)
            onShow();
    });
    connect(CloseButton, &QToolButton::clicked, this, &QWidget::hide);
    // The explicit hide keeps the strip from appearing along with its parent window.
    setVisible(false);
}

void SavedOperationNotice::showText(const QString &text)
{
    m_text->setText(text);
    show();
}

QString SavedOperationNotice::text() const
{
    return m_text->text();
}
