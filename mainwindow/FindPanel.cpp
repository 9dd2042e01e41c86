/*
 * Turns the text and kind chosen in the panel into a search run through journalrules::RunFind,
 * then asks the owner to refresh the journal. Scope, refresh and closing come from callbacks the
 * owner sets, and an unset one is skipped or, for the scope, replaced by a default one. The text
 * lives both in the edit and in FindText, while a separate copy of the last run's text and kind
 * serves reruns.
 */
#include "FindPanel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindPanel::FindPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dxBarDockControl8"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(new QLabel(QStringLiteral("Поиск по"), this));
    dxBoxFind = new QComboBox(this);
    dxBoxFind->setObjectName(QStringLiteral("dxBoxFind"));
    dxBoxFind->addItems(journalrules::FindKinds());
    layout->addWidget(dxBoxFind);
    layout->addWidget(new QLabel(QStringLiteral("Найти:"), this));
    dxFindText = new QLineEdit(this);
    dxFindText->setObjectName(QStringLiteral("dxFindText"));
    layout->addWidget(dxFindText, 1);
    auto button = [this, layout](const char *name, const QString &caption) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        layout->addWidget(b);
        return b;
    };
    QToolButton *run = button("dxRunFind", QStringLiteral("Найти"));
    QToolButton *clear = button("dxFindTextClear", QStringLiteral("Очистить запрос"));
    QToolButton *close = button("dxCloseFilterPanel", QStringLiteral("Закрыть панель поиска"));
    // Unlike textEdited, textChanged also fires for setText and clear, so FindText follows changes
    // made by code too.
    connect(dxFindText, &QLineEdit::textChanged, this, [this](const QString &text) { FindText = text; });
    // Every change typed into the edit refreshes the journal (the search in
    // force stays the last one run).
    connect(dxFindText, &QLineEdit::textEdited, this, [this] {
        if (applyFilter)
            applyFilter();
    });
    connect(dxFindText, &QLineEdit::returnPressed, this, [this] { dxRunFindClick(); });
    connect(run, &QToolButton::clicked, this, [this] { dxRunFindClick(); });
    connect(clear, &QToolButton::clicked, this, [this] { dxFindTextClearClick(); });
    connect(close, &QToolButton::clicked, this, [this] {
        if (closeRequested)
            closeRequested();
    });
}

int FindPanel::kind() const
{
    // The index follows the order of journalrules::FindKinds(), and is -1 when nothing is
    // selected.
    return dxBoxFind->currentIndex();
}

void FindPanel::setKind(int kind)
{
    dxBoxFind->setCurrentIndex(kind);
}

void FindPanel::dxRunFindClick(bool applyToJournal)
{
    // FindText wins over the edit, so a caller may set it directly before running a search.
    if (dxFindText->text() != FindText)
        dxFindText->setText(FindText);
    const journalrules::FindScope scope = scopeProvider ? scopeProvider() : journalrules::FindScope{};
    journalrules::RunFind(scope, kind(), FindText);
    // "" and " " leave the search inactive, while "a" or two blanks make it active.
    m_active = FindText > QStringLiteral(" ");
    m_activeText = FindText;
    m_activeKind = kind();
    if (applyToJournal && applyFilter) {
        // While this is set, a rerunActiveSearch() called from within applyFilter returns at once,
        // so the same search isn't run twice.
        m_fresh = true;
        applyFilter();
        m_fresh = false;
    }
}

void FindPanel::rerunActiveSearch()
{
    if (!m_active || m_fresh)
        return;
    const journalrules::FindScope scope = scopeProvider ? scopeProvider() : journalrules::FindScope{};
    journalrules::RunFind(scope, m_activeKind, m_activeText);
}

void FindPanel::dxFindTextClearClick()
{
    dxFindText->clear();
    // An already empty edit emits no textChanged, so a FindText set by code would otherwise
    // survive and be put back by the run below.
    FindText.clear();
    dxRunFindClick();
}

void FindPanel::focusEdit()
{
    dxFindText->setFocus();
}
