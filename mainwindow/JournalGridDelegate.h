#pragma once
// How the journal grid paints its rows: the cell delegate (article, type,
// plan and date colours; pictures in the mark columns; the tooltip naming a
// mark) and the tree that writes a row's comment under its cells while the
// preview is on. Both read the preview switch through a reference to the
// grid's own flag, so turning it on needs no call here.
#include "GridTreeView.h"

#include <QStyledItemDelegate>

class TDM;
namespace db {
class Dataset;
}
namespace ui {
class DatasetModel;
class GroupingProxyModel;
} // namespace ui

namespace journalgrid {
// The value of a field in a journal row; an invalid variant when the field
// is missing.
QVariant cellValue(db::Dataset &set, int row, const QString &field);
// The height of one text line of a row (the preview doubles it).
int lineHeight(const QFontMetrics &metrics);
} // namespace journalgrid

class JournalDelegate : public QStyledItemDelegate {
public:
    JournalDelegate(TDM &dm, ui::DatasetModel *model, ui::GroupingProxyModel *proxy, const bool &preview,
                    QObject *parent);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The mark columns name what their pictures mean.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    // The comment of the journal row behind the index, on one line; empty on
    // a group or receipt line.
    QString previewText(const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    TDM &m_dm;
    ui::DatasetModel *m_model;
    ui::GroupingProxyModel *m_proxy;
    const bool &m_preview;
};

// The tree that writes the comment preview across the row, under its cells.
class JournalTreeView : public ui::GridTreeView {
public:
    JournalTreeView(const bool &preview, QWidget *parent) : ui::GridTreeView(parent), m_preview(preview) {}
    JournalDelegate *delegate = nullptr;

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;

private:
    const bool &m_preview;
};
