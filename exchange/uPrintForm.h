#pragma once
// List printing: print previews of the whole article tree ("Категории
// статей") and of the whole client tree ("Список контрагентов"), every node
// expanded, on A4 pages with the date and "Страница i из n" at the foot.
// The print itself is chosen by the user in the preview.
#include <QDialog>
#include <functional>
#include <memory>

namespace report {
class PreviewDialog;
}
class QPushButton;
class QTextDocument;
class QTreeView;
class TDM;

namespace ui {
class DatasetTreeModel;
}

class TfmPrintForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmPrintForm(TDM &dm, QWidget *parent = nullptr);

    QTreeView *cxDBTreeList1 = nullptr; // articles
    QTreeView *cxDBTreeList2 = nullptr; // clients
    QPushButton *ArticlePrint = nullptr;
    QPushButton *ClientPrint = nullptr;

    void ArticlePrintClick();
    void ClientPrintClick();
    // How the previews are shown: exec() unless the owner, a test, puts
    // another in (empty: exec()).
    std::function<void(report::PreviewDialog &)> previewRunner;

    // The printed documents, as the previews show them.
    std::unique_ptr<QTextDocument> articleDocument() const;
    std::unique_ptr<QTextDocument> clientDocument() const;

    static QString articleTitle() { return QStringLiteral("Категории статей"); }
    static QString clientTitle() { return QStringLiteral("Список контрагентов"); }
};
