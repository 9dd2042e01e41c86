#pragma once
// An open dialog for "*.bin" and "*.rom" data files. Beside the file list a
// panel shows the selected file's length and its description: a text file of
// the same name with one of the FilterMemo extensions ("rom1.txt" for
// "rom1.bin"), DOS texts converted.
#include <QFileDialog>

class QFrame;
class QLabel;
class TGOemMemo;

class TGOpenBinDialog : public QFileDialog {
    Q_OBJECT
public:
    explicit TGOpenBinDialog(QWidget *parent = nullptr);

    // Extensions of description files, each ended by ";" (default "txt;").
    QString FilterMemo = QStringLiteral("txt;");

    // "text|patterns|..." as in "Файлы данных (*.bin,*.rom)|*.bin;*.rom|Все файлы (*.*)|*.*".
    void setFilterText(const QString &filter);
    QString filterText() const { return m_filter; }

    // Runs the dialog; true when a file was chosen (selectedFiles()).
    bool Execute();

    // Shows the description and the length of a file (the dialog calls it on
    // every change of the selection).
    void showFileInfo(const QString &path);

    QFrame *MemoPanel = nullptr;
    QLabel *SizeLabel = nullptr;
    QFrame *RemPanel = nullptr;
    QLabel *NoDescriptionLabel = nullptr;
    TGOemMemo *Memo = nullptr;

private:
    QString m_filter;
};
