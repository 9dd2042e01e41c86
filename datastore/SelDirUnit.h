#pragma once
// The data-folder chooser of the start-up: a folder edit with a browse button.
// The caller tests the folder the user typed or picked.
#include <QDialog>

class QLineEdit;

class TfmSelDir : public QDialog {
    Q_OBJECT
public:
    explicit TfmSelDir(QWidget *parent = nullptr);
    QLineEdit *Directory() const { return m_directory; }

private:
    QLineEdit *m_directory = nullptr;
};
