#pragma once
// The Excel import window. Its command only lets the user choose an ".xls"
// file; the folder last used is kept in "Ledgora.ini".
#include <QDialog>
#include <functional>

class QPushButton;

class TfmImportFromXLS : public QDialog {
    Q_OBJECT
public:
    explicit TfmImportFromXLS(QWidget *owner = nullptr);

    // Asks for a file with the open dialog; answers the chosen file when it
    // exists, an empty text otherwise. Nothing else happens.
    QString btOpenClick();
    // Loading is not offered: the run button has no action.
    void btRunClick() {}

    // The folder the open dialog starts in (kept in "Ledgora.ini").
    QString initialDir() const { return m_initialDir; }
    static QString fileFilter() { return QStringLiteral("Файлы импорта (*.xls)"); }

    // Who asks for the file: by default a file dialog. Tests install a chooser.
    // Arguments: parent, initial folder, filter; result: the chosen path or empty.
    using FileChooser = std::function<QString(QWidget *, const QString &, const QString &)>;
    static FileChooser setFileChooser(FileChooser chooser);

    QPushButton *btRun;
    QPushButton *btOpen;

private:
    QString m_initialDir;
};
