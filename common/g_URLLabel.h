#pragma once
// A hyperlink label: a hand cursor, one font while the mouse is over it
// (HoverFont) and another while the left button is held on it (ActiveFont).
// A click emits OnClick and then, when Command is set, opens Command as a web
// or mail address (see UrlOpener). With AutoSize on, the label takes the size
// of its text in the font of the moment.
#include <QFont>
#include <QLabel>

class TGURLLabel : public QLabel {
    Q_OBJECT
public:
    explicit TGURLLabel(QWidget *parent = nullptr);
    explicit TGURLLabel(const QString &caption, QWidget *parent = nullptr);

    QString Command() const { return m_command; }
    void setCommand(const QString &command) { m_command = command; }

    // The font when neither hovered nor pressed (the label's own Font).
    QFont Font() const { return m_font; }
    void setLabelFont(const QFont &font);
    QFont HoverFont() const { return m_hoverFont; }
    void setHoverFont(const QFont &font);
    QFont ActiveFont() const { return m_activeFont; }
    void setActiveFont(const QFont &font);

    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    bool isHovered() const { return m_hover; }
    bool isPressed() const { return m_pressed; }

    // Runs the click: OnClick, then the Command.
    void Click();

Q_SIGNALS:
    void OnClick();
    void OnMouseEnter();
    void OnMouseLeave();

protected:
    // Applies the font of the current state and, with AutoSize, resizes.
    virtual void AdjustFont();

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void init();

    QString m_command;
    QFont m_font;
    QFont m_hoverFont;
    QFont m_activeFont;
    bool m_hover = false;
    bool m_pressed = false;
    bool m_autoSize = true;
    bool m_applyingFont = false;
};
