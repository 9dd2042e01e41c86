#pragma once
// A tree's header drawn as one band across all its columns with a caption
// ("Структура номенклатора"): the columns below keep their own widths, which
// the band neither shows nor lets the user drag.
#include <QHeaderView>

namespace ui {

class BandHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit BandHeader(const QString &caption, QWidget *parent = nullptr);
    QString caption() const { return m_caption; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_caption;
};

} // namespace ui
