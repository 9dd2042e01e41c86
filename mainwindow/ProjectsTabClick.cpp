// The projects tab's click rule: the balance of the clicked project or
// folder in the tab's currency, the card's colours by the repayment date,
// and the deals of the clicked subtree.
#include "ProjectsTab.h"

#include "AppPaths.h"
#include "BalanceRule.h"
#include "BandHeader.h"
#include "CommandBoundary.h"
#include "DataModule.h"
#include "DataSource.h"
#include "DatasetModel.h"
#include "DatasetTreeModel.h"
#include "DateBox.h"
#include "DecimalSpinBox.h"
#include "FieldBinder.h"
#include "FormatFloat.h"
#include "GridFooter.h"
#include "GridLayoutFile.h"
#include "GroupingProxyModel.h"
#include "IconRegistry.h"
#include "JournalColumnProvider.h"
#include "Languageconst.h"
#include "MainFilterRules.h"
#include "Messages.h"
#include "PanelActions.h"
#include "Refusal.h"
#include "Servis.h"
#include "TreeDragView.h"
#include "TreeMoveRules.h"
#include "ViewContext.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <cmath>

using namespace projectstab;

// Sets the colours of one editor. The style sheet is replaced as a whole, so nothing of the former
// tone remains.
void ProjectsTab::setTone(QWidget *edit, Tone tone)
{
    QString sheet;
    switch (tone) {
    case Tone::Window:
        // The empty sheet takes the earlier colours away and gives the editor its normal look
        // back.
        break;
    case Tone::LightRed:
        sheet = QStringLiteral("background: #FFAFAC; color: black;");
        break;
    case Tone::LightYellow:
        sheet = QStringLiteral("background: #F5F888; color: maroon;");
        break;
    case Tone::Caption:
        sheet = QStringLiteral("background: palette(highlight); color: white;");
        break;
    case Tone::Highlight:
        sheet = QStringLiteral("background: #3399FF; color: white;");
        break;
    case Tone::Warning:
        sheet = QStringLiteral("background: yellow; color: red;");
        break;
    case Tone::Alarm:
        sheet = QStringLiteral("background: red; color: yellow;");
        break;
    }
    edit->setStyleSheet(sheet);
    // The tone is also kept as a number, so it can be read back without parsing the style sheet.
    edit->setProperty("tone", int(tone));
}

void ProjectsTab::TreeClick()
{
    // Runs from signals: a failure is shown, never thrown into Qt.
    RunCommand([this] { clickRule(); }, EngineText);
}

// Does the work of a click in a fixed order: currency and rate, then the balance, then the deals,
// the memo and last the signal. The early returns leave the deals filter and the memo as they were
// and send no signal.
void ProjectsTab::clickRule()
{
    db::Table *projects = m_dm.tblDolg.get();
    if (!m_dm.isConnected() || !projects || !projects->isActive() ||
        projects->state() == db::DatasetState::Insert)
        return;
    const ProjectNode node = focusedNode();
    if (!node.present)
        return;
    // The node has no project behind it, so the panel goes back to its placeholder and the click
    // ends here.
    if (node.id <= 0) {
        LabelTypeOst->setText(QStringLiteral("......"));
        cxTextEdit1->clear();
        cxTextEdit2->clear();
        return;
    }
    TSaveCursor busy;
    const int id = node.id;
    const bool folder = IsProjectFolder(id);
    DBTreeTag = id;
    cxPageControl2->setProperty("Tag", id);
    // showFolder and showProject divide by this rate, so tabRate must not return zero.
    const double rate = tabRate();
    m_dm.ProjectCurrencyRate = rate;
    // The box row is translated into a currency ID through CurrencyIds. When the list has no entry
    // for that row, as with -1 for no selection, the ID falls back to 1.
    m_dm.ProjectCurrencyID = CurrencyIds.value(ComboBoxValuta3->currentIndex(), 1);
    if (folder)
        showFolder(id, rate);
    else
        showProject(rate);
    applyDealsFilter(id);
    DataSetDelete1->setEnabled(id >= 1);
    // Comes after showProject, which may have posted or cancelled the row, so the memo shows the
    // row as it stands after that.
    showMemo();
    // Sent last on purpose: the card answers it by filling its lists and refreshing the bound
    // editors, and these should read the row after a possible save of the balance.
    Q_EMIT clicked(id, folder);
}

// Shows a folder. It has no dates, interest or plan of its own on the card, so those parts are
// hidden or cleared and what remains is the sum over the subtree.
void ProjectsTab::showFolder(int id, double rate)
{
    setTone(cxTextEdit1, Tone::Caption);
    setTone(cxTextEdit2, Tone::Highlight);
    setTone(cxDBDateEdit2, Tone::Window);
    setTone(cxDBDateEdit3, Tone::Window);
    db::Table &projects = *m_dm.tblDolg;
    cxPageControl2->setTabText(0, QStringLiteral(" ") + tx::lg_Folder() + QStringLiteral(" [") +
                                      projects.fieldByName(QStringLiteral("Dolg_Text_Thema")).asString() +
                                      QStringLiteral("] "));
    // The forms are hidden and not their tabs. Tab numbers must stay the same, since
    // cxPageControl2Change uses them as slot numbers.
    PanelEditPr->setVisible(false);
    Panel9->setVisible(false);
    for (QAction *action : std::as_const(projectOnlyCommands))
        action->setVisible(false);
    LabelTypeOst->setText(QStringLiteral("......"));
    cxTextEdit1->clear();
    cxTextEdit2->clear();
    // In the mask, # is the place of the number and the text in quotes is printed as it is; with
    // the code USD the mask ends in # 'USD'. The footer's formatter reads this member when it
    // formats, so the new mask takes effect once the summaries are set again below.
    m_footerMask = tx::lg_Profit() + QStringLiteral("# '") + tabCurrencyCode() + QStringLiteral("'");
    // The subtree's sum: actual operations outside the interest articles.
    const QString subtree = mainrules::SubtreeCondition(m_dm.database(), mainrules::TreeKind::Project,
                                                        QStringLiteral("N.SysTag1"), id);
    db::Statement sums(m_dm.database(), datastore::projectSumsSql(datastore::ProjectPart::Balance, subtree));
    // The second total is taken from the first and the result is converted to the tab's currency:
    // 1500 and 500 at a rate of 2 give 500. A query without a row counts as zero.
    const double sum = sums.step() ? RoundDigits((sums.real(0) - sums.real(1)) / rate, 2) : 0.0;
    // The amount is shown without its sign; the sign reaches the user through the wording that
    // BalanceTypeText picks from the signed sum.
    cxTextEdit1->setText(formatFloat(std::abs(sum), tx::lg_mask_currency()));
    LabelTypeOst->setText(
        BalanceTypeText(true, projects.fieldByName(QStringLiteral("Dolg_Type")).asInt(), sum));
    InterestDue = 0;
    StaticTextRazPercent->clear();
    m_proxy->setFooterSummaries(m_proxy->footerSummaries()); // the mask changed
}

// Works on the current row of the projects table, so the table must already stand on the clicked
// project. It undoes what showFolder hid, since the click before may have been on a folder.
void ProjectsTab::showProject(double rate)
{
    db::Table &projects = *m_dm.tblDolg;
    const int id = projects.fieldByName(KeyField).asInt();
    cxPageControl2->setTabText(0, QStringLiteral(" ") + tx::lg_InfoProject() + QStringLiteral(" [") +
                                      projects.fieldByName(QStringLiteral("Dolg_Text_Thema")).asString() +
                                      QStringLiteral("] "));
    PanelEditPr->setVisible(true);
    Panel9->setVisible(true);
    for (QAction *action : std::as_const(projectOnlyCommands))
        action->setVisible(true);
    // The stored balance, in units where the rate is 1. It is kept unrounded because the save at
    // the end compares the fresh balance with it.
    const double sumValue = projects.fieldByName(QStringLiteral("SUM_Value")).asDouble();
    LabelTypeOst->setText(
        BalanceTypeText(false, projects.fieldByName(QStringLiteral("Dolg_Type")).asInt(), sumValue));
    m_footerMask = QStringLiteral("'>> '# '") + tabCurrencyCode() + QStringLiteral("'");
    m_proxy->setFooterSummaries(m_proxy->footerSummaries());
    // Conversion comes before rounding: a stored 3000 at a rate of 30 is shown as 100, and a
    // stored -3000 as well, with the label above telling the direction.
    cxTextEdit1->setText(formatFloat(std::abs(RoundDigits(sumValue / rate, 2)), tx::lg_mask_currency()));

    // The interest paid (the two interest articles alone) and the balance
    // the operations give, from one pass over the project's operations.
    const TDM::ProjectSums sums = m_dm.ProjectBalanceAndInterest(id);
    // Already in the tab's currency and without its sign, which is the form the interest rule
    // below receives.
    const double paid = std::abs(RoundDigits(sums.interest / rate, 2));
    cxTextEdit2->setText(formatFloat(paid, tx::lg_mask_currency()));
    const double planned = projects.fieldByName(QStringLiteral("fPercent")).asDouble();
    // The plan comes with the project's own rate_currency, while the amount paid is in the tab's
    // currency, so the rule is given both rates. The type is written with its namespace because
    // the member InterestDue hides it inside the class.
    const projectstab::InterestDue due =
        InterestDueFor(planned, projects.fieldByName(QStringLiteral("rate_currency")).asDouble(), rate, paid,
                       tabCurrencyCode());
    InterestDue = due.due;
    StaticTextRazPercent->setText(due.text);
    // The usual hint is put back when the rule has none; otherwise the text of an earlier project
    // would stay on the box.
    cxTextEdit2->setToolTip(due.hint.isEmpty()
                                ? QStringLiteral("Абсолютное значение выплат по процентам (баллансовое)")
                                : due.hint);

    QDate expiration = projects.fieldByName(QStringLiteral("ExpirationDate")).asDate();
    // Dates up to the end of 1899 count as no date. This covers 30.12.1899, the zero day of OLE
    // dates, which an empty date stored as 0 turns into; left in, it would pass for a long overdue
    // repayment.
    if (expiration.isValid() && expiration <= QDate(1899, 12, 31))
        expiration = QDate();
    const CardTones tones = ProjectCardTones(expiration, QDate::currentDate(), sumValue, planned, paid);
    // Both editors show the same ExpirationDate on two pages, so they share one tone.
    setTone(cxDBDateEdit2, tones.dates);
    setTone(cxDBDateEdit3, tones.dates);
    setTone(cxTextEdit1, tones.balance);
    setTone(cxTextEdit2, tones.interest);

    // The stored balance follows the operations; the row is saved only when
    // it changed, so a click alone leaves the project's stamp alone.
    const double balance = sums.balance;
    const double rateStored = projects.fieldByName(QStringLiteral("Dolg_Cur_Rate")).asDouble();
    // The balances are compared exactly, with no tolerance. A stored rate below 1e-8 counts as
    // missing and leads to a save even when the balance is the same.
    if (balance != sumValue || rateStored < 1e-8) {
        try {
            if (!projects.isEditing())
                projects.edit();
            projects.setValue(QStringLiteral("SUM_Value"), balance);
            projects.post();
        } catch (const std::exception &) {
            if (projects.isEditing())
                projects.cancel();
        }
    }
}
