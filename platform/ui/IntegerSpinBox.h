#pragma once
// A box for whole numbers (days, counts, sort numbers, a port) that says why
// it refuses a key, as the money boxes do: a number past its range, a minus
// where none is taken, a comma or a letter turn the box red with the reason
// shown at once, where a plain spin box dropped the key without a word ("400"
// typed into a box of at most 365 days stayed 40). A number below the
// box's least is refused when editing ends (the box keeps its value). Blanks
// between digits are skipped; an emptied box stands for nought. Values show in the program's
// Russian form whatever the machine's locale.
#include "DecimalSpinBox.h"

#include <QSpinBox>

namespace ui {

class IntegerSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit IntegerSpinBox(QWidget *parent = nullptr);

    // The last key was refused: the box is red and says why, until the next
    // accepted key or value; the keys typed after it are refused too, so
    // "12,5" stops at 12 and never becomes 125.
    bool isRefused() const;

    QValidator::State validate(QString &input, int &pos) const override;
    int valueFromText(const QString &text) const override;
    QString textFromValue(int value) const override;
    void fixup(QString &input) const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString body(const QString &text) const;

    mutable bool m_refusedAtCommit = false;                    // fixup() refused the text of this key
    mutable NumberRefusal m_reason = NumberRefusal::NotNumber; // of the last text validate() refused
    InputRefusal *m_refusal = nullptr;
};

} // namespace ui
