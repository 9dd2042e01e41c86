/*
 * Decides which web replies count as bank statements and turns them into XML text and file bytes,
 * and offers a dialog to choose between the internet, a file and the personal section. The
 * functions in orvi work on their arguments alone and keep no state. The dialog reads its last
 * choice from the ini file when it is built and writes it back when it is destroyed.
 */
#include "ueOrvi.h"

#include "AppPaths.h"
#include "IniFile.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace orvi {

bool HidesBrowser(const QUrl &address)
{
    return address.toString().contains(QLatin1String("response"), Qt::CaseInsensitive);
}

bool IsXmlContentType(const QString &contentType)
{
    // Parameters after the semicolon are cut off, so "Text/XML; charset=utf-8" becomes "text/xml".
    // The suffix test below also accepts types such as "application/rss+xml".
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type == QLatin1String("text/xml") || type == QLatin1String("application/xml") ||
           type.endsWith(QLatin1String("+xml"));
}

// Scheme, host and port must all agree. A missing port is filled in first, so an https address
// without one equals the same address with port 443.
bool FromBankHost(const QUrl &page, const QUrl &bank)
{
    return page.isValid() && bank.isValid() && page.scheme() == bank.scheme() &&
           page.host().compare(bank.host(), Qt::CaseInsensitive) == 0 &&
           page.port(page.scheme() == QLatin1String("https") ? 443 : 80) ==
               bank.port(bank.scheme() == QLatin1String("https") ? 443 : 80);
}

QString StatementText(const QString &contentType, const QString &text)
{
    // A reply declared as XML is returned unchanged, outer blanks included; one with nothing but
    // blanks gives an empty string.
    if (IsXmlContentType(contentType))
        return text.trimmed().isEmpty() ? QString() : text;
    const qsizetype at = text.indexOf(QLatin1String("?xml"));
    if (at < 0)
        return {};
    // The search finds the position of the question mark, so the "<" just before it is taken in as
    // well.
    const qsizetype from = at > 0 && text.at(at - 1) == QLatin1Char('<') ? at - 1 : 0;
    QString statement = text.mid(from);
    // Removes the dash that a browser's tree view of XML puts before a tag; two spaces take its
    // place, so the indentation keeps its width.
    statement.replace(QLatin1String("- <"), QLatin1String("  <"));
    return statement;
}

QByteArray StatementFileBytes(const QString &serialized)
{
    QString body = serialized.trimmed();
    // The old declaration is dropped because it may name another encoding, while the bytes written
    // below are UTF-8. If it is never closed by "?>", the body becomes empty and only the new
    // declaration is written.
    if (body.startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = body.indexOf(QLatin1String("?>"));
        body = end < 0 ? QString() : body.mid(end + 2).trimmed();
    }
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + body.toUtf8() + '\n';
}

} // namespace orvi

namespace {
const QString OrviSection = QStringLiteral("TfmeOrvi");
}

TfmeOrvi::TfmeOrvi(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmeOrvi"));
    setWindowTitle(QStringLiteral("Выберите действие"));
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *picture = new QLabel(this);
    picture->setPixmap(QIcon::fromTheme(QStringLiteral("internet-web-browser"),
                                        style()->standardIcon(QStyle::SP_DriveNetIcon))
                           .pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);
    row->addWidget(picture);
    auto *group = new QGroupBox(QStringLiteral(" e-Orvi сервисы "), this);
    auto *groupLayout = new QVBoxLayout(group);
    rbInternet = new QRadioButton(QStringLiteral("Загрузить данные из интернет"), group);
    rbFile = new QRadioButton(QStringLiteral("Загрузить данные из файла"), group);
    rbPersonal = new QRadioButton(QStringLiteral("Открыть персональный раздел e-Orvi"), group);
    auto *buttons = new QButtonGroup(this);
    // The button IDs are the same values that choice() returns and the ini file stores as a
    // number, so renumbering them would change the meaning of saved settings.
    buttons->addButton(rbInternet, FromInternet);
    buttons->addButton(rbFile, FromFile);
    buttons->addButton(rbPersonal, OpenPersonalSection);
    groupLayout->addWidget(rbInternet);
    groupLayout->addWidget(rbFile);
    groupLayout->addWidget(rbPersonal);
    row->addWidget(group, 1);
    layout->addLayout(row);
    auto *box = new QDialogButtonBox(this);
    btOk = box->addButton(QStringLiteral("Выполнить"), QDialogButtonBox::AcceptRole);
    btCancel = box->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    btOk->setDefault(true);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);

    const ini::IniFile ini(AppPaths::iniPath());
    // The radio buttons must exist by now. A missing setting reads as "0", and text that is not a
    // number also converts to 0.
    setChoice(
        ini.readString(OrviSection, QStringLiteral("RadioGroup1.ItemIndex"), QStringLiteral("0")).toInt());
}

// Runs after a cancel as well, so the choice is saved however the dialog was closed. The radio
// buttons can still be read here because Qt deletes child widgets later, in the base class
// destructors.
TfmeOrvi::~TfmeOrvi()
{
    // The last choice is offered again next time.
    try {
        ini::IniFile ini(AppPaths::iniPath());
        ini.writeString(OrviSection, QStringLiteral("RadioGroup1.ItemIndex"), QString::number(choice()));
        ini.save();
    } catch (const std::exception &error) {
        // A failed save is only logged, since an exception leaving a destructor would end the
        // program.
        qWarning("%s", error.what());
    }
}

int TfmeOrvi::choice() const
{
    return rbFile->isChecked() ? FromFile : rbPersonal->isChecked() ? OpenPersonalSection : FromInternet;
}

// A number that matches no button, for example from an edited ini file, selects the internet
// option, so one button is always checked afterwards.
void TfmeOrvi::setChoice(int choice)
{
    (choice == FromFile ? rbFile : choice == OpenPersonalSection ? rbPersonal : rbInternet)->setChecked(true);
}
