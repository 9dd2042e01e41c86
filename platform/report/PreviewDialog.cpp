/*
 * Lays a document out for the dialog's printer, shows its pages in a scrolling column and prints
 * them. PreviewPages works out where a page lies from its index and the current page height, and
 * asks the dialog's pageImage through a callback for the images it needs. Scrolling reports the
 * page back to the page box, whose own changes scroll the view; signals are blocked while the box
 * follows, so the two do not chase each other. Once the printer's settings may have changed,
 * relayout must run before pages are shown again.
 */
#include "PreviewDialog.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <list>

namespace report {

// The pages one under another in a scroll area whose range is worked out
// from the page count, so a book of thousands of pages costs only the few
// painted pages kept.
class PreviewPages : public QAbstractScrollArea {
public:
    using Render = std::function<QImage(int index, int width)>;

    PreviewPages(Render render, QWidget *parent) : QAbstractScrollArea(parent), m_render(std::move(render))
    {
        // Home, End and the scrolling keys arrive here only while the widget has the focus, which
        // this policy gives it by click or Tab.
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setBackgroundRole(QPalette::Dark);
        viewport()->setAutoFillBackground(true);
    }

    void setPages(int count, const QSizeF &paperMm)
    {
        m_count = count;
        m_paper = paperMm;
        refresh();
    }
    void setZoom(PreviewDialog::ZoomMode zoom)
    {
        // Read before the zoom changes: the scroll value counts pixels at the old page height and
        // would name another page at the new one.
        const int page = currentPage();
        m_zoom = zoom;
        refresh();
        scrollToPage(page);
    }
    int currentPage() const
    {
        const QScrollBar *bar = verticalScrollBar();
        // At the very bottom the last page counts as current, even when it is too short to reach
        // the top of the view.
        if (bar->maximum() > 0 && bar->value() >= bar->maximum())
            return m_count - 1;
        // A page becomes current a quarter of its height early. With a pitch of 1134 the second
        // page (index 1) takes over at value 851, as 851 + 283 = 1134.
        return std::clamp((bar->value() + pitch() / 4) / pitch(), 0, m_count - 1);
    }
    void scrollToPage(int index)
    {
        // This value leaves the page Gap pixels below the view's top. The scroll bar limits it to
        // its range, so the last pages may stop lower.
        verticalScrollBar()->setValue(std::clamp(index, 0, m_count - 1) * pitch());
    }

    std::function<void(int page)> currentChanged;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override
    {
        const int page = currentPage();
        refresh();
        scrollToPage(page);
    }
    void scrollContentsBy(int, int) override
    {
        // Repaints the whole view instead of shifting its pixels, as paintEvent places the pages
        // from the scroll values alone.
        viewport()->update();
        if (currentChanged)
            currentChanged(currentPage());
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)
            scrollToPage(event->key() == Qt::Key_Home ? 0 : m_count - 1);
        else
            QAbstractScrollArea::keyPressEvent(event);
    }

private:
    // Pixels above the first page, between pages and at the sides.
    static constexpr int Gap = 12;

    QSize pageSize() const
    {
        const double aspect = m_paper.height() / std::max(1.0, m_paper.width());
        const QSize area = viewport()->size() - QSize(2 * Gap, 2 * Gap);
        double width = area.width();
        // Takes the tighter of the two limits: a 1000 x 700 view leaves 976 x 676, and A4 (aspect
        // 1.414) comes out 477 wide, bound by the height.
        if (m_zoom == PreviewDialog::FitPage)
            width = std::min<double>(area.width(), area.height() / aspect);
        else if (m_zoom == PreviewDialog::ActualSize)
            width = m_paper.width() / 25.4 * logicalDpiX();
        // A view narrower than the two gaps would give a negative width; the floor keeps the page
        // drawable.
        width = std::max(50.0, width);
        return QSize(int(width), int(width * aspect));
    }
    // The distance from one page's top to the next. It is a divisor in currentPage and paintEvent,
    // so it must not be 0.
    int pitch() const { return std::max(1, pageSize().height() + Gap); }
    void refresh()
    {
        // The kept images may be of another layout or width, so they go whenever the pages or the
        // view's size change.
        m_cache.clear();
        const QSize page = pageSize();
        const QSize area = viewport()->size();
        // Three pages at a pitch of 1134 in a view 700 high give 12 + 3402 - 700 = 2714 as the
        // last position.
        verticalScrollBar()->setRange(0, std::max(0, Gap + m_count * pitch() - area.height()));
        verticalScrollBar()->setPageStep(pitch());
        verticalScrollBar()->setSingleStep(std::max(1, pitch() / 20));
        horizontalScrollBar()->setRange(0, std::max(0, page.width() + 2 * Gap - area.width()));
        horizontalScrollBar()->setPageStep(area.width());
        viewport()->update();
    }
    QImage image(int index, int width)
    {
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
            if (it->first == index && it->second.width() == width) {
                // Moves the entry to the front without copying it, so the entry at the back is the
                // one unused longest and is dropped first.
                m_cache.splice(m_cache.begin(), m_cache, it);
                return m_cache.front().second;
            }
        }
        m_cache.emplace_front(index, m_render(index, width));
        if (m_cache.size() > 8)
            m_cache.pop_back();
        return m_cache.front().second;
    }

    Render m_render;
    // Starts at 1, as clamping to m_count - 1 needs at least one page.
    int m_count = 1;
    QSizeF m_paper{210, 297};
    PreviewDialog::ZoomMode m_zoom = PreviewDialog::FitWidth;
    std::list<std::pair<int, QImage>> m_cache; // the most recently shown first
};

void PreviewPages::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QSize page = pageSize();
    const int top = verticalScrollBar()->value();
    const int left = std::max(Gap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
    // Starts at the page that crosses the view's top: at scroll value 1200 and pitch 1134 that is
    // index 1, drawn at y = -54. The loop ends at the first page below the view.
    for (int index = std::max(0, (top - Gap) / pitch()); index < m_count; ++index) {
        const int y = Gap + index * pitch() - top;
        if (y >= viewport()->height())
            break;
        painter.drawImage(QPoint(left, y), image(index, page.width()));
        painter.setPen(Qt::black);
        // Widened by a pixel to the left and top, the frame runs around the page and not over it.
        painter.drawRect(QRect(QPoint(left, y), page).adjusted(-1, -1, 0, 0));
    }
}

PreviewDialog::PreviewDialog(const DocumentPrinter &document, QWidget *parent)
    : QDialog(parent), m_document(document)
{
    setWindowTitle(document.previewCaption());
    m_document.setUp(m_printer);
    auto *bar = new QHBoxLayout;
    auto *print = new QToolButton(this);
    print->setText(QStringLiteral("Печать"));
    bar->addWidget(print);
    const QString zoomTexts[3] = {QStringLiteral("По ширине"), QStringLiteral("Страница целиком"),
                                  QStringLiteral("100 %")};
    // The button's index is cast to ZoomMode, so the captions must stay in the order of the enum.
    for (int i = 0; i < 3; ++i) {
        m_zoomButtons[i] = new QToolButton(this);
        m_zoomButtons[i]->setText(zoomTexts[i]);
        m_zoomButtons[i]->setCheckable(true);
        bar->addWidget(m_zoomButtons[i]);
        connect(m_zoomButtons[i], &QToolButton::clicked, this, [this, i] { setZoomMode(ZoomMode(i)); });
    }
    bar->addStretch();
    bar->addWidget(new QLabel(QStringLiteral("Страница"), this));
    m_pageBox = new QSpinBox(this);
    bar->addWidget(m_pageBox);
    m_pageText = new QLabel(this);
    bar->addWidget(m_pageText);
    m_pages = new PreviewPages([this](int index, int width) { return pageImage(index, width); }, this);
    m_pages->currentChanged = [this](int index) { showCurrentPage(index); };
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_pages, 1);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) { m_pages->scrollToPage(page - 1); });
    connect(print, &QToolButton::clicked, this, [this] {
        QPrintDialog dialog(&m_printer, this);
        dialog.setMinMax(1, m_count);
        if (dialog.exec() == QDialog::Accepted)
            printPages();
    });
    const QRect screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    resize(std::min(1000, screen.width() * 9 / 10), std::min(760, screen.height() * 9 / 10));
    relayout();
    setZoomMode(FitWidth);
}

PreviewDialog::~PreviewDialog() = default;

void PreviewDialog::relayout()
{
    m_count = m_document.layout(m_printer);
    {
        // Setting the range can change the box's value, which would scroll the view.
        const QSignalBlocker blocker(m_pageBox);
        m_pageBox->setRange(1, m_count);
    }
    m_pages->setPages(m_count, m_printer.pageLayout().fullRect(QPageLayout::Millimeter).size());
    // Called even when nothing scrolled, since the page total in the text may have changed.
    showCurrentPage(m_pages->currentPage());
}

void PreviewDialog::showCurrentPage(int index)
{
    {
        // Without the blocker the box would send the view to the top of the page in the middle of
        // a scroll.
        const QSignalBlocker blocker(m_pageBox);
        m_pageBox->setValue(index + 1);
    }
    m_pageText->setText(DocumentPrinter::pageText(index + 1, m_count));
}

int PreviewDialog::currentPage() const
{
    return m_pages->currentPage();
}

void PreviewDialog::setCurrentPage(int index)
{
    m_pages->scrollToPage(index);
    // Shows the page actually reached, which may differ from the index near the end of the
    // document.
    showCurrentPage(m_pages->currentPage());
}

void PreviewDialog::setZoomMode(ZoomMode mode)
{
    m_zoom = mode;
    // Sets all three, because clicking the checked button again has just unchecked it.
    for (int i = 0; i < 3; ++i)
        m_zoomButtons[i]->setChecked(i == int(mode));
    m_pages->setZoom(mode);
}

QImage PreviewDialog::pageImage(int index, int width) const
{
    ++m_painted;
    QPrinter &printer = const_cast<QPrinter &>(m_printer);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    // Image pixels per printer dot: paper 4960 dots wide shown 992 pixels wide gives 0.2.
    const double scale = width / std::max(1.0, paper.width());
    QImage image(width, int(paper.height() * scale), QImage::Format_RGB32);
    // The image's resolution is the printer's, so fonts come out at the
    // sizes they were laid out in and the painter only scales them down.
    const int dotsPerMeter = qRound(printer.logicalDpiX() / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    // Comes after the scaling, so the offset of the printable area is given in printer dots.
    painter.translate(page.topLeft() - paper.topLeft());
    m_document.paintPage(painter, printer, index);
    return image;
}

void PreviewDialog::printPages()
{
    m_document.print(m_printer);
    relayout();
}

} // namespace report
