/*
 * Builds the fixed-size about box in code and answers its clicks. The constructor stacks an upper
 * panel with link and picture, a thin stripe, and a lower panel with name, version and OK. The
 * build methods hand widgets to each other through the members, so LMDPanelFill1 must exist before
 * buildLink runs and LMDFill2 before buildVersionRow. The link reports its click by signal, while
 * clicks on the picture, a plain QLabel, are caught in eventFilter.
 */
#include "uAbout.h"

#include "AppPaths.h"
#include "Languageconst.h"
#include "UrlOpener.h"
#include "g_URLLabel.h"
#include "uAboutRules.h"

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A panel filled with a linear gradient between two colours.
class GradientFill : public QWidget {
public:
    GradientFill(const QColor &from, const QColor &to, Qt::Orientations direction, QWidget *parent)
        : QWidget(parent), m_from(from), m_to(to), m_direction(direction)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // A direction that is not set leaves its axis at 0: Horizontal alone ends at (width, 0)
        // and runs left to right, while both flags end at the bottom right corner and run
        // diagonally.
        const QPointF end(m_direction & Qt::Horizontal ? width() : 0,
                          m_direction & Qt::Vertical ? height() : 0);
        QLinearGradient gradient(QPointF(0, 0), end);
        gradient.setColorAt(0, m_from);
        gradient.setColorAt(1, m_to);
        painter.fillRect(rect(), gradient);
    }

private:
    QColor m_from, m_to;
    Qt::Orientations m_direction;
};

} // namespace

QImage TfmAbout::builtInPicture()
{
    // A ledger with a coin: drawn, so the program carries no picture file.
    QImage image(200, 170, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first. Transparent lets the panel's
    // gradient show around the drawing.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 60, 110), 3));
    p.setBrush(QColor(245, 240, 225));
    p.drawRoundedRect(QRectF(30, 20, 120, 140), 8, 8);
    p.setPen(QPen(QColor(150, 160, 190), 1.5));
    // Eight ruled lines, at y = 50, 64 and so on to 148, inside the sheet that ends at 160.
    for (int y = 50; y < 150; y += 14)
        p.drawLine(QPointF(48, y), QPointF(132, y));
    p.setPen(QPen(QColor(140, 100, 10), 3));
    p.setBrush(QColor(240, 200, 60));
    p.drawEllipse(QPointF(145, 118), 34, 34);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(36);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(140, 100, 10));
    // The text box is the square around the coin: centre (145, 118) less the radius 34 gives (111,
    // 84), and the side is 68. Centring in it puts the sign in the middle of the coin.
    p.drawText(QRectF(111, 84, 68, 68), Qt::AlignCenter, QStringLiteral("₽"));
    return image;
}

QString TfmAbout::GetVersionString()
{
    return aboutrules::versionText(QCoreApplication::applicationVersion());
}

TfmAbout::TfmAbout(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("О программе..."));
    setFixedSize(313, 359);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(buildUpperPanel());
    LMDFill1 = new GradientFill(QColor(255, 255, 160), QColor(230, 170, 0), Qt::Horizontal, this);
    LMDFill1->setFixedHeight(3);
    layout->addWidget(LMDFill1);

    // The stretch gives this panel the height that is left: 359 - 241 - 3 = 115 pixels.
    layout->addWidget(buildLowerPanel(), 1);
}

// The picture and the link.
QWidget *TfmAbout::buildUpperPanel()
{
    LMDPanelFill1 =
        new GradientFill(QColor(214, 226, 247), QColor(92, 122, 186), Qt::Horizontal | Qt::Vertical, this);
    LMDPanelFill1->setFixedHeight(241);
    auto *panelLayout = new QVBoxLayout(LMDPanelFill1);
    panelLayout->setContentsMargins(4, 4, 4, 4);
    buildLink();
    panelLayout->addWidget(GURLLabel, 0, Qt::AlignRight | Qt::AlignTop);

    Image1 = new QLabel(LMDPanelFill1);
    Image1->setAttribute(Qt::WA_TranslucentBackground);
    Image1->setCursor(Qt::PointingHandCursor);
    QImage logo = aboutrules::loadLogo(AppPaths::home());
    // Has to be noted before the fallback below fills the image, after which the two cases look
    // alike.
    m_logoFromFile = !logo.isNull();
    if (logo.isNull())
        logo = builtInPicture();
    Image1->setPixmap(QPixmap::fromImage(logo));
    // The label is as large as the picture, so the hand cursor and the clicks do not reach into
    // the empty panel beside it. The picture is not scaled.
    Image1->setFixedSize(logo.size());
    Image1->installEventFilter(this);
    panelLayout->addWidget(Image1, 0, Qt::AlignHCenter | Qt::AlignTop);
    panelLayout->addStretch(1);
    return LMDPanelFill1;
}

void TfmAbout::buildLink()
{
    GURLLabel = new TGURLLabel(tx::lg_UrlLedgora(), LMDPanelFill1);
    GURLLabel->setToolTip(QStringLiteral("Официальная страничка"));
    GURLLabel->setAttribute(Qt::WA_TranslucentBackground);
    QFont linkFont = GURLLabel->font();
    QPalette grey = GURLLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
    GURLLabel->setPalette(grey);
    GURLLabel->setLabelFont(linkFont);
    QFont hover = linkFont;
    hover.setUnderline(true);
    GURLLabel->setHoverFont(hover);
    // The label prefers the active font to the hover font, so without this the underline would
    // vanish while the button is held.
    GURLLabel->setActiveFont(hover);
    // No Command is set on the label, so its Click only emits OnClick and the address is opened
    // once, by the slot.
    connect(GURLLabel, &TGURLLabel::OnClick, this, &TfmAbout::GURLLabelClick);
    // The label handles only fonts on hover, so the colour is switched here. The palette is read
    // afresh each time and only its text colour changes. With the label as context, the connection
    // ends when the label goes.
    connect(GURLLabel, &TGURLLabel::OnMouseEnter, GURLLabel, [this] {
        QPalette p = GURLLabel->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        GURLLabel->setPalette(p);
    });
    connect(GURLLabel, &TGURLLabel::OnMouseLeave, GURLLabel, [this] {
        QPalette p = GURLLabel->palette();
        p.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
        GURLLabel->setPalette(p);
    });
}

// The name, the version and OK.
QWidget *TfmAbout::buildLowerPanel()
{
    LMDFill2 = new GradientFill(QColor(60, 80, 140), QColor(20, 30, 60), Qt::Vertical, this);
    auto *lower = new QVBoxLayout(LMDFill2);
    lower->setContentsMargins(10, 6, 10, 8);
    LMDLabelFill1 = new QLabel(tx::lg_LedgoraName(), LMDFill2);
    QFont nameFont(QStringLiteral("Arial"));
    nameFont.setPixelSize(25);
    nameFont.setBold(true);
    LMDLabelFill1->setFont(nameFont);
    // The transparent background keeps the panel's gradient visible behind the name.
    LMDLabelFill1->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    auto *shadow = new QGraphicsDropShadowEffect(LMDLabelFill1);
    shadow->setOffset(2, 2);
    shadow->setBlurRadius(2);
    shadow->setColor(QColor(0, 0, 0, 160));
    LMDLabelFill1->setGraphicsEffect(shadow);
    lower->addWidget(LMDLabelFill1, 0, Qt::AlignHCenter);
    lower->addLayout(buildVersionRow());
    return LMDFill2;
}

QHBoxLayout *TfmAbout::buildVersionRow()
{
    // Created without a parent; addLayout() in buildLowerPanel takes ownership of it.
    auto *row = new QHBoxLayout;
    m_versionText = GetVersionString();
    LabelVersion = new QLCDNumber(LMDFill2);
    LabelVersion->setSegmentStyle(QLCDNumber::Flat);
    LabelVersion->setFrameStyle(QFrame::NoFrame);
    // A point takes a digit place of its own here, so characters are counted: "10.2.3.4567" needs
    // 11 places, while shorter versions keep 9. Set before display() so that the whole text fits.
    LabelVersion->setDigitCount(qMax(9, int(m_versionText.size())));
    LabelVersion->display(m_versionText);
    QPalette lcd = LabelVersion->palette();
    lcd.setColor(QPalette::WindowText, QColor(0, 220, 0));
    lcd.setColor(QPalette::Light, QColor(0, 220, 0));
    lcd.setColor(QPalette::Dark, QColor(90, 90, 90));
    LabelVersion->setPalette(lcd);
    LabelVersion->setFixedHeight(26);
    LabelVersion->setToolTip(QStringLiteral("полный номер версии"));
    // The number is drawn as segments, so the text is given separately for screen readers.
    LabelVersion->setAccessibleName(m_versionText);
    row->addWidget(LabelVersion, 1);
    cxButton1 = new QPushButton(QStringLiteral("OK"), LMDFill2);
    // Enter presses the default button and so closes the box.
    cxButton1->setDefault(true);
    connect(cxButton1, &QPushButton::clicked, this, &TfmAbout::cxButton1Click);
    row->addWidget(cxButton1);
    return row;
}

void TfmAbout::GURLLabelClick()
{
    UrlOpener::open(tx::lg_UrlLedgora());
}

void TfmAbout::Image1Click()
{
    UrlOpener::open(aboutrules::supportMailUrl());
}

void TfmAbout::cxButton1Click()
{
    accept();
}

bool TfmAbout::eventFilter(QObject *watched, QEvent *event)
{
    // Only the release of the left button counts as a click. It is used up here by returning true;
    // other events go on to the base class.
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Image1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
