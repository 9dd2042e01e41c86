#pragma once
// A label drawn from a bitmap font: Font is a sheet of equal cells, FontEqu
// lists, row by row, the characters of the sheet's cells. The caption may
// blink and may run from right to left when it is wider than the label.
#include <QImage>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class TGLabel : public QWidget {
    Q_OBJECT
public:
    explicit TGLabel(QWidget *parent = nullptr);

    const QImage &Font() const { return m_sheet; }
    void setSheet(const QImage &sheet);
    const QStringList &FontEqu() const { return m_fontEqu; }
    void setFontEqu(const QStringList &lines);
    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    QColor Color() const { return m_color; }
    void setColor(const QColor &color);
    Qt::Alignment Alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment); // Qt::AlignLeft, AlignRight or AlignHCenter
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool on);
    bool AutoSize() const { return m_autoSize; }
    void setAutoSize(bool on);

    bool Blink() const { return m_blink; }
    void setBlink(bool on);
    int BlinkInterval() const { return m_blinkTimer.interval(); }
    void setBlinkInterval(int ms) { m_blinkTimer.setInterval(ms); }
    bool Scroll() const { return m_scroll; }
    void setScroll(bool on);
    int ScrollInterval() const { return m_scrollTimer.interval(); }
    void setScrollInterval(int ms) { m_scrollTimer.setInterval(ms); }
    int ScrollBy() const { return m_scrollBy; }
    void setScrollBy(int pixels) { m_scrollBy = pixels; }

    int letterWidth() const { return m_letterWidth; }
    int letterHeight() const { return m_letterHeight; }
    const QImage &internalBitmap() const { return m_bitmap; }
    int scrollOffset() const { return m_scrollOffset; }
    bool captionHidden() const { return m_blinkPhase; }
    // The sheet's transparent colour: its lower-left pixel.
    QColor transparentColor() const;

    // The caption's lines, cut at CR, LF, CR LF and LF CR.
    static QStringList captionLines(const QString &caption);

    void ScrollStep();
    void BlinkStep();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void CalcLetterMetrics();
    void DrawInternalBitmap();
    void DrawOneLine(QImage &target, const QString &line, int y);
    void AdjustBounds();

    QImage m_sheet;
    QImage m_bitmap;
    QStringList m_fontEqu;
    QString m_caption;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_transparent = false;
    bool m_autoSize = true;
    bool m_blink = false;
    bool m_scroll = false;
    int m_scrollBy = 1;
    int m_scrollOffset = 0;
    bool m_blinkPhase = false;
    int m_letterWidth = 0;
    int m_letterHeight = 0;
    QTimer m_blinkTimer;
    QTimer m_scrollTimer;
};
